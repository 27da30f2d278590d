// Placeholder until colour conversion is built: every pixel is white.
#include "color/color.h"

void PrepareColorTables(PrintContext*) {}
InkValues ConvertPixel(const uint8_t*, InkValues* out, PrintContext*) {
  *out = InkValues{};
  return *out;
}
InkValues LimitInkSeparate(const InkValues* in, InkValues* out, const PrintContext*) {
  *out = *in;
  return *out;
}
InkValues LimitInkShared(const InkValues* in, InkValues* out, const PrintContext*) {
  *out = *in;
  return *out;
}
