// libFuzzer harness: every input goes through list, check and an in-memory
// render of kxunprint, with drawing limits small enough to keep each run
// fast. Any crash, leak, undefined behaviour or hang is a fault of the
// decoder; run_fuzz.sh keeps the inputs that find one.
#include <cstdint>
#include <cstdio>

#include "unprint/render.h"
#include "unprint/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  (void)unprint::ListStream(data, size, sink, true);
  (void)unprint::CheckStream(data, size, sink);
  unprint::RenderOptions options;
  options.keepPixels = true;
  options.maxPages = 8;
  options.maxPageInches = 20;
  options.maxPreviewPixels = 1u << 18;
  options.maxInkPixels = 1u << 20;
  options.maxJpegPixels = 1u << 20;
  (void)unprint::RenderStream(data, size, options, sink);
  return 0;
}
