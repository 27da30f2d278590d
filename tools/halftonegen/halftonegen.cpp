// halftonegen: makes the constant tables of halftoning that are not written
// out by hand, and writes them as C++ sources into the halftone folder.
//
//   halftonegen DIR          write DIR/noise_table.cpp, DIR/dither_matrix.cpp
//                            and DIR/error_floor_table.cpp
//   halftonegen --check DIR  regenerate in memory and compare with the files
//   halftonegen --report     print quality figures of the dither matrix
//
// NoiseTable: the sixteen fixed leading entries, then a seeded shuffle of a
// value multiset chosen so that the table has 441 distinct values within
// -255..255 and exactly 380 entries of 80 or more (the positions where the
// kernels draw a noisy threshold offset).
//
// DitherMatrix: one 64-row x 32-column tile, repeated over 128 x 128. The
// tile is a rank order of its 2048 cells made by void-and-cluster insertion
// (each next rank goes to the largest void of the cells ranked so far, the
// void measured by a Gaussian filter on the torus), with the 48 fixed cells
// of the first three rows forced into their value bins. Rank r becomes the
// value r / 8 + 1 for r < 2016 (each of 1..252 eight times per tile) and 253
// for the last 32 ranks.
//
// Everything is integer or rounded to integer before use, so the output is
// the same on every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- parameters ------------------------------------------------------------
constexpr uint64_t kNoiseSeed = 0x4b58'4e4f'4953'4531ull;   // "KXNOISE1"
constexpr uint64_t kDitherSeed = 0x4b58'4449'5448'4552ull;  // "KXDITHER"
constexpr double kDitherSigma = 1.9;  // Gaussian filter of the void measure, in cells

// SplitMix64: small, seedable, the same everywhere.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

template <typename T>
void Shuffle(std::vector<T>* v, Rng* rng) {
  for (size_t i = v->size(); i > 1; --i)
    std::swap((*v)[i - 1], (*v)[rng->Below(static_cast<uint32_t>(i))]);
}

// ---- NoiseTable ------------------------------------------------------------
constexpr int kNoiseEntries = 1024;
constexpr std::array<int16_t, 16> kNoiseHead = {-115, 253, -252, 215, 151, -9, -58, -8,
                                                169,  -18, -133, -64, 248, 57, -61, -240};
constexpr int kNoiseDistinct = 441;
constexpr int kNoiseNoisy = 380;  // entries >= 80
constexpr int kNoisyFrom = 80;

std::vector<int16_t> MakeNoiseTable() {
  Rng rng{kNoiseSeed};
  // Distinct values: every value 80..255 (176), and 265 of the 335 values
  // -255..79; the extremes and the values of the fixed head stay in.
  std::vector<int> high, low;
  for (int v = kNoisyFrom; v <= 255; ++v) high.push_back(v);
  std::vector<int> optional;
  for (int v = -255; v < kNoisyFrom; ++v) {
    bool keep = v == -255 || std::find(kNoiseHead.begin(), kNoiseHead.end(), v) != kNoiseHead.end();
    (keep ? low : optional).push_back(v);
  }
  Shuffle(&optional, &rng);
  const size_t lowCount = kNoiseDistinct - high.size();
  optional.resize(lowCount - low.size());
  low.insert(low.end(), optional.begin(), optional.end());
  std::sort(low.begin(), low.end());

  // Occurrences: every distinct value twice, then a third time for as many
  // values (chosen at random) as the totals need.
  auto counts = [&rng](const std::vector<int>& values, int total) {
    std::vector<int> multiset;
    for (int v : values) multiset.insert(multiset.end(), 2, v);
    std::vector<int> extra = values;
    Shuffle(&extra, &rng);
    extra.resize(static_cast<size_t>(total) - multiset.size());
    multiset.insert(multiset.end(), extra.begin(), extra.end());
    return multiset;
  };
  std::vector<int> all = counts(high, kNoiseNoisy);
  std::vector<int> lows = counts(low, kNoiseEntries - kNoiseNoisy);
  all.insert(all.end(), lows.begin(), lows.end());

  // The head takes one occurrence of each of its values; the rest is shuffled.
  for (int16_t h : kNoiseHead) all.erase(std::find(all.begin(), all.end(), h));
  Shuffle(&all, &rng);
  std::vector<int16_t> table(kNoiseHead.begin(), kNoiseHead.end());
  for (int v : all) table.push_back(static_cast<int16_t>(v));
  return table;
}

// ---- DitherMatrix ----------------------------------------------------------
constexpr int kTileRows = 64;
constexpr int kTileCols = 32;
constexpr int kTileCells = kTileRows * kTileCols;
constexpr int kLastValue = 253;
constexpr int kLastValueFirstRank = 2016;

// The quoted beginnings of the first three rows.
constexpr uint8_t kFixedRows[3][16] = {
    {67, 160, 48, 101, 197, 53, 229, 5, 77, 148, 36, 100, 201, 57, 233, 9},
    {176, 96, 253, 128, 133, 213, 21, 181, 164, 84, 244, 116, 137, 217, 25, 185},
    {112, 208, 64, 240, 16, 69, 156, 44, 108, 196, 52, 228, 4, 73, 150, 38},
};

