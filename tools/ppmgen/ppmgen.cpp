// ppmgen: writes colour test pages as binary PPM (P6) to standard output.
//
//   ppmgen WIDTH HEIGHT [PAGES] [text | busy [SEED]]
//   ppmgen stats < page.ppm
//
// Each page holds, from top to bottom: a grey ramp from white to black, six
// colour ramps from white to cyan, magenta, yellow, red, green and blue,
// a row of saturated patches (primaries, secondaries, black, white), a
// field of fine lines one and two pixels wide, and a photo-like area of
// smooth overlapping colour gradients with soft detail. Sizes are in pixels
// at the job's resolution, so the page fits any paper and resolution.
// Page n (from 0) is shifted slightly so that pages of a job differ.
// With "text" the pages are text-like instead: lines of black glyphs on
// white paper with wide margins, as a letter or a report prints.
// With "busy" the pages are photograph-like edge to edge and carry sensor
// grain, so that almost no two neighbouring pixels are equal: luminance
// with a 1/f spectrum (value noise, equal amplitude in every octave from
// 2048 pixels down to 4), colour (chroma) computed at a quarter of the
// resolution in each direction, hard-edged regions (rectangles and discs
// with their own brightness and tint) and Gaussian grain of standard
// deviation 2 levels in each channel. The page depends only on its size,
// page number and SEED (default 1).
// "stats" reads binary PPM pages and reports the fraction of pixels equal
// to their right and lower neighbours.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

unsigned char Clamp(double v) {
  return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0)));
}

Rgb Ramp(int x, int width, Rgb to) {
  const double t = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
  return {Clamp(255 + (to.r - 255) * t), Clamp(255 + (to.g - 255) * t), Clamp(255 + (to.b - 255) * t)};
}

Rgb Photo(int x, int y, int width, int height, int page) {
  const double u = static_cast<double>(x) / std::max(width, 1);
  const double v = static_cast<double>(y) / std::max(height, 1);
  const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v + page);
  const double hill = 0.5 + 0.5 * std::cos(9.0 * v - 3.0 * u);
  const double ring = 0.5 + 0.5 * std::sin(40.0 * std::hypot(u - 0.6, v - 0.4));
  const double r = 40 + 200 * sky * (0.6 + 0.4 * ring);
  const double g = 30 + 180 * hill * (0.7 + 0.3 * sky);
  const double b = 60 + 190 * (1.0 - hill) * (0.5 + 0.5 * ring);
  return {Clamp(r), Clamp(g), Clamp(b)};
}

Rgb Pixel(int x, int y, int width, int height, int page) {
  static const Rgb kRampEnds[7] = {{0, 0, 0},     {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                                   {255, 0, 0},   {0, 255, 0},   {0, 0, 255}};
  static const Rgb kPatches[8] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                                  {0, 255, 0},   {0, 0, 255},   {0, 0, 0},     {255, 255, 255}};
  const int band = std::max(height / 16, 1);
  const int section = y / band;
  if (section < 7) return Ramp((x + page * 7) % std::max(width, 1), width, kRampEnds[section]);
  if (section == 7) return kPatches[std::min(8 * x / std::max(width, 1), 7)];
  if (section == 8) {
    // Fine lines: one-pixel lines every 8 pixels, two-pixel lines every 16.
    const bool thin = (x % 8) == 0 || (y % 8) == 0;
    const bool thick = (x % 16) < 2 && x > width / 2;
    return (thin || thick) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  }
  return Photo(x, y, width, height, page);
}

