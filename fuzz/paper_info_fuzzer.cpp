/*
 * Runs the paper file reader, then the raster limit check, on one input, and aborts on an
 * unexpected status or an accepted raster that breaks the print path's bounds. Both steps work on
 * one options record, which also holds the rc information.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/harnesses.h"
#include "fuzz/memory_stream.h"
#include "settings/raster_limits.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"

int FuzzPaperInfo(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FilterOptions options{};
  RcInfo* info = &options.rcInfo;
  ResetRcInfo(info);
  const OptionParam& paper = info->params[OPT_PAPER_TYPE];
  const OptionParam& resolution = info->params[OPT_RESOLUTION];
  // The remainder keeps any byte within the keyword list: with 5 keywords, byte 13 picks index 3.
  // So a refusal here is a fault.
  if (SetEnumParam(OPT_PAPER_TYPE, paper.keywords[data[0] % paper.count], info) != 0 ||
      SetEnumParam(OPT_RESOLUTION, resolution.keywords[data[1] % resolution.count], info) != 0) {
    std::abort();
  }

  FILE* stream = OpenMemoryStream(data + 2, size - 2);
  if (stream == nullptr) return 0;
  int status = FillFilterOptionsFrom(stream, "fuzz.paperinf", info, &options);
  std::fclose(stream);
  // The limits are checked only after a successful read; otherwise the reader's own status reaches
  // the switch.
  if (status == 0) status = CheckRasterLimits(&options, LookupOptionKeyword("PaperType", info));

  switch (status) {
    case 0:
      // What the print path relies on: a raster that fits its buffers.
      if (options.pixelsPerRow < 0 || options.rowsPerPage < 0 ||
          options.pixelsPerRow > MaxPixelsPerRow(options.resolution) ||
          options.bytesPerRow != 3 * options.pixelsPerRow) {
        std::abort();
      }
      break;
    case 6: case 7: case 12:
      break;
    default:
      std::abort();  // nothing else can come from a stream in memory
  }
  return 0;
}
