#include "cups/job_settings.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <cups/pwg.h>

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
    {"ColorOrMono", "ColorModel", "Mono", {{{"RGB", "Color"}, {"Gray", "Mono"}}}},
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

bool IsAdjustment(const char* rcKey) {
  for (const char* key : {"Brightness", "Contrast", "RedKey", "GreenKey", "BlueKey"}) {
    if (std::strcmp(rcKey, key) == 0) return true;
  }
  return false;
}

bool IsTrue(const char* value) {
  return value != nullptr && (strcasecmp(value, "true") == 0 || strcasecmp(value, "on") == 0 ||
                              strcasecmp(value, "yes") == 0);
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
    return IsTrue(v);
  }
  if (const char* v = cupsGetOption("multiple-document-handling", numOptions, options)) {
    return std::strcmp(v, "separate-documents-collated-copies") == 0;
  }
  return false;
}

namespace {

// The raster resolution of the job: the "Resolution" choice, unless the
// print quality preset (cupsPrintQuality, which IPP's print-quality marks)
// asks for draft or high. The preset's PostScript code comes after the
// resolution's, so the rasteriser renders at the preset's resolution too.
std::string JobResolution(ppd_file_t* ppd, const std::string& resolution) {
  const ppd_choice_t* quality = ppdFindMarkedChoice(ppd, "cupsPrintQuality");
  if (quality == nullptr) return resolution;
  if (std::strcmp(quality->choice, "Draft") == 0) return "150x150dpi";
  // High keeps a 1200-dpi mode chosen with "Resolution".
  if (std::strcmp(quality->choice, "High") == 0 && resolution.rfind("1200x", 0) != 0) {
    return "1200x1200dpi";
  }
  return resolution;
}

bool AnyAdjustment(ppd_file_t* ppd) {
  for (const OptionSource& s : kSources) {
    if (!IsAdjustment(s.rcKey)) continue;
    const char* v = MarkedValue(ppd, s);
    if (std::strcmp(v, "0") != 0) return true;
  }
  return false;
}

}  // namespace

bool BuildJobSettings(ppd_file_t* ppd, int copies, bool collate, JobSettings* out,
                      std::string* error) {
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
  out->paperText = size->text;
  out->copies = copies < 1 ? 1 : copies;
  out->collate = collate;

  // A colour adjustment applies by itself: the switch is turned on for it.
  const bool adjusted = AnyAdjustment(ppd);
  std::string text = "[" + out->model + "]\n";
  for (const OptionSource& s : kSources) {
    // The colour model is the one the rasteriser was given: the PPD's
    // ColorModel as the job's options and IPP's print-color-mode marked it.
    std::string value = MarkedValue(ppd, s);
    if (std::strcmp(s.rcKey, "RResolution") == 0) {
      value = JobResolution(ppd, value);
      out->resolution = value;
    }
    if (std::strcmp(s.rcKey, "ColorEnhance") == 0 && adjusted) value = "ON";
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

namespace {

// The paper sizes in points of a "media" or "PageSize" value the PPD does
// not name itself: a PWG, legacy IPP or standard PPD name. Null for a word
// that names no size (a media type or source in a "media" list).
pwg_media_t* MediaSizeOf(const char* name) {
  if (pwg_media_t* m = pwgMediaForPWG(name)) return m;
  if (pwg_media_t* m = pwgMediaForLegacy(name)) return m;
  return pwgMediaForPPD(name);
}

// The size the job asked for ("media" or "PageSize") when the marked page
// size is not it: the printer does not have that paper. Empty otherwise.
std::string UnsupportedSize(ppd_file_t* ppd, int numOptions, cups_option_t* options) {
  const ppd_size_t* marked = ppdPageSize(ppd, nullptr);
  for (const char* key : {"media", "PageSize", "PageRegion"}) {
    const char* value = cupsGetOption(key, numOptions, options);
    if (value == nullptr) continue;
    // "media" may list a size, a type and a source, separated by commas.
    std::string list = value;
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      const std::string name = list.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      if (ppdPageSize(ppd, name.c_str()) != nullptr) return "";  // a size of the PPD
      const pwg_media_t* size = MediaSizeOf(name.c_str());
      if (size == nullptr) continue;
      // The same paper when both sides agree to a millimetre.
      if (marked != nullptr && std::abs(PWG_FROM_POINTS(marked->width) - size->width) <= 100 &&
          std::abs(PWG_FROM_POINTS(marked->length) - size->length) <= 100) {
        return "";
      }
      return name;
    }
  }
  return "";
}

}  // namespace

bool SettingsForJob(ppd_file_t* ppd, int copies, const char* optionText, JobSettings* out,
                    std::string* error) {
  cups_option_t* options = nullptr;
  const int numOptions = cupsParseOptions(optionText, 0, &options);
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, numOptions, options);
  const bool ok = BuildJobSettings(ppd, copies, JobCollates(numOptions, options), out, error);
  out->unsupportedSize = UnsupportedSize(ppd, numOptions, options);
  out->fidelity = IsTrue(cupsGetOption("ipp-attribute-fidelity", numOptions, options));
  cupsFreeOptions(numOptions, options);
  return ok;
}