// Text-like page: 5 x 7 glyph cells drawn from a hash of the cell position,
// words of a few glyphs, lines 15 dots apart.
Rgb TextPixel(int x, int y, int width, int height, int page) {
  const int cell = std::max(width / 170, 2);  // dot size of a glyph
  const int glyphW = 6 * cell, lineH = 15 * cell;
  const int margin = width / 12;
  if (x < margin || x >= width - margin || y < margin || y >= height - margin) return {255, 255, 255};
  const int line = (y - margin) / lineH, ly = (y - margin) % lineH;
  const int col = (x - margin) / glyphW, lx = (x - margin) % glyphW;
  auto hash = [](unsigned v) {
    v ^= v >> 16; v *= 0x7feb352dU; v ^= v >> 15; v *= 0x846ca68bU; return v ^ (v >> 16);
  };
  const unsigned h = hash(static_cast<unsigned>(line * 1000 + col + page * 7919));
  if (h % 7 == 0 || (line % 9) == 8) return {255, 255, 255};  // word gaps, paragraph gaps
  const int gx = lx / cell, gy = ly / cell;
  if (gx >= 5 || gy >= 7) return {255, 255, 255};
  const bool on = (hash(h + static_cast<unsigned>(gy * 5 + gx)) & 3) != 0 && (gx == 0 || gy == 0 || gy == 6 || (h >> gy) & 1);
  return on ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// ---- busy photograph-like page ------------------------------------------------

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A lattice value in -1..1 of octave `o` at lattice point (ix, iy).
float Lattice(uint64_t seed, int o, int64_t ix, int64_t iy) {
  const uint64_t h = SplitMix(seed ^ SplitMix(static_cast<uint64_t>(o) << 48 ^ static_cast<uint64_t>(ix) << 24 ^
                                              static_cast<uint64_t>(iy)));
  return static_cast<float>(h >> 40) / static_cast<float>(1 << 23) - 1.0f;
}

// Adds `amplitude` x value noise of wavelength 2^shift (bilinear between
// lattice points) to one row of `out`, at row y.
void AddValueNoise(uint64_t seed, int o, int shift, float amplitude, int y, std::vector<float>& out) {
  const int64_t iy = y >> shift;
  const float ty = static_cast<float>(y - (iy << shift)) / static_cast<float>(1 << shift);
  const int width = static_cast<int>(out.size());
  const int64_t cells = (width >> shift) + 2;
  float left = (1 - ty) * Lattice(seed, o, 0, iy) + ty * Lattice(seed, o, 0, iy + 1);
  for (int64_t ix = 0; ix < cells; ++ix) {
    const float right = (1 - ty) * Lattice(seed, o, ix + 1, iy) + ty * Lattice(seed, o, ix + 1, iy + 1);
    const int x0 = static_cast<int>(ix << shift);
    const int x1 = std::min(width, static_cast<int>((ix + 1) << shift));
    const float step = (right - left) / static_cast<float>(1 << shift);
    float v = left;
    for (int x = x0; x < x1; ++x, v += step) out[static_cast<size_t>(x)] += amplitude * v;
    left = right;
  }
}

// Gaussian samples of standard deviation 1, indexed by 16 random bits
// (the normal quantiles of the 65536 midpoints).
const std::array<float, 65536>& GaussTable() {
  static const std::array<float, 65536> table = [] {
    std::array<float, 65536> t{};
    for (int i = 0; i < 65536; ++i) {
      const double p = (i + 0.5) / 65536.0;
      // Inverse of the normal distribution by bisection on erfc.
      double lo = -6, hi = 6;
      for (int k = 0; k < 50; ++k) {
        const double mid = 0.5 * (lo + hi);
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
      }
      t[static_cast<size_t>(i)] = static_cast<float>(0.5 * (lo + hi));
    }
    return t;
  }();
  return table;
}

struct Region {
  bool disc;
  int x0, y0, x1, y1;  // rectangle, or the disc's bounding box
  float luma, cb, cr;
};

class BusyPage {
 public:
  BusyPage(int width, int height, int page, uint64_t seed)
      : width_(width), seed_(SplitMix(seed * 1000003 + static_cast<uint64_t>(page))),
        grain_(SplitMix(seed_)), luma_(static_cast<size_t>(width)), blockCb_(static_cast<size_t>(width / 4 + 1)),
        blockCr_(blockCb_.size()), cb_(luma_.size()), cr_(luma_.size()) {
    uint64_t r = seed_;
    auto next = [&r](int n) {
      r = SplitMix(r);
      return static_cast<int>(r % static_cast<uint64_t>(n));
    };
    const int scale = std::max(std::min(width, height), 16);
    for (int i = 0; i < 60; ++i) {
      Region g{};
      g.disc = next(2) == 0;
      const int w = scale / 40 + next(scale / 4 + 1), h = g.disc ? w : scale / 40 + next(scale / 4 + 1);
      g.x0 = next(width) - w / 2, g.y0 = next(height) - h / 2, g.x1 = g.x0 + w, g.y1 = g.y0 + h;
      g.luma = static_cast<float>(next(121) - 60);
      g.cb = static_cast<float>(next(61) - 30), g.cr = static_cast<float>(next(61) - 30);
      regions_.push_back(g);
    }
  }

  void Row(int y, std::vector<Rgb>& row) {
    std::fill(luma_.begin(), luma_.end(), 128.0f);
    for (int o = 0, shift = 11; shift >= 2; ++o, --shift) AddValueNoise(seed_, o, shift, 16.0f, y, luma_);
    if (y % 4 == 0) {  // chroma: one value per 4 x 4 block, wavelengths 256 down to 16 pixels
      std::fill(blockCb_.begin(), blockCb_.end(), 0.0f);
      std::fill(blockCr_.begin(), blockCr_.end(), 0.0f);
      for (int o = 0, shift = 6; shift >= 2; ++o, --shift) {
        AddValueNoise(seed_ + 1, o, shift, 14.0f, y / 4, blockCb_);
        AddValueNoise(seed_ + 2, o, shift, 14.0f, y / 4, blockCr_);
      }
    }
    for (size_t x = 0; x < cb_.size(); ++x) cb_[x] = blockCb_[x / 4], cr_[x] = blockCr_[x / 4];
    // Hard-edged regions: their brightness and tint over the row's span.
    for (const Region& g : regions_) {
      if (y < g.y0 || y >= g.y1) continue;
      int x0 = g.x0, x1 = g.x1;
      if (g.disc) {
        const double radius = 0.5 * (g.x1 - g.x0), dy = y + 0.5 - 0.5 * (g.y0 + g.y1);
        const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        x0 = static_cast<int>(std::lround(0.5 * (g.x0 + g.x1) - half));
        x1 = static_cast<int>(std::lround(0.5 * (g.x0 + g.x1) + half));
      }
      for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
        const size_t i = static_cast<size_t>(x);
        luma_[i] += g.luma, cb_[i] += g.cb, cr_[i] += g.cr;
      }
    }
    const std::array<float, 65536>& gauss = GaussTable();
    for (size_t x = 0; x < luma_.size(); ++x) {
      grain_ = SplitMix(grain_);
      const float n0 = 2.0f * gauss[grain_ & 0xFFFF];
      const float n1 = 2.0f * gauss[(grain_ >> 16) & 0xFFFF];
      const float n2 = 2.0f * gauss[(grain_ >> 32) & 0xFFFF];
      const float l = luma_[x], cb = cb_[x], cr = cr_[x];
      row[x] = {Clamp(l + 1.402f * cr + n0), Clamp(l - 0.344f * cb - 0.714f * cr + n1), Clamp(l + 1.772f * cb + n2)};
    }
  }

 private:
  int width_;
  uint64_t seed_, grain_;
  std::vector<float> luma_, blockCb_, blockCr_, cb_, cr_;
  std::vector<Region> regions_;
};

