// Reading a chart image and placing it on the page.
#include "tools/kxcolortool/chart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef KX_HAVE_TIFF
#include <tiffio.h>
#endif

namespace kxcolor {
namespace {

// A binary PPM: four tokens each ended by one whitespace byte, comments
// between tokens.
bool ReadPpm(const std::vector<uint8_t>& b, RgbImage* image, std::string* problem) {
  // Parsing starts after the two signature bytes that ReadChartImage has already matched. A number
  // that is missing leaves its slot at 0, which the check below the loop refuses.
  size_t at = 2;
  long value[3] = {};
  for (long& v : value) {
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      // Steps over one whitespace byte, or over the newline that ended a comment. A comment that
      // runs to the end of the data leaves the position one past the end.
      ++at;
    }
    if (at >= b.size() || !std::isdigit(b[at])) break;
    while (at < b.size() && std::isdigit(b[at]) && v < 1000000) v = v * 10 + (b[at++] - '0');
  }
  ++at;  // the whitespace byte that ends the header
  if (value[0] <= 0 || value[1] <= 0 || value[2] != 255) {
    *problem = "is not an 8-bit binary PPM image";
    return false;
  }
  size_t bytes = static_cast<size_t>(value[0]) * static_cast<size_t>(value[1]) * 3;
  // The position can lie beyond the data after a cut-off header, so it is compared first: the
  // unsigned subtraction would otherwise wrap to a huge count. Bytes after the last pixel are
  // ignored.
  if (at > b.size() || b.size() - at < bytes) {
    *problem = "ends before its pixels do";
    return false;
  }
  image->width = static_cast<uint32_t>(value[0]);
  image->height = static_cast<uint32_t>(value[1]);
  image->dpi = 0;
  image->rgb.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  return true;
}

#ifdef KX_HAVE_TIFF
bool ReadTiff(const std::string& path, RgbImage* image, std::string* problem) {
  // The handlers are global to libtiff. With both off, the problem sentence is the only report of
  // a bad file.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    *problem = "cannot be read as a TIFF image";
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t samples = 0, bits = 0, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // Bounding both sides by 65535 keeps the pixel count below 2^32.
  bool ok = w > 0 && h > 0 && w <= 65535 && h <= 65535;
  if (!ok || photometric != PHOTOMETRIC_RGB) {
    *problem = "is not an RGB TIFF image (make the chart for an RGB device: targen -d3)";
    TIFFClose(tif);
    return false;
  }
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // The library unpacks the file's own layout into one 32-bit word a pixel. Asking for the top
  // left orientation puts the top row first, the same order as in a PPM.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    *problem = "has pixels that cannot be read";
    TIFFClose(tif);
    return false;
  }
  float xres = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // A resolution per centimetre is turned into dots per inch: 118.11 x 2.54 is about 300. A file
    // whose unit is neither inch nor centimetre gives 0, meaning unknown.
    image->dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : unit == RESUNIT_INCH ? xres : 0;
  }
  TIFFClose(tif);
  image->width = w;
  image->height = h;
  image->rgb.resize(raster.size() * 3);
  for (size_t i = 0; i < raster.size(); ++i) {
    image->rgb[3 * i] = static_cast<uint8_t>(TIFFGetR(raster[i]));
    image->rgb[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
    image->rgb[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
  }
  return true;
}
#endif

// Only exact 255, 255, 255 counts as white, so a pixel of 254 already belongs to the chart's
// content.
bool IsWhite(const RgbImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

}  // namespace

// The format is chosen by the first bytes and not by the file name's ending. A file shorter than
// four bytes matches neither format.
bool ReadChartImage(const std::string& path, RgbImage* image, std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "cannot be read";
    return false;
  }
  std::vector<uint8_t> head(4);
  in.read(reinterpret_cast<char*>(head.data()), 4);
  if (in.gcount() == 4 && head[0] == 'P' && head[1] == '6') {
    // Rewinds because ReadPpm expects the whole file, signature included.
    in.seekg(0);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadPpm(b, image, problem);
  }
  bool tiff = in.gcount() == 4 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'));
#ifdef KX_HAVE_TIFF
  if (tiff) return ReadTiff(path, image, problem);
#endif
  *problem = tiff ? "is a TIFF image, and this kxcolortool was built without libtiff: convert it to PPM"
                  : "is neither a TIFF nor a binary PPM image";
  return false;
}

bool PlaceChart(const RgbImage& chart, double chartDpi, uint32_t pageWidth, uint32_t pageHeight,
                uint32_t pageDpi, RgbImage* page, std::string* problem) {
  // The content: the smallest box holding every pixel that is not white.
  uint32_t x0 = chart.width, x1 = 0, y0 = chart.height, y1 = 0;
  // The box starts inside out, so the first coloured pixel sets all four sides. Right and bottom
  // are exclusive: content at x 2..5 gives 2 and 6, a width of 4.
  for (uint32_t y = 0; y < chart.height; ++y)
    for (uint32_t x = 0; x < chart.width; ++x)
      if (!IsWhite(chart, x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
  // Still inside out means that no coloured pixel was found, which also covers an image without
  // pixels.
  if (x0 >= x1) {
    *problem = "is white all over";
    return false;
  }
  // A 300 dpi chart on a 600 dpi page gives 2, so each chart pixel covers 2 x 2 page pixels.
  double scale = chartDpi > 0 ? pageDpi / chartDpi : 1.0;
  auto placed = [scale](uint32_t n) { return static_cast<uint32_t>(std::lround(n * scale)); };
  uint32_t w = placed(x1 - x0), h = placed(y1 - y0);
  // An oversized chart is refused and never shrunk. The sizes in the message are in page pixels,
  // after scaling.
  if (w > pageWidth || h > pageHeight) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "needs %u x %u pixels at %u dpi, more than the page's %u x %u: make the chart for a "
                  "smaller page (printtarg -p) or with smaller patches (printtarg -a)",
                  w, h, pageDpi, pageWidth, pageHeight);
    *problem = text;
    return false;
  }
  page->width = pageWidth;
  page->height = pageHeight;
  page->dpi = pageDpi;
  page->rgb.assign(static_cast<size_t>(pageWidth) * pageHeight * 3, 255);
  // With an odd number of spare pixels the extra one goes to the right or the bottom: 13 spare
  // columns leave 6 on the left and 7 on the right.
  uint32_t left = (pageWidth - w) / 2, top = (pageHeight - h) / 2;
  for (uint32_t y = 0; y < h; ++y) {
    // Each page pixel copies one whole chart pixel without blending, so no colour appears that the
    // chart does not hold. At scale 2, rows 0 and 1 read content row 0, and rows 2 and 3 read row
    // 1. The minimum keeps a rounded division inside the content box.
    uint32_t sy = y0 + std::min(static_cast<uint32_t>(y / scale), y1 - y0 - 1);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sx = x0 + std::min(static_cast<uint32_t>(x / scale), x1 - x0 - 1);
      const uint8_t* s = &chart.rgb[3 * (static_cast<size_t>(sy) * chart.width + sx)];
      uint8_t* d = &page->rgb[3 * (static_cast<size_t>(top + y) * pageWidth + left + x)];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return true;
}

}  // namespace kxcolor
