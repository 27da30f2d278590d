// The colour model of the built-in tables; README.md tells the story, the
// constant tables at the top of this file are the parameters.
//
// Arithmetic is plain double precision with +, -, *, / only, rounded to the
// nearest integer at the end, so the output is the same on every IEEE host.
#include "tools/colorgen/color_model.h"

#include <cmath>
#include <cstdio>

namespace colorgen {
namespace {

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

// Darkness share of each colour ink: the luminance weight of the light it
// absorbs (cyan takes red, magenta green, yellow blue) - the same 30/59/11
// weights the filter uses to turn a colour pixel into grey. Black counts 1.
constexpr double kInkWeight[3] = {0.30, 0.59, 0.11};

const std::vector<GridParams> kGrids = {
    // number, use, kind, mid grey C M Y K, saturation, black onset, catch-up
    {1, "colour matching off, error diffusion", GridKind::kDiffusion, {206, 130, 163, 230},
     1.00, 0.25, 4},
    {2, "colour matching off, dither", GridKind::kDither, {278, 278, 278, 278}, 1.00, 0, 0},
    {3, "Natural, error diffusion", GridKind::kDiffusion, {210, 132, 166, 235}, 1.00, 0.25, 4},
    {4, "Vivid, error diffusion", GridKind::kDiffusion, {210, 132, 166, 235}, 1.20, 0.25, 4},
    {5, "Natural, dither", GridKind::kDither, {317, 317, 317, 317}, 1.00, 0, 0},
    {6, "Vivid, dither", GridKind::kDither, {317, 317, 317, 317}, 1.20, 0, 0},
};

const std::vector<CurveSetParams> kCurveSets = {
    // name, ink limit, full scale, highlight slope, black slope, darkness C M Y K
    {"S864", 864, 38911, 83, 1, 0.92, {0, 0, 0, 0}},
    {"S1440", 1440, 65535, 176, 1, 0.92, {700, -300, 400, 500}},
    {"S2384", 2384, 65535, 989, 3, 0.92, {2600, -1200, 900, 1500}},
    {"S3072", 3072, 65535, 893, 3, 0.92, {1800, -390, 700, 1200}},
};

// Entries carried over unchanged from the printer's reference tables.
const std::vector<FixedCurveEntry> kFixedEntries = {
    {2, 4, 0, 0}, {2, 4, 1, 74}, {2, 4, 2, -17}, {2, 4, 3, 57},
    {3, 5, 0, 0}, {3, 5, 1, -1}, {3, 5, 2, -3},  {3, 5, 3, -5},
};

// The grid whose neutral tone the black-only curve reproduces (Natural,
// error diffusion).
constexpr int kGreyReferenceGrid = 3;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

constexpr double kMidDemand = 127.0 / 255.0;  // grey demand of node 8 (value 128)

double NodeLevel(int n) { return (n < 16 ? 16 * n : 255) / 255.0; }

double Power(double x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// Nearest integer, halves away from zero.
long RoundNearest(double x) {
  return x >= 0 ? static_cast<long>(std::floor(x + 0.5)) : -static_cast<long>(std::floor(-x + 0.5));
}

uint16_t ToGridValue(double coverage) {
  long v = RoundNearest(coverage * 1023);
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v));
}

// Quadratic tone curve through (0,0), (1,1) and (kMidDemand, mid): the
// smallest curve family that bends a ramp toward a given midtone.
struct ToneCurve {
  double bend = 0;
  explicit ToneCurve(double mid) : bend((kMidDemand - mid) / (kMidDemand * (1 - kMidDemand))) {}
  double operator()(double d) const { return d + bend * d * (d - 1); }
};

// Monotone cubic through knots (Fritsch-Carlson): smooth, and never
// overshoots, so a ratio that rises from 0 to 1 stays in 0..1.
class MonotoneCurve {
 public:
  MonotoneCurve(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
    size_t n = x_.size();
    std::vector<double> h(n - 1), delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      h[i] = x_[i + 1] - x_[i];
      delta[i] = (y_[i + 1] - y_[i]) / h[i];
    }
    m_.assign(n, 0);
    for (size_t i = 1; i + 1 < n; ++i) {
      if (delta[i - 1] * delta[i] > 0) {
        double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
        m_[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
      }
    }
    m_[0] = EndSlope(h[0], h.size() > 1 ? h[1] : h[0], delta[0], delta.size() > 1 ? delta[1] : delta[0]);
    m_[n - 1] = EndSlope(h[n - 2], n > 2 ? h[n - 3] : h[n - 2], delta[n - 2],
                         n > 2 ? delta[n - 3] : delta[n - 2]);
  }