// Fractions of pixels equal to their right and to their lower neighbour,
// over every page read from standard input.
int Stats() {
  uint64_t right = 0, rightPairs = 0, below = 0, belowPairs = 0;
  long width, height, maxval;
  while (std::scanf(" P6 %ld %ld %ld", &width, &height, &maxval) == 3 && std::getchar() != EOF) {
    if (width < 1 || height < 1 || maxval != 255) return 1;
    std::vector<Rgb> previous(static_cast<size_t>(width)), row(static_cast<size_t>(width));
    for (long y = 0; y < height; ++y) {
      if (std::fread(row.data(), sizeof(Rgb), row.size(), stdin) != row.size()) return 1;
      auto same = [](const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
      for (size_t x = 0; x + 1 < row.size(); ++x) right += same(row[x], row[x + 1]);
      rightPairs += row.size() - 1;
      if (y > 0) {
        for (size_t x = 0; x < row.size(); ++x) below += same(row[x], previous[x]);
        belowPairs += row.size();
      }
      std::swap(row, previous);
    }
  }
  std::printf("equal right neighbours %.4f%%, equal lower neighbours %.4f%%\n",
              100.0 * static_cast<double>(right) / static_cast<double>(std::max<uint64_t>(rightPairs, 1)),
              100.0 * static_cast<double>(below) / static_cast<double>(std::max<uint64_t>(belowPairs, 1)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "stats") return Stats();
  if (argc < 3 || argc > 6 || (argc == 6 && std::string(argv[4]) != "busy")) {
    std::fprintf(stderr, "usage: ppmgen WIDTH HEIGHT [PAGES] [text | busy [SEED]]\n       ppmgen stats < page.ppm\n");
    return 2;
  }
  const std::string kind = argc >= 5 ? argv[4] : "";
  const bool text = kind == "text", busy = kind == "busy";
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long pages = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (width < 1 || height < 1 || width > 20000 || height > 40000 || pages < 1 || pages > 100) {
    std::fprintf(stderr, "ppmgen: sizes must be 1..20000 x 1..40000, pages 1..100\n");
    return 2;
  }
  const uint64_t seed = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 1;
  std::vector<Rgb> row(static_cast<size_t>(width));
  for (int page = 0; page < pages; ++page) {
    std::printf("P6\n%ld %ld\n255\n", width, height);
    if (busy) {
      BusyPage generator(static_cast<int>(width), static_cast<int>(height), page, seed);
      for (int y = 0; y < height; ++y) {
        generator.Row(y, row);
        std::fwrite(row.data(), sizeof(Rgb), row.size(), stdout);
      }
      continue;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        row[static_cast<size_t>(x)] = text ? TextPixel(x, y, w, h, page) : Pixel(x, y, w, h, page);
      }
      std::fwrite(row.data(), sizeof(Rgb), row.size(), stdout);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
