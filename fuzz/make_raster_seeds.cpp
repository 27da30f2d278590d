// Writes the seed corpus of the CUPS raster harness: small streams as
// libcups writes them (RGB and grey, one and several pages, each of the
// stream versions), one cut inside a page, 1-bit black and one in a format
// the filter refuses. Each file starts with the two bytes of the paper's
// raster size.
//   kxfuzz_raster_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include <cups/raster.h>

namespace {

struct Page {
  unsigned width;
  unsigned height;
  cups_cspace_t space;
  unsigned bitsPerColor;
  unsigned colors;
};

struct Seed {
  const char* name;
  uint8_t paper[2];  // the harness's width and height bytes
  cups_mode_t mode;
  std::vector<Page> pages;
  int lastRows;  // rows of the last page written; -1: all
};

ssize_t Append(void* context, unsigned char* buffer, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), buffer, buffer + length);
  return static_cast<ssize_t>(length);
}

std::vector<uint8_t> Stream(const Seed& seed) {
  std::vector<uint8_t> out(seed.paper, seed.paper + 2);
  cups_raster_t* r = cupsRasterOpenIO(Append, &out, seed.mode);
  for (size_t i = 0; i < seed.pages.size(); ++i) {
    const Page& p = seed.pages[i];
    cups_page_header2_t h{};
    h.cupsWidth = p.width;
    h.cupsHeight = p.height;
    h.cupsBitsPerColor = p.bitsPerColor;
    h.cupsBitsPerPixel = p.bitsPerColor * p.colors;
    h.cupsBytesPerLine = (p.width * h.cupsBitsPerPixel + 7) / 8;
    h.cupsColorSpace = p.space;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = 150;
    cupsRasterWriteHeader2(r, &h);
    const bool last = i + 1 == seed.pages.size();
    const unsigned rows = last && seed.lastRows >= 0 ? static_cast<unsigned>(seed.lastRows) : p.height;
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    for (unsigned y = 0; y < rows; ++y) {
      // Runs and changes, so the compressed forms hold both kinds of run.
      for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x < 6 ? 200 : x * 7 + y);
      cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(r);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kxfuzz_raster_seeds DIR\n");
    return 2;
  }
  const Seed seeds[] = {
      {"rgb-three-pages", {11, 7}, CUPS_RASTER_WRITE_COMPRESSED,
       {{10, 6, CUPS_CSPACE_RGB, 8, 3}, {14, 10, CUPS_CSPACE_SRGB, 8, 3}, {12, 8, CUPS_CSPACE_RGB, 8, 3}}, -1},
      {"rgb-exact-uncompressed", {11, 7}, CUPS_RASTER_WRITE, {{12, 8, CUPS_CSPACE_RGB, 8, 3}}, -1},
      {"grey-pwg-order", {20, 3}, CUPS_RASTER_WRITE_PWG, {{24, 5, CUPS_CSPACE_SW, 8, 1}}, -1},
      {"white-and-black-pages", {5, 9}, CUPS_RASTER_WRITE_COMPRESSED,
       {{4, 4, CUPS_CSPACE_W, 8, 1}, {9, 12, CUPS_CSPACE_K, 8, 1}}, -1},
      {"rgb-cut-in-page", {11, 7}, CUPS_RASTER_WRITE_COMPRESSED,
       {{12, 8, CUPS_CSPACE_RGB, 8, 3}, {12, 8, CUPS_CSPACE_RGB, 8, 3}}, 3},
      {"cmyk-refused", {4, 4}, CUPS_RASTER_WRITE_COMPRESSED, {{5, 5, CUPS_CSPACE_CMYK, 8, 4}}, -1},
      {"one-bit-black", {4, 4}, CUPS_RASTER_WRITE, {{16, 2, CUPS_CSPACE_K, 1, 1}}, -1},
  };
  for (const Seed& seed : seeds) {
    const std::vector<uint8_t> bytes = Stream(seed);
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
