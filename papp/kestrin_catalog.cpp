/*
 * Turns the filter's model list, paper table and option table into the lists the printer driver
 * code offers over IPP. The models, media types, vendor settings and option defaults are built on
 * first use and kept for the life of the process, so callers may hold pointers into them. Papers
 * are different: each load fills the caller's list from the given paper information file. The
 * option functions all read one default option table, and their keyword lists share its order, so
 * an index means the same in each of them.
 */
#include "papp/kestrin_catalog.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include <cups/cups.h>

#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

// The option table with its defaults, never changed by a job.
const RcInfo& Defaults() {
  static const RcInfo info = [] {
    RcInfo defaults{};
    InitRcInfo(&defaults, nullptr);
    return defaults;
  }();
  return info;
}

// `optionId` is one of the option ids (OptionId).
const OptionParam& Param(int optionId) { return Defaults().params[optionId]; }

// "QualityPrior" -> "quality-prior", "ON" -> "on".
std::string IppKeyword(const char* rc) {
  std::string out;
  for (size_t i = 0; rc[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(rc[i]);
    // A dash goes in only where a capital follows a lower-case letter: the P of "QualityPrior"
    // gets one, the N of "ON" does not.
    if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(rc[i - 1]))) out += '-';
    out += static_cast<char>(c == '_' ? '-' : std::tolower(c));
  }
  return out;
}

int Hmm(double points) { return static_cast<int>(std::lround(points * 2540.0 / 72.0)); }

}  // namespace

const std::vector<CatalogModel>& CatalogModels() {
  static const std::vector<CatalogModel> models = [] {
    std::vector<CatalogModel> list;
    for (int i = 0; i < ModelCount(); ++i) {
      std::string product = kModelList[i].upper;
      // "KESTRIN-J110" is cut to "J110", giving "Kestrin J110" and "MDL:J110"; the section keeps
      // the full name. A name without the prefix is used whole.
      if (product.rfind("KESTRIN-", 0) == 0) product = product.substr(8);
      CatalogModel m;
      m.driverName = kModelList[i].lower;
      m.section = kModelList[i].upper;
      m.makeModel = "Kestrin " + product;
      m.deviceId = "MFG:Kestrin;MDL:" + product + ";";
      list.push_back(m);
    }
    return list;
  }();
  return models;
}

// The match is exact, including case. The driver callback keeps the returned pointer as its
// extension data, which works because the list never changes once built.
const CatalogModel* FindCatalogModel(const std::string& driverName) {
  for (const CatalogModel& m : CatalogModels()) {
    if (m.driverName == driverName) return &m;
  }
  return nullptr;
}

bool LoadCatalogPapers(const char* paperinf, std::vector<CatalogPaper>* papers,
                       std::string* error) {
  papers->clear();
  for (const PaperEntry& p : kPaperTable) {
    int w = 0;
    int h = 0;
    if (!PaperRasterSize(paperinf, p.keyword, "600x600dpi", &w, &h)) {
      *error = std::string("no raster size for ") + p.keyword + " in " + paperinf;
      // Papers read before the failing one are still in the list here, so a caller must not use it
      // after false; Papers() clears it.
      return false;
    }
    if (IsBorderlessPaper(p)) {
      // A borderless paper is the zero-margin variant of the bordered paper
      // of its size (the table lists the bordered one first).
      for (CatalogPaper& c : *papers) {
        if (c.pwgName == p.pwgName) c.borderlessKeyword = p.keyword;
      }
      // Skipping the entry keeps one media name from being offered twice.
      continue;
    }
    CatalogPaper c;
    c.keyword = p.keyword;
    c.widthHmm = Hmm(PaperWidthPt(p));
    c.lengthHmm = Hmm(PaperLengthPt(p));
    // The raster is centred, so each side gets half of what it leaves free: a sheet 612 points
    // wide with 4800 dots (576 points) has 18 points a side, or 635 hundredths of a millimetre.
    const double mx = (PaperWidthPt(p) - w * 72.0 / 600.0) / 2.0;
    const double my = (PaperLengthPt(p) - h * 72.0 / 600.0) / 2.0;
    // Rounded up, so the margin never reaches into the raster's edge: 10 points are 352.8 and
    // become 353. A raster as large as the sheet or larger gives 0.
    c.marginXHmm = mx > 0 ? static_cast<int>(std::ceil(mx * 2540.0 / 72.0)) : 0;
    c.marginYHmm = my > 0 ? static_cast<int>(std::ceil(my * 2540.0 / 72.0)) : 0;
    c.pwgName = p.pwgName;
    papers->push_back(c);
  }
  return true;
}