  double operator()(double v) const {
    size_t i = 0;
    while (i + 2 < x_.size() && v > x_[i + 1]) ++i;
    double h = x_[i + 1] - x_[i], t = (v - x_[i]) / h;
    double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] +
           (-2 * t3 + 3 * t2) * y_[i + 1] + (t3 - t2) * h * m_[i + 1];
  }

 private:
  static double EndSlope(double h0, double h1, double d0, double d1) {
    double m = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if (m * d0 <= 0) return 0;
    if (d0 * d1 <= 0 && std::fabs(m) > std::fabs(3 * d0)) return 3 * d0;
    return m;
  }
  std::vector<double> x_, y_, m_;
};

// Demands of a node (1 - r, 1 - g, 1 - b), with the chroma of each channel
// raised by the saturation curve. Chroma is taken relative to the room above
// the grey component: rho = (d - grey) / (1 - grey), 0 for a neutral channel
// and 1 for a channel at full demand. The curve rho + (s - 1) rho (1 - rho)
// lifts dull colours, leaves neutrals and the gamut edge (primaries,
// secondaries, their ramps to white and black) where they are, and needs no
// clamping, so the demands stay smooth.
std::array<double, 3> NodeDemands(int ri, int gi, int bi, double saturation) {
  std::array<double, 3> d = {1 - NodeLevel(ri), 1 - NodeLevel(gi), 1 - NodeLevel(bi)};
  double grey = std::fmin(d[0], std::fmin(d[1], d[2]));
  if (grey >= 1) return d;
  for (double& v : d) {
    double rho = (v - grey) / (1 - grey);
    v = grey + (1 - grey) * (rho + (saturation - 1) * rho * (1 - rho));
  }
  return d;
}

// Error diffusion separation: per-ink coverage curves and black generation.
struct DiffusionModel {
  ToneCurve tone{0};
  std::array<double, 3> strength{};  // cyan 1; magenta and yellow below
  int catchUp = 0;
  MonotoneCurve blackShare{{0, 1}, {0, 1}};

  explicit DiffusionModel(const GridParams& p) : catchUp(p.catchUp) {
    // Black share of the grey component at mid grey, from the fixed node:
    // black replaces the darkness it removes, so K = share / (1 - share) x
    // darkness of the remaining composite.
    double composite = 0;
    for (int k = 0; k < 3; ++k) composite += kInkWeight[k] * p.midGrey[k] / 1023.0;
    double black = p.midGrey[3] / 1023.0;
    double share = black / (black + composite);
    std::array<double, 3> mid{};
    for (int k = 0; k < 3; ++k) mid[k] = p.midGrey[k] / 1023.0 / (1 - share);
    tone = ToneCurve(mid[0]);
    double lead = Power(mid[0], catchUp);
    for (int k = 0; k < 3; ++k) strength[k] = (mid[k] / mid[0] - lead) / (1 - lead);
    blackShare = MonotoneCurve({0, p.blackOnset, kMidDemand, 1}, {0, 0, share, 1});
  }

  // Coverage of ink k (0..1) that a demand d in its channel calls for.
  double Coverage(int k, double d) const {
    double t = tone(d);
    return t * (strength[k] + (1 - strength[k]) * Power(t, catchUp));
  }
  // Darkness of the neutral of grey demand g.
  double NeutralDarkness(double g) const {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += kInkWeight[k] * Coverage(k, g);
    return s;
  }
};

