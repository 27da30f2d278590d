#include "cups/job_settings.h"

#include <array>
#include <cstring>

namespace {

// How one rc option comes from one PPD option. A choice whose name is not
// in `map` is written unchanged (the PPD uses the rc value as choice name).
struct ChoiceMap {
  const char* choice;
  const char* value;
};
struct OptionSource {
  const char* rcKey;
  const char* ppdOption;
  const char* fallback;  // the core's default, written when the PPD lacks the option
  std::array<ChoiceMap, 2> map;
};

constexpr ChoiceMap kOnOff0{"True", "ON"};
constexpr ChoiceMap kOnOff1{"False", "OFF"};

// PaperType, Copies and Collate are handled apart; the order is the rc
// file's.
constexpr std::array<OptionSource, 18> kSources{{
    {"Media", "MediaType", "Plain", {}},
    {"RResolution", "Resolution", "600x600dpi", {}},
    {"ColorOrMono", "ColorModel", "Color", {{{"RGB", "Color"}, {"Gray", "Mono"}}}},
    {"ColorMatch", "KxColorMatch", "Natural", {}},
    {"HalfTone", "KxHalftone", "Diffusion", {}},
    {"PaperThick", "KxPaperThickness", "Regular", {}},
    {"BiDirPrint", "KxBidirectional", "ON", {{kOnOff0, kOnOff1}}},
    {"ReversePrinting", "KxReverse", "OFF", {{kOnOff0, kOnOff1}}},
    {"MirrorPrint", "KxMirror", "False", {}},
    {"SlowDrying", "KxSlowDrying", "OFF", {{kOnOff0, kOnOff1}}},
    {"JpegPrinting", "KxJpegPrinting", "Recommended", {}},
    {"ColorEnhance", "KxColorEnhance", "OFF", {{kOnOff0, kOnOff1}}},
    {"Brightness", "KxBrightness", "0", {}},
    {"Contrast", "KxContrast", "0", {}},
    {"RedKey", "KxRedKey", "0", {}},
    {"GreenKey", "KxGreenKey", "0", {}},
    {"BlueKey", "KxBlueKey", "0", {}},
    {"Document", "", "Photo", {}},
}};

const char* MarkedValue(ppd_file_t* ppd, const OptionSource& s) {
  if (s.ppdOption[0] == '\0') return s.fallback;
  const ppd_choice_t* c = ppdFindMarkedChoice(ppd, s.ppdOption);
  if (c == nullptr) return s.fallback;
  for (const ChoiceMap& m : s.map) {
    if (m.choice != nullptr && std::strcmp(m.choice, c->choice) == 0) return m.value;
  }
  return c->choice;
}

void AddLine(std::string* text, const char* key, const std::string& value) {
  *text += key;
  *text += '=';
  *text += value;
  *text += '\n';
}

}  // namespace

bool JobCollates(int numOptions, cups_option_t* options) {
  if (const char* v = cupsGetOption("Collate", numOptions, options)) {
    return strcasecmp(v, "true") == 0 || strcasecmp(v, "on") == 0 || strcasecmp(v, "yes") == 0;
  }
  if (const char* v = cupsGetOption("multiple-document-handling", numOptions, options)) {
    return std::strcmp(v, "separate-documents-collated-copies") == 0;
  }
  return false;
}

bool BuildJobSettings(ppd_file_t* ppd, int copies, bool collate, const char* colorMode,
                      JobSettings* out, std::string* error) {
  const ppd_attr_t* model = ppdFindAttr(ppd, "KxModel", nullptr);
  if (model == nullptr || model->value == nullptr || model->value[0] == '\0') {
    *error = "The PPD names no Kestrin model (KxModel)";
    return false;
  }
  const ppd_choice_t* size = ppdFindMarkedChoice(ppd, "PageSize");
  if (size == nullptr) {
    *error = "No page size is selected";
    return false;
  }
  const ppd_attr_t* paper = ppdFindAttr(ppd, "KxPaperType", size->choice);
  if (paper == nullptr || paper->value == nullptr) {
    *error = std::string("The page size ") + size->choice + " is not a paper of this printer";
    return false;
  }
  out->model = model->value;
  out->paperType = paper->value;
  out->copies = copies < 1 ? 1 : copies;
  out->collate = collate;

  std::string text = "[" + out->model + "]\n";
  for (const OptionSource& s : kSources) {
    std::string value = MarkedValue(ppd, s);
    if (std::strcmp(s.rcKey, "ColorOrMono") == 0 && colorMode != nullptr) {
      // The IPP colour mode of the job overrides the PPD's colour model.
      if (std::strcmp(colorMode, "monochrome") == 0 ||
          std::strcmp(colorMode, "process-monochrome") == 0 ||
          std::strcmp(colorMode, "bi-level") == 0) {
        value = "Mono";
      } else if (std::strcmp(colorMode, "color") == 0) {
        value = "Color";
      }
    }
    if (std::strcmp(s.rcKey, "RResolution") == 0) out->resolution = value;
    AddLine(&text, s.rcKey, value);
    if (std::strcmp(s.rcKey, "HalfTone") == 0) AddLine(&text, "PaperType", out->paperType);
    if (std::strcmp(s.rcKey, "PaperThick") == 0) {
      AddLine(&text, "Copies", std::to_string(out->copies));
      AddLine(&text, "Collate", collate ? "ON" : "OFF");
    }
  }
  AddLine(&text, "Language", "us");
  out->rcText = std::move(text);
  return true;
}

bool SettingsForJob(ppd_file_t* ppd, int copies, const char* optionText, JobSettings* out,
                    std::string* error) {
  cups_option_t* options = nullptr;
  const int numOptions = cupsParseOptions(optionText, 0, &options);
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, numOptions, options);
  const bool ok =
      BuildJobSettings(ppd, copies, JobCollates(numOptions, options),
                       cupsGetOption("print-color-mode", numOptions, options), out, error);
  cupsFreeOptions(numOptions, options);
  return ok;
}