const std::vector<CatalogMediaType>& CatalogMediaTypes() {
  // Standard PWG keywords where one fits; the resin-coated Kestrin paper has
  // none and keeps a vendor keyword.
  static const std::vector<CatalogMediaType> types = {
      {"stationery", "Plain"},
      {"stationery-inkjet", "Inkjet"},
      {"com.kestrin-glossy-resin", "KestrinGlossyR"},
      {"photographic-glossy", "KestrinGlossy"},
      {"photographic", "Glossy"},
      {"transparency", "Transparencies"},
  };
  return types;
}

// The kind must suit the option: VendorRcValue takes keyword 0 or 1 for a boolean and limits an
// integer to -100 to 100.
const std::vector<VendorSetting>& VendorSettings() {
  static const std::vector<VendorSetting> settings = {
      {"kestrin-halftone", OPT_HALFTONE, VendorKind::kKeyword},
      {"kestrin-color-matching", OPT_COLOR_MATCH, VendorKind::kKeyword},
      {"kestrin-paper-thickness", OPT_PAPER_THICK, VendorKind::kKeyword},
      {"kestrin-bidirectional", OPT_BIDIR_PRINT, VendorKind::kBoolean},
      {"kestrin-mirror", OPT_MIRROR_PRINT, VendorKind::kBoolean},
      {"kestrin-reverse", OPT_REVERSE_PRINTING, VendorKind::kBoolean},
      {"kestrin-slow-drying", OPT_SLOW_DRYING, VendorKind::kBoolean},
      {"kestrin-jpeg-printing", OPT_JPEG_PRINTING, VendorKind::kKeyword},
      {"kestrin-color-adjust", OPT_COLOR_ENHANCE, VendorKind::kBoolean},
      {"kestrin-brightness", OPT_BRIGHTNESS, VendorKind::kInteger},
      {"kestrin-contrast", OPT_CONTRAST, VendorKind::kInteger},
      {"kestrin-red-balance", OPT_RED_KEY, VendorKind::kInteger},
      {"kestrin-green-balance", OPT_GREEN_KEY, VendorKind::kInteger},
      {"kestrin-blue-balance", OPT_BLUE_KEY, VendorKind::kInteger},
  };
  return settings;
}

std::vector<std::string> OptionRcKeywords(int optionId) {
  const OptionParam& p = Param(optionId);
  std::vector<std::string> out;
  for (int i = 0; i < p.count; ++i) out.emplace_back(p.keywords[i]);
  return out;
}

// Entry i is the IPP form of entry i of OptionRcKeywords; VendorRcValue finds a job's value here
// and takes the rc keyword at the same place.
std::vector<std::string> OptionIppKeywords(int optionId) {
  std::vector<std::string> out;
  for (const std::string& k : OptionRcKeywords(optionId)) out.push_back(IppKeyword(k.c_str()));
  return out;
}

int OptionDefaultIndex(int optionId) {
  const OptionParam& p = Param(optionId);
  return p.count > 0 ? p.nIndex : p.numValue;
}

const char* OptionRcKey(int optionId) { return Param(optionId).key; }
int OptionKeywordCount(int optionId) { return Param(optionId).count; }
int OptionCount() { return kOptionCount; }