Grid MakeDiffusionGrid(const GridParams& p) {
  DiffusionModel model(p);
  Grid grid{};
  for (int ri = 0; ri < kNodes; ++ri)
    for (int gi = 0; gi < kNodes; ++gi)
      for (int bi = 0; bi < kNodes; ++bi) {
        std::array<double, 3> d = NodeDemands(ri, gi, bi, p.saturation);
        double grey = std::fmin(d[0], std::fmin(d[1], d[2]));
        double share = model.blackShare(grey);
        uint16_t* out = &grid[4 * (289 * ri + 17 * gi + bi)];
        for (int k = 0; k < 3; ++k)
          out[k] = ToGridValue(model.Coverage(k, d[k]) - share * model.Coverage(k, grey));
        out[3] = ToGridValue(share * model.NeutralDarkness(grey));
      }
  return grid;
}

Grid MakeDitherGrid(const GridParams& p) {
  ToneCurve tone(p.midGrey[0] / 1023.0);
  Grid grid{};
  for (int ri = 0; ri < kNodes; ++ri)
    for (int gi = 0; gi < kNodes; ++gi)
      for (int bi = 0; bi < kNodes; ++bi) {
        std::array<double, 3> d = NodeDemands(ri, gi, bi, p.saturation);
        double grey = std::fmin(d[0], std::fmin(d[1], d[2]));
        uint16_t* out = &grid[4 * (289 * ri + 17 * gi + bi)];
        for (int k = 0; k < 3; ++k) out[k] = ToGridValue(tone(d[k]));
        out[3] = ToGridValue(tone(grey));
      }
  return grid;
}

// Ink output curve: linear in the highlights at `slope` per entry, bending
// with a cubic term to reach `end` at entry 255.
double InkCurve(double slope, double end, double x) {
  double t = x / 255;
  return slope * x + (end - 255 * slope) * t * t * t;
}

uint16_t ToCurveValue(double v) {
  long r = RoundNearest(v);
  return static_cast<uint16_t>(r < 0 ? 0 : (r > 65535 ? 65535 : r));
}

}  // namespace

const std::vector<GridParams>& GridParameters() { return kGrids; }
const std::vector<CurveSetParams>& CurveSetParameters() { return kCurveSets; }
const std::vector<FixedCurveEntry>& FixedCurveEntries() { return kFixedEntries; }

Grid MakeGrid(const GridParams& params) {
  return params.kind == GridKind::kDiffusion ? MakeDiffusionGrid(params) : MakeDitherGrid(params);
}

CurveSet MakeCurveSet(const CurveSetParams& p) {
  CurveSet set{};
  double slope = static_cast<double>(p.slopeNum) / p.slopeDen;
  double blackSlope = slope * p.blackSlope;
  DiffusionModel grey(kGrids[kGreyReferenceGrid - 1]);
  for (int x = 0; x < kCurveEntries; ++x) {
    for (int k = 0; k < 3; ++k) set[k * 256 + x] = ToCurveValue(InkCurve(slope, p.fullScale, x));
    set[3 * 256 + x] = ToCurveValue(InkCurve(blackSlope, p.fullScale, x));
    double t = x / 255.0;
    for (int k = 0; k < 4; ++k) {
      long v = RoundNearest(p.darkness[k] * t * (1 - t) * (1 - t) * (1 - t));
      set[(4 + k) * 256 + x] = static_cast<uint16_t>(static_cast<int16_t>(v));
    }
    // Black only: the black ink curve applied to the darkness of the same
    // grey printed in colour, so that both prints of a grey match.
    set[8 * 256 + x] = ToCurveValue(InkCurve(blackSlope, p.fullScale, 255 * grey.NeutralDarkness(t)));
  }
  int index = static_cast<int>(&p - kCurveSets.data());
  for (const FixedCurveEntry& f : kFixedEntries)
    if (index >= 0 && index < static_cast<int>(kCurveSets.size()) && f.curveSet == index)
      set[f.curve * 256 + f.entry] = static_cast<uint16_t>(f.value);
  return set;
}

std::vector<Grid> MakeAllGrids() {
  std::vector<Grid> grids;
  for (const GridParams& p : kGrids) grids.push_back(MakeGrid(p));
  return grids;
}