int ValueOfRank(int rank) { return rank < kLastValueFirstRank ? rank / 8 + 1 : kLastValue; }

struct Kernel {
  // Gaussian weights by torus offset, scaled to integers. The tile sides
  // are powers of two, so offsets wrap by masking.
  std::vector<int64_t> w = std::vector<int64_t>(kTileCells);
  explicit Kernel(double sigma) {
    for (int dy = 0; dy < kTileRows; ++dy) {
      for (int dx = 0; dx < kTileCols; ++dx) {
        int ty = std::min(dy, kTileRows - dy), tx = std::min(dx, kTileCols - dx);
        double e = std::exp(-(tx * tx + ty * ty) / (2.0 * sigma * sigma));
        w[dy * kTileCols + dx] = std::llround(e * 1e6);
      }
    }
  }
  // field[i] += scale x weight(i - cell) for every cell i of the tile.
  void Add(int cell, int64_t scale, std::vector<int64_t>* field) const {
    const int fy = cell / kTileCols, fx = cell % kTileCols;
    for (int y = 0; y < kTileRows; ++y) {
      const int64_t* row = &w[((y - fy) & (kTileRows - 1)) * kTileCols];
      int64_t* out = &(*field)[y * kTileCols];
      for (int x = 0; x < kTileCols; ++x) out[x] += scale * row[(x - fx) & (kTileCols - 1)];
    }
  }
};

std::vector<int> MakeTileValues() {
  const Kernel kernel(kDitherSigma);
  Rng rng{kDitherSeed};
  // Ties between equal voids go by a fixed random order of the cells.
  std::vector<uint64_t> tieKey(kTileCells);
  for (auto& k : tieKey) k = rng.Next();

  std::vector<int> fixedValue(kTileCells, 0);
  std::vector<std::vector<int>> fixedByValue(kLastValue + 1);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 16; ++c) {
      fixedValue[r * kTileCols + c] = kFixedRows[r][c];
      fixedByValue[kFixedRows[r][c]].push_back(r * kTileCols + c);
    }
  }

  std::vector<int64_t> energy(kTileCells, 0);
  std::vector<int> rankOf(kTileCells, -1);
  auto place = [&](int cell, int rank) {
    rankOf[cell] = rank;
    kernel.Add(cell, 1, &energy);
  };

  int rank = 0;
  int fixedDoneUpTo = 0;  // values whose fixed cells are placed
  while (rank < kTileCells) {
    // At the start of a value's bin its fixed cells take the first ranks.
    const int value = ValueOfRank(rank);
    if (value > fixedDoneUpTo) {
      for (int cell : fixedByValue[value]) place(cell, rank++);
      fixedDoneUpTo = value;
      continue;
    }
    int best = -1;
    int64_t bestEnergy = 0;
    for (int cell = 0; cell < kTileCells; ++cell) {
      if (rankOf[cell] >= 0 || fixedValue[cell] != 0) continue;
      const int64_t e = energy[cell];
      if (best < 0 || e < bestEnergy || (e == bestEnergy && tieKey[cell] < tieKey[best])) {
        best = cell;
        bestEnergy = e;
      }
    }
    place(best, rank++);
  }
  std::vector<int> values(kTileCells);
  for (int cell = 0; cell < kTileCells; ++cell) values[cell] = ValueOfRank(rankOf[cell]);
  return values;
}

// Low-frequency energy of the pattern "value <= level": the variance of the
// pattern blurred with a Gaussian (sigma 2 cells) on the torus, as a share of
// the variance that white noise of the same density would give. Flat tints
// without visible structure keep it well below 1.
std::vector<double> TintRoughness(const std::vector<int>& values) {
  const Kernel blur(2.0);
  double sum = 0, sum2 = 0;
  for (int64_t x : blur.w) sum += static_cast<double>(x), sum2 += static_cast<double>(x) * x;
  const double g2 = sum2 / (sum * sum);  // sum of squares of the normalised filter
  std::vector<int64_t> field(kTileCells, 0);
  int on = 0;
  std::vector<double> out;
  for (int level = 1; level < kLastValue; ++level) {
    for (int i = 0; i < kTileCells; ++i)
      if (values[i] == level) blur.Add(i, 1, &field), ++on;
    const double rho = static_cast<double>(on) / kTileCells;
    double s1 = 0, s2 = 0;
    for (int64_t f : field) {
      const double b = static_cast<double>(f) / sum;
      s1 += b, s2 += b * b;
    }
    const double var = s2 / kTileCells - (s1 / kTileCells) * (s1 / kTileCells);
    out.push_back(var / (rho * (1 - rho) * g2));
  }
  return out;
}

// ---- ErrorFloorTable -------------------------------------------------------
// Entry v: -(320 + 32 v) for v 0..3, then -ceil(416 + 607 v / 1023).
int16_t ErrorFloor(int v) {
  if (v < 4) return static_cast<int16_t>(-(320 + 32 * v));
  return static_cast<int16_t>(-(416 + (607 * v + 1022) / 1023));
}

