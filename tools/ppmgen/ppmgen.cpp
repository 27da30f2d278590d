// ppmgen: writes colour test pages as binary PPM (P6) to standard output.
//
//   ppmgen WIDTH HEIGHT [PAGES] [text]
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
#include <algorithm>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: ppmgen WIDTH HEIGHT [PAGES] [text]\n");
    return 2;
  }
  const bool text = argc == 5 && std::string(argv[4]) == "text";
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long pages = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (width < 1 || height < 1 || width > 20000 || height > 40000 || pages < 1 || pages > 100) {
    std::fprintf(stderr, "ppmgen: sizes must be 1..20000 x 1..40000, pages 1..100\n");
    return 2;
  }
  std::vector<Rgb> row(static_cast<size_t>(width));
  for (int page = 0; page < pages; ++page) {
    std::printf("P6\n%ld %ld\n255\n", width, height);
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
