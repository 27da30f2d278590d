#include "cups/job_settings.h"

#include <cstdlib>
#include <cstring>

#include <cups/pwg.h>

#include "src_header/kxfiletool/option_table.h"

namespace {

// The rc value of an option offered in the PPD: the keyword of its marked
// choice; the rc default (the core's) when the PPD lacks the option or the
// choice is none of the table's. A numeric option's choice is its number.
std::string MarkedValue(ppd_file_t* ppd, const OptionFacts& o) {
  const ppd_choice_t* c = o.ppdUse == PpdUse::kOption ? ppdFindMarkedChoice(ppd, o.ppdOption)
                                                      : nullptr;
  if (o.choices.empty()) {
    return c != nullptr ? std::to_string(ParseDecimal16(c->choice))
                        : std::to_string(o.defaultValue);
  }
  if (c != nullptr) {
    for (const OptionChoice& choice : o.choices) {
      if (std::strcmp(choice.ppdChoice, c->choice) == 0) return choice.keyword;
    }
  }
  return o.defaultKeyword;
}

bool IsAdjustment(OptionId id) {
  return id == OPT_BRIGHTNESS || id == OPT_CONTRAST || id == OPT_RED_KEY || id == OPT_GREEN_KEY ||
         id == OPT_BLUE_KEY;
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
  for (const QualityPreset& q : kQualityPresets) {
    if (std::strcmp(quality->choice, q.ppdChoice) != 0) continue;
    // High keeps a 1200-dpi mode chosen with "Resolution".
    if (std::strcmp(q.ppdChoice, "High") == 0 && resolution.rfind("1200x", 0) == 0) break;
    return q.resolution;
  }
  return resolution;
}

bool AnyAdjustment(ppd_file_t* ppd) {
  for (const OptionFacts& o : kOptionTable) {
    if (IsAdjustment(o.id) && MarkedValue(ppd, o) != "0") return true;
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
  for (const OptionFacts& o : kOptionTable) {
    std::string value;
    switch (o.id) {
      case OPT_PAPER_TYPE: value = out->paperType; break;
      case OPT_COPIES: value = std::to_string(out->copies); break;
      case OPT_COLLATE: value = collate ? "ON" : "OFF"; break;
      default:
        // The colour model is the one the rasteriser was given: the PPD's
        // ColorModel as the job's options and IPP's print-color-mode
        // marked it.
        value = MarkedValue(ppd, o);
        break;
    }
    if (o.id == OPT_RESOLUTION) {
      value = JobResolution(ppd, value);
      out->resolution = value;
    }
    if (o.id == OPT_COLOR_ENHANCE && adjusted) value = "ON";
    AddLine(&text, o.key, value);
  }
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
