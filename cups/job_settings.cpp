#include "cups/job_settings.h"

#include <cstdlib>
#include <cstring>

#include <cups/pwg.h>

#include "src_header/kxfiletool/option_table.h"

namespace {

// The choice of enumerated option `o` marked on the PPD, or null when the
// PPD lacks the option or the marked choice is none of the table's.
const OptionChoice* MarkedChoice(ppd_file_t* ppd, const OptionFacts& o) {
  const ppd_choice_t* c = ppdFindMarkedChoice(ppd, o.ppdOption);
  if (c == nullptr) return nullptr;
  for (const OptionChoice& choice : o.choices) {
    if (std::strcmp(choice.ppdChoice, c->choice) == 0) return &choice;
  }
  return nullptr;
}

// The request's value of an option of the PPD: the keyword of its marked
// choice, the number of a numeric option's choice; empty (the option
// table's default) when the PPD does not say.
std::string MarkedValue(ppd_file_t* ppd, const OptionFacts& o) {
  if (!o.choices.empty()) {
    const OptionChoice* c = MarkedChoice(ppd, o);
    return c != nullptr ? c->keyword : "";
  }
  const ppd_choice_t* c = ppdFindMarkedChoice(ppd, o.ppdOption);
  return c != nullptr ? std::to_string(ParseDecimal16(c->choice)) : "";
}

bool IsTrue(const char* value) {
  return value != nullptr && (strcasecmp(value, "true") == 0 || strcasecmp(value, "on") == 0 ||
                              strcasecmp(value, "yes") == 0);
}

// The print quality preset marked (cupsPrintQuality, which IPP's
// print-quality marks): normal when the PPD does not say.
PrintQuality MarkedQuality(ppd_file_t* ppd) {
  const ppd_choice_t* quality = ppdFindMarkedChoice(ppd, "cupsPrintQuality");
  if (quality == nullptr) return PrintQuality::kNormal;
  if (std::strcmp(quality->choice, "Draft") == 0) return PrintQuality::kDraft;
  if (std::strcmp(quality->choice, "High") == 0) return PrintQuality::kHigh;
  return PrintQuality::kNormal;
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
  PrintRequest& request = out->request;
  request = PrintRequest{};
  request.model = model->value;
  request.paperType = paper->value;
  request.copies = copies < 1 ? 1 : copies;
  request.collate = collate;
  request.resolution = MarkedValue(ppd, kOptionTable[OPT_RESOLUTION]);
  request.quality = MarkedQuality(ppd);
  // The colour model is the one the rasteriser was given: the PPD's
  // ColorModel as the job's options and IPP's print-color-mode marked it.
  // A PPD without it leaves the rc default (black only).
  const OptionFacts& colorModel = kOptionTable[OPT_COLOR_OR_MONO];
  const OptionChoice* color = MarkedChoice(ppd, colorModel);
  request.mono =
      std::strcmp(color != nullptr ? color->keyword : colorModel.defaultKeyword, "Mono") == 0;
  for (const OptionFacts& o : kOptionTable) {
    if (o.ppdUse != PpdUse::kOption || o.id == OPT_RESOLUTION || o.id == OPT_COLOR_OR_MONO ||
        o.id == OPT_COLLATE) {
      continue;
    }
    request.values[static_cast<size_t>(o.id)] = MarkedValue(ppd, o);
  }
  out->paperText = size->text;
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