std::vector<CurveSet> MakeAllCurveSets() {
  std::vector<CurveSet> sets;
  for (const CurveSetParams& p : kCurveSets) sets.push_back(MakeCurveSet(p));
  return sets;
}

namespace {

void Expect(std::vector<std::string>& failures, bool ok, const char* what, int a, int b, long got,
            long want) {
  if (ok) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s %d/%d: %ld, expected %ld", what, a, b, got, want);
  failures.emplace_back(text);
}

// Curve starts of the colour ink curves (entries 0..3), per curve set.
constexpr uint16_t kCurveStarts[4][4] = {
    {0, 83, 166, 249}, {0, 176, 352, 528}, {0, 330, 659, 989}, {0, 298, 595, 893}};

}  // namespace

std::vector<std::string> CheckFixedValues(const std::vector<Grid>& grids,
                                          const std::vector<CurveSet>& sets) {
  std::vector<std::string> failures;
  constexpr int kWhite = 4 * (289 * 16 + 17 * 16 + 16), kMid = 4 * (289 * 8 + 17 * 8 + 8);
  for (size_t n = 0; n < grids.size(); ++n) {
    const GridParams& p = kGrids[n];
    const Grid& g = grids[n];
    int num = static_cast<int>(n) + 1;
    for (int k = 0; k < 4; ++k) {
      long black = p.kind == GridKind::kDither || k == 3 ? 1023 : 0;
      Expect(failures, g[k] == black, "black corner of grid/channel", num, k, g[k], black);
      Expect(failures, g[kWhite + k] == 0, "white corner of grid/channel", num, k, g[kWhite + k], 0);
      Expect(failures, g[kMid + k] == p.midGrey[k], "mid grey of grid/channel", num, k, g[kMid + k],
             p.midGrey[k]);
    }
  }
  for (size_t s = 0; s < sets.size(); ++s) {
    const CurveSet& c = sets[s];
    int num = static_cast<int>(s);
    for (int k = 0; k < 3; ++k)
      for (int x = 0; x < 4; ++x)
        Expect(failures, c[k * 256 + x] == kCurveStarts[s][x], "curve start of set/entry", num, x,
               c[k * 256 + x], kCurveStarts[s][x]);
    for (int k = 0; k < 3; ++k)
      Expect(failures, c[k * 256 + 255] == kCurveSets[s].fullScale, "curve end of set/curve", num, k,
             c[k * 256 + 255], kCurveSets[s].fullScale);
    for (int k = 0; k < 9; ++k)
      Expect(failures, c[k * 256] == 0, "curve start of set/curve", num, k, c[k * 256], 0);
    for (const FixedCurveEntry& f : kFixedEntries)
      if (f.curveSet == num)
        Expect(failures, static_cast<int16_t>(c[f.curve * 256 + f.entry]) == f.value,
               "fixed entry of set/curve", num, f.curve, static_cast<int16_t>(c[f.curve * 256 + f.entry]),
               f.value);
  }
  return failures;
}

namespace {

// Values as a C++ initializer list; with `asSigned` negative values are
// written as N(-17), the 16-bit two's complement of -17.
void AppendValues(std::string& out, const uint16_t* v, int count, bool asSigned) {
  char num[24];
  for (int i = 0; i < count; ++i) {
    if (asSigned && (v[i] & 0x8000))
      std::snprintf(num, sizeof num, "%sN(%d),", i ? " " : "", static_cast<int16_t>(v[i]));
    else
      std::snprintf(num, sizeof num, "%s%u,", i ? " " : "", v[i]);
    out += num;
  }
}

}  // namespace

