#pragma once
// The rc settings of a CUPS job: the queue's PPD with its defaults, the
// job's options marked on it, the copies and the collation, written as the
// text of the filter's rc file (one section for the queue's model and all
// 22 options).
#include <string>

#include <cups/ppd.h>

struct JobSettings {
  std::string rcText;     // the whole rc file
  std::string model;      // section name: the queue's model
  std::string paperType;  // the PaperType keyword
  std::string paperText;  // the page size as a person reads it ("US Letter")
  std::string resolution; // the RResolution value
  int copies = 1;
  bool collate = false;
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
