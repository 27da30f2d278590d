#include "command/raster_format.h"

#include <array>

#include "page/print_context.h"

namespace {

struct FormatKey {
  uint16_t transparency;  // printMode & 0x30
  uint16_t resolutionClass;  // printMode & 0x0F00
  uint8_t layout;            // rasterLayout & 0x7F
  uint16_t passCount;
};

// One entry per pair of records (the black-only key does not change them).
constexpr std::array<FormatKey, 17> kFormats{{
    {0x00, 0x100, 0, 1},   {0x00, 0x200, 0, 2},   {0x00, 0x300, 0, 4},
    {0x00, 0x500, 0, 8},   {0x00, 0x600, 0, 16},  {0x00, 0x700, 0, 40},
    {0x00, 0x200, 1, 2},   {0x00, 0x300, 1, 4},   {0x00, 0x500, 1, 8},
    {0x00, 0x600, 1, 16},  {0x00, 0x700, 1, 40},  {0x00, 0x100, 16, 1},
    {0x00, 0x200, 16, 2},  {0x00, 0x300, 16, 4},  {0x00, 0x500, 16, 8},
    {0x10, 0x300, 4, 8},   {0x10, 0x500, 4, 16},
}};

}  // namespace

uint16_t LookupRasterFormat(const PrintContext* ctx) {
  const uint16_t t = ctx->printMode & 0x30;
  const uint16_t c = ctx->printMode & 0x0F00;
  const uint8_t layout = ctx->rasterLayout & 0x7F;
  for (const FormatKey& f : kFormats) {
    if (f.transparency == t && f.resolutionClass == c && f.layout == layout) return f.passCount;
  }
  // A layout without a record of its own prints with the ordinary layout of
  // the same resolution class.
  for (const FormatKey& f : kFormats) {
    if (f.transparency == 0 && f.resolutionClass == c && f.layout == 0) return f.passCount;
  }
  return kFormats[0].passCount;
}