std::string GridSourceText(const std::vector<Grid>& grids) {
  std::string out =
      "// Built-in colour grids of the filter.\n"
      "// generated by tools/colorgen (colorgen <source dir>), do not edit.\n"
      "// Model: tools/colorgen/README.md; parameters: tools/colorgen/color_model.cpp.\n";
  char line[256];
  for (const GridParams& p : kGrids) {
    std::snprintf(line, sizeof line,
                  "//   grid %d (%s): %s, mid grey %u %u %u %u, saturation %.2f", p.number, p.use,
                  p.kind == GridKind::kDiffusion ? "diffusion" : "dither", p.midGrey[0], p.midGrey[1],
                  p.midGrey[2], p.midGrey[3], p.saturation);
    out += line;
    if (p.kind == GridKind::kDiffusion) {
      std::snprintf(line, sizeof line, ", black onset %.2f, catch-up %d", p.blackOnset, p.catchUp);
      out += line;
    }
    out += "\n";
  }
  out +=
      "// Point (r, g, b) starts at value 4 x (289 r + 17 g + b); each line holds the 17\n"
      "// blue nodes of one (r, g) pair, four values (cyan, magenta, yellow, black) each.\n"
      "#include \"color/builtin_tables.h\"\n\n"
      "const uint16_t kBuiltInGrids[kBuiltInGridCount][kGridValueCount] = {\n";
  for (size_t n = 0; n < grids.size(); ++n) {
    std::snprintf(line, sizeof line, "    {  // grid %zu: %s\n", n + 1, kGrids[n].use);
    out += line;
    for (int r = 0; r < kNodes; ++r)
      for (int g = 0; g < kNodes; ++g) {
        std::snprintf(line, sizeof line, "        /* r%2d g%2d */ ", r, g);
        out += line;
        AppendValues(out, &grids[n][4 * (289 * r + 17 * g)], 68, false);
        out += "\n";
      }
    out += "    },\n";
  }
  out += "};\n";
  return out;
}

std::string CurveSourceText(const std::vector<CurveSet>& sets) {
  std::string out =
      "// Built-in curve sets of the filter.\n"
      "// generated by tools/colorgen (colorgen <source dir>), do not edit.\n"
      "// Model: tools/colorgen/README.md; parameters: tools/colorgen/color_model.cpp.\n";
  char line[256];
  for (const CurveSetParams& p : kCurveSets) {
    std::snprintf(line, sizeof line,
                  "//   %s: ink limit %u, full scale %u, highlight slope %d/%d, black slope x%.2f, "
                  "darkness %.0f %.0f %.0f %.0f\n",
                  p.name, p.inkLimit, p.fullScale, p.slopeNum, p.slopeDen, p.blackSlope,
                  p.darkness[0], p.darkness[1], p.darkness[2], p.darkness[3]);
    out += line;
  }
  out +=
      "// Nine curves of 256 entries per set: 0-3 ink output curves (cyan, magenta, yellow,\n"
      "// black), 4-7 darkness adjustment curves (signed), 8 black-only output curve.\n"
      "#include \"color/builtin_tables.h\"\n\n"
      "namespace {\n"
      "// A signed entry of the darkness adjustment curves, stored as 16 bits.\n"
      "constexpr uint16_t N(int v) { return static_cast<uint16_t>(v); }\n"
      "}  // namespace\n\n"
      "const uint16_t kBuiltInInkLimits[kBuiltInCurveSetCount] = {";
  for (size_t s = 0; s < sets.size(); ++s) {
    std::snprintf(line, sizeof line, "%s%u", s ? ", " : "", kCurveSets[s].inkLimit);
    out += line;
  }
  out += "};\n\nconst uint16_t kBuiltInCurveSets[kBuiltInCurveSetCount][kCurveSetValueCount] = {\n";
  for (size_t s = 0; s < sets.size(); ++s) {
    std::snprintf(line, sizeof line, "    {  // %s\n", kCurveSets[s].name);
    out += line;
    for (int c = 0; c < 9; ++c) {
      bool isSigned = c >= 4 && c <= 7;
      for (int part = 0; part < 256; part += 32) {
        std::snprintf(line, sizeof line, "        /* %d:%3d */ ", c, part);
        out += line;
        AppendValues(out, &sets[s][c * 256 + part], 32, isSigned);
        out += "\n";
      }
    }
    out += "    },\n";
  }
  out += "};\n";
  return out;
}

}  // namespace colorgen
