#pragma once
// What a CUPS job asks for: the queue's PPD with its defaults, the job's
// options marked on it, the copies and the collation, read as the request
// both front ends share (frontend/job_request.h). The mapping of the
// request to the job's option values (quality presets, colour adjustment,
// the resolution) is the front-end layer's, not this file's.
#include <string>

#include <cups/ppd.h>

#include "frontend/job_request.h"

struct JobSettings {
  // Everything but the resolution of the page images (rasterDpi), which
  // the first page's header gives.
  PrintRequest request;
  std::string paperText;  // the page size as a person reads it ("US Letter")
  // The size the job asked for that the printer does not have (the page
  // size above is printed instead); empty when it has it.
  std::string unsupportedSize;
  bool fidelity = false;  // ipp-attribute-fidelity: every request must be met
};

// Fills `out` from the marked choices of `ppd` (defaults and job options
// already marked, IPP attributes such as print-color-mode and print-quality
// mapped onto them by cupsMarkOptions). Returns false with `error` set when
// the PPD lacks what the filter needs.
[[nodiscard]] bool BuildJobSettings(ppd_file_t* ppd, int copies, bool collate, JobSettings* out,
                                    std::string* error);

// The settings of a job as the filter is called: marks the defaults of
// `ppd`, then the job's options (`optionText`, argv 5 of the filter) on it,
// and builds the settings with the copies of argv 4.
[[nodiscard]] bool SettingsForJob(ppd_file_t* ppd, int copies, const char* optionText,
                                  JobSettings* out, std::string* error);

// Reads the collation of the job from its options: "Collate" (True/False)
// or "multiple-document-handling"; uncollated when neither says otherwise.
[[nodiscard]] bool JobCollates(int numOptions, cups_option_t* options);