// ---- output ----------------------------------------------------------------
std::string Header(const char* what, const std::string& params) {
  std::ostringstream s;
  s << "// " << what << "\n"
    << "// Generated by tools/halftonegen; do not edit.\n"
    << "// Parameters: " << params << ".\n"
    << "#include \"halftone/tables.h\"\n\n";
  return s.str();
}

template <typename T>
std::string Listing(const std::vector<T>& v, size_t perLine, int width) {
  std::ostringstream s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % perLine == 0) s << "   ";
    char buf[16];
    std::snprintf(buf, sizeof buf, " %*d,", width, static_cast<int>(v[i]));
    s << buf;
    if (i % perLine == perLine - 1 || i + 1 == v.size()) s << "\n";
  }
  return s.str();
}

std::string HexSeed(uint64_t seed) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(seed));
  return buf;
}

std::string NoiseSource() {
  return Header(
             "Noise of the error diffusion thresholds: 1024 entries within -255..255,\n"
             "// 441 distinct values, 380 entries of 80 or more.",
             "noise seed " + HexSeed(kNoiseSeed)) +
         "const int16_t NoiseTable[1024] = {\n" + Listing(MakeNoiseTable(), 16, 4) + "};\n";
}

std::string DitherSource() {
  std::vector<int> tile = MakeTileValues();
  std::ostringstream s;
  char params[160];
  std::snprintf(params, sizeof params,
                "void-and-cluster on a 64 x 32 tile, sigma %.2f, tie seed %s", kDitherSigma,
                HexSeed(kDitherSeed).c_str());
  s << Header(
      "Ordered dither thresholds: one 64-row x 32-column tile repeated over\n"
      "// 128 x 128; each of 1..252 occurs 64 times, 253 occurs 256 times.",
      params);
  // Only the tile is listed; the 128 x 128 matrix is built from it when
  // the filter is compiled.
  s << "namespace {\n\n";
  s << "constexpr uint8_t kTile[" << kTileRows << "][" << kTileCols << "] = {\n";
  for (int r = 0; r < kTileRows; ++r) {
    std::vector<int> row(tile.begin() + r * kTileCols, tile.begin() + (r + 1) * kTileCols);
    s << "  {\n" << Listing(row, 16, 3) << "  },\n";
  }
  s << "};\n\n"
       "struct Matrix {\n"
       "  uint8_t rows[128][128];\n"
       "};\n\n"
       "constexpr Matrix Repeat() {\n"
       "  Matrix m{};\n"
       "  for (int r = 0; r < 128; ++r) {\n"
       "    for (int c = 0; c < 128; ++c) m.rows[r][c] = kTile[r % " << kTileRows << "][c % " << kTileCols << "];\n"
       "  }\n"
       "  return m;\n"
       "}\n\n"
       "constexpr Matrix kMatrix = Repeat();\n\n"
       "}  // namespace\n\n"
       "const uint8_t (&DitherMatrix)[128][128] = kMatrix.rows;\n";
  return s.str();
}

std::string FloorSource() {
  std::vector<int16_t> floor(1024);
  for (int v = 0; v < 1024; ++v) floor[v] = ErrorFloor(v);
  return Header(
             "Lowest working value of an error diffusion dot, by ink value v:\n"
             "// -(320 + 32 v) for v < 4, else -ceil(416 + 607 v / 1023).",
             "formula only") +
         "const int16_t ErrorFloorTable[1024] = {\n" + Listing(floor, 16, 5) + "};\n";
}

struct Output {
  const char* name;
  std::string (*make)();
};
constexpr Output kOutputs[] = {
    {"noise_table.cpp", NoiseSource},
    {"dither_matrix.cpp", DitherSource},
    {"error_floor_table.cpp", FloorSource},
};

int Report() {
  std::vector<double> r = TintRoughness(MakeTileValues());
  double worst = 0, mean = 0;
  int worstLevel = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    mean += r[i] / r.size();
    if (r[i] > worst) worst = r[i], worstLevel = static_cast<int>(i) + 1;
  }
  std::printf("tint roughness vs white noise: mean %.3f, worst %.3f at level %d\n", mean, worst,
              worstLevel);
  for (size_t i = 0; i < r.size(); i += 12) std::printf("  level %3zu: %.3f\n", i + 1, r[i]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--report") == 0) return Report();
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!check && argc != 2) {
    std::fprintf(stderr, "usage: halftonegen [--check] DIR | --report\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  int status = 0;
  for (const Output& out : kOutputs) {
    const std::string path = dir + "/" + out.name;
    const std::string text = out.make();
    if (check) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream had;
      had << in.rdbuf();
      if (!in || had.str() != text) {
        std::fprintf(stderr, "%s differs from what halftonegen makes\n", path.c_str());
        status = 1;
      }
    } else {
      std::ofstream f(path, std::ios::binary);
      f << text;
      if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  }
  return status;
}
