#pragma once
// What a user asks of a job, in the terms the two front ends share (the
// CUPS driver reads it from the queue's PPD and the job's options, the
// Printer Application from PAPPL's job options), and the one mapping of it
// to the job's option values: the quality presets, the colour-adjustment
// rule and every option's default come from the option table.
#include <array>
#include <string>
#include <vector>

#include "src_header/kxfiletool/kxfiletool.h"

// IPP print-quality (CUPS: cupsPrintQuality).
enum class PrintQuality { kNormal, kDraft, kHigh };

struct PrintRequest {
  std::string model;       // the rc section name: the model ("KX-J110")
  std::string paperType;   // PaperType keyword (the borderless variant when asked for)
  // The RResolution keyword chosen for the job (the CUPS driver's
  // "Resolution"); empty: the resolution of the page's raster decides.
  std::string resolution;
  // The resolution of the page images (dots per inch), 0 when not known.
  int rasterDpi = 0;
  PrintQuality quality = PrintQuality::kNormal;
  bool mono = false;
  int copies = 1;
  bool collate = false;
  // The other options by option id: the rc keyword of an enumerated option
  // or the number of a numeric one; empty for the option table's default.
  // PaperType, RResolution, ColorOrMono, Copies and Collate are taken from
  // the fields above.
  std::array<std::string, kOptionCount> values;
};

// The RResolution keyword of the job. Draft prints in the 150-dpi mode and
// high in the 1200x1200-dpi mode (a 1200-dpi mode chosen is kept), the
// modes the printer's own quality presets name; normal keeps the resolution
// chosen. Where the pages' resolution is known it decides: a choice or a
// preset the pages do not fit (a draft page rendered at 600 dpi) gives way
// to the mode of the pages' resolution.
[[nodiscard]] std::string JobResolution(const PrintRequest& request);

// The resolution, in dots per inch, of the page images an RResolution
// keyword prints from (the 1200-dpi modes print from 600-dpi pages); 0 for
// an unknown keyword.
[[nodiscard]] int RasterDpiOf(const std::string& resolution);

// The RResolution keyword of pages rendered at `dpi` at normal quality.
[[nodiscard]] std::string ResolutionForDpi(int dpi);

// Every option's value for the job, in option id order, as the rc file
// would give it: the request's values, the defaults for the rest, and
// "ColorEnhance" on when any colour adjustment is not 0 (an adjustment
// asked for is applied without a second switch).
[[nodiscard]] std::vector<std::string> JobOptionValues(const PrintRequest& request);

// The job's settings into `info`: reset to the defaults (its message sink
// kept), the model section, then every option of JobOptionValues. 0, or the
// filter error code the same rc file would give (reported to
// info->messages).
[[nodiscard]] int FillJobOptions(const PrintRequest& request, RcInfo* info);

// The request as the lines of an rc file ("[KX-J110]", "Media=Plain", ...),
// for the job's log.
[[nodiscard]] std::vector<std::string> RcLines(const PrintRequest& request);
