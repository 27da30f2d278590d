#pragma once
// The option table: every option of the rc file with its keywords, their
// inner values, its default and the texts a person reads, and how the
// option appears in the PPD of the CUPS driver. The rc reader's working
// table (option_table.cpp), the PPD options that tools/ppdgen writes into
// cups/kestrin-generated.defs and the CUPS filter's mapping of the marked
// PPD choices back to rc values (cups/job_settings.cpp) all come from here,
// so none of them can disagree with another. A Printer Application reads
// the same table.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/paper_table.h"

// One keyword of an enumerated option.
struct OptionChoice {
  const char* keyword;    // the rc value
  int16_t innerValue;     // what the filter reads of it
  const char* ppdChoice;  // the PPD choice name
  const char* text;       // the choice as a person reads it
  const char* code;       // the PPD choice's PostScript code ("" for none)
};

// How an option reaches the PPD and comes back from it.
enum class PpdUse : uint8_t {
  kOption,  // a PPD option of its own, generated from this table
  kApart,   // "PaperType" (the page size), "Copies" (the job's copy count)
  kNone,    // not offered: the filter always gets the default
};

struct OptionFacts {
  OptionId id;
  const char* key;                       // the rc key
  std::span<const OptionChoice> choices;  // empty for a numeric option
  const char* defaultKeyword;            // enumerated: the rc file's default
  int16_t defaultValue;                  // numeric: the rc file's default
  PpdUse ppdUse;
  const char* ppdOption;  // PPD option keyword
  const char* text;       // the option as a person reads it
  const char* group;      // PPD group, "Name/Text"
  int16_t order;          // PPD order dependency
  // The choice a print dialog starts with, where it is not the rc file's
  // default: a colour printer's dialog starts in colour, while an rc file
  // without "ColorOrMono" prints black only. Null: the rc default.
  const char* ppdDefault;
  int16_t minimum, maximum, step;  // numeric: the PPD's choices
};

namespace option_table_detail {

inline constexpr const char* kOff = "Off";

inline constexpr OptionChoice kMedia[] = {
    {"Plain", 0, "Plain", "Plain Paper", "<</MediaType(Plain)>>setpagedevice"},
    {"Inkjet", 1, "Inkjet", "Inkjet Paper", "<</MediaType(Inkjet)>>setpagedevice"},
    {"KestrinGlossyR", 8, "KestrinGlossyR", "Kestrin Glossy Photo Paper (Resin)",
     "<</MediaType(KestrinGlossyR)>>setpagedevice"},
    {"KestrinGlossy", 5, "KestrinGlossy", "Kestrin Glossy Photo Paper",
     "<</MediaType(KestrinGlossy)>>setpagedevice"},
    {"Glossy", 2, "Glossy", "Other Glossy Paper", "<</MediaType(Glossy)>>setpagedevice"},
    {"Transparencies", 3, "Transparencies", "Transparency Film",
     "<</MediaType(Transparencies)>>setpagedevice"},
};
// The 1200-dpi modes print from a 600-dpi page image.
inline constexpr OptionChoice kResolution[] = {
    {"150x150dpi", 0, "150x150dpi", "Draft (150 dpi)",
     "<</HWResolution[150 150]/cupsBitsPerColor 8>>setpagedevice"},
    {"300x300dpi", 1, "300x300dpi", "Fast (300 dpi)",
     "<</HWResolution[300 300]/cupsBitsPerColor 8>>setpagedevice"},
    {"600x600dpi", 2, "600x600dpi", "Normal (600 dpi)",
     "<</HWResolution[600 600]/cupsBitsPerColor 8>>setpagedevice"},
    {"1200x1200dpi", 3, "1200x1200dpi", "High (1200 dpi)",
     "<</HWResolution[600 600]/cupsBitsPerColor 8>>setpagedevice"},
    {"1200x2400dpi", 4, "1200x2400dpi", "Fine (1200 x 2400 dpi)",
     "<</HWResolution[600 600]/cupsBitsPerColor 8>>setpagedevice"},
    {"1200x6000dpi", 5, "1200x6000dpi", "Finest (1200 x 6000 dpi)",
     "<</HWResolution[600 600]/cupsBitsPerColor 8>>setpagedevice"},
};
inline constexpr OptionChoice kBidirectional[] = {
    {"OFF", 0, "False", "Off (more precise)", ""},
    {"ON", 1, "True", "On (faster)", ""},
};
inline constexpr OptionChoice kOffOn[] = {
    {"OFF", 0, "False", kOff, ""},
    {"ON", 1, "True", "On", ""},
};
inline constexpr OptionChoice kFalseTrue[] = {
    {"False", 0, "False", kOff, ""},
    {"True", 1, "True", "On", ""},
};
inline constexpr OptionChoice kCollate[] = {
    {"OFF", 0, "False", kOff, "<</Collate false>>setpagedevice"},
    {"ON", 1, "True", "On", "<</Collate true>>setpagedevice"},
};
inline constexpr OptionChoice kThickness[] = {
    {"Regular", 0, "Regular", "Regular", ""},
    {"Thick", 1, "Thick", "Thick (cards, envelopes)", ""},
};
// Mono is black ink only.
inline constexpr OptionChoice kColorOrMono[] = {
    {"Color", 0, "RGB", "Color",
     "<</cupsColorSpace 1/cupsColorOrder 0/cupsBitsPerColor 8/cupsCompression 0>>setpagedevice"},
    {"Mono", 1, "Gray", "Grayscale (black ink only)",
     "<</cupsColorSpace 0/cupsColorOrder 0/cupsBitsPerColor 8/cupsCompression 0>>setpagedevice"},
};
inline constexpr OptionChoice kDocument[] = {
    {"Photo", 0, "Photo", "Photo", ""},
    {"Graphics", 1, "Graphics", "Graphics", ""},
    {"Custom", 2, "Custom", "Custom", ""},
};
inline constexpr OptionChoice kColorMatch[] = {
    {"Natural", 0, "Natural", "Natural", ""},
    {"Vivid", 1, "Vivid", "Vivid", ""},
    {"None", 2, "None", "None (no color matching)", ""},
};
inline constexpr OptionChoice kJpeg[] = {
    {"Recommended", 0, "Recommended", "Where Recommended (glossy media, 1200 dpi)", ""},
    {"QualityPrior", 1, "QualityPrior", "Never (best quality)", ""},
    {"SpeedPrior", 2, "SpeedPrior", "Whenever Possible (fastest)", ""},
};
inline constexpr OptionChoice kHalftone[] = {
    {"Diffusion", 0, "Diffusion", "Error Diffusion (smooth)", ""},
    {"Dither", 1, "Dither", "Ordered Dither (fast)", ""},
};
inline constexpr OptionChoice kLanguage[] = {
    {"us", 0, "us", "us", ""},
    {"canada", 1, "canada", "canada", ""},
    {"other", 2, "other", "other", ""},
};

// The papers of the paper table; a paper's position is its inner value.
constexpr std::array<OptionChoice, kPaperTable.size()> PaperChoices() {
  std::array<OptionChoice, kPaperTable.size()> choices{};
  for (size_t i = 0; i < kPaperTable.size(); ++i) {
    const PaperEntry& p = kPaperTable[i];
    choices[i] = {p.keyword, static_cast<int16_t>(i), p.ppdName, p.text, ""};
  }
  return choices;
}
inline constexpr std::array<OptionChoice, kPaperTable.size()> kPaper = PaperChoices();

constexpr OptionFacts Enum(OptionId id, const char* key, std::span<const OptionChoice> choices,
                           const char* defaultKeyword, PpdUse use, const char* ppdOption,
                           const char* text, const char* group, int16_t order,
                           const char* ppdDefault = nullptr) {
  return {id,   key,  choices, defaultKeyword, 0, use, ppdOption, text, group, order, ppdDefault,
          0,    0,    0};
}

// A colour adjustment: -100 to +100 in steps of 10 in the PPD.
constexpr OptionFacts Adjustment(OptionId id, const char* key, const char* ppdOption,
                                 const char* text) {
  return {id, key, {}, nullptr, 0, PpdUse::kOption, ppdOption, text,
          "Adjustments/Color Adjustments", 60, nullptr, -100, 100, 10};
}

inline constexpr const char* kGeneral = "General/General";
inline constexpr const char* kQuality = "Quality/Print Quality";
inline constexpr const char* kLayout = "Layout/Page Layout";

}  // namespace option_table_detail

// In option id order (OptionId).
inline constexpr std::array<OptionFacts, kOptionCount> kOptionTable = [] {
  using namespace option_table_detail;
  return std::array<OptionFacts, kOptionCount>{{
      Enum(OPT_MEDIA, "Media", kMedia, "Plain", PpdUse::kOption, "MediaType", "Media Type",
           kGeneral, 10),
      Enum(OPT_RESOLUTION, "RResolution", kResolution, "600x600dpi", PpdUse::kOption,
           "Resolution", "Resolution", kGeneral, 20),
      Enum(OPT_BIDIR_PRINT, "BiDirPrint", kBidirectional, "ON", PpdUse::kOption,
           "KxBidirectional", "Bidirectional Printing", kQuality, 30),
      Enum(OPT_REVERSE_PRINTING, "ReversePrinting", kOffOn, "OFF", PpdUse::kOption, "KxReverse",
           "Rotate Page by 180 Degrees", kLayout, 40),
      Enum(OPT_MIRROR_PRINT, "MirrorPrint", kFalseTrue, "False", PpdUse::kOption, "KxMirror",
           "Mirror Image", kLayout, 40),
      Enum(OPT_PAPER_TYPE, "PaperType", kPaper, "Letter", PpdUse::kApart, "PageSize",
           "Media Size", kGeneral, 10),
      Enum(OPT_PAPER_THICK, "PaperThick", kThickness, "Regular", PpdUse::kOption,
           "KxPaperThickness", "Paper Thickness", kGeneral, 30),
      OptionFacts{OPT_COPIES, "Copies", {}, nullptr, 1, PpdUse::kApart, "", "Copies", kGeneral,
                  0, nullptr, 1, 1, 1},
      Enum(OPT_COLOR_OR_MONO, "ColorOrMono", kColorOrMono, "Mono", PpdUse::kOption, "ColorModel",
           "Color Mode", kGeneral, 10, "Color"),
      Enum(OPT_COLLATE, "Collate", kCollate, "OFF", PpdUse::kOption, "Collate", "Collate Copies",
           kGeneral, 10),
      Enum(OPT_DOCUMENT, "Document", kDocument, "Photo", PpdUse::kNone, "", "Document", kGeneral,
           0),
      Enum(OPT_COLOR_MATCH, "ColorMatch", kColorMatch, "Natural", PpdUse::kOption,
           "KxColorMatch", "Color Matching", kQuality, 30),
      Enum(OPT_JPEG_PRINTING, "JpegPrinting", kJpeg, "Recommended", PpdUse::kOption,
           "KxJpegPrinting", "Send Pages as JPEG", kQuality, 30),
      Enum(OPT_HALFTONE, "HalfTone", kHalftone, "Diffusion", PpdUse::kOption, "KxHalftone",
           "Halftoning", kQuality, 30),
      Enum(OPT_COLOR_ENHANCE, "ColorEnhance", kOffOn, "OFF", PpdUse::kOption, "KxColorEnhance",
           "Apply Color Adjustments", "Adjustments/Color Adjustments", 50),
      Enum(OPT_SLOW_DRYING, "SlowDrying", kOffOn, "OFF", PpdUse::kOption, "KxSlowDrying",
           "Slow Drying", kQuality, 30),
      Adjustment(OPT_BRIGHTNESS, "Brightness", "KxBrightness", "Brightness"),
      Adjustment(OPT_CONTRAST, "Contrast", "KxContrast", "Contrast"),
      Adjustment(OPT_RED_KEY, "RedKey", "KxRedKey", "Red Balance"),
      Adjustment(OPT_GREEN_KEY, "GreenKey", "KxGreenKey", "Green Balance"),
      Adjustment(OPT_BLUE_KEY, "BlueKey", "KxBlueKey", "Blue Balance"),
      Enum(OPT_LANGUAGE, "Language", kLanguage, "us", PpdUse::kNone, "", "Language", kGeneral, 0),
  }};
}();

// The table's entries are in option id order.
constexpr bool OptionTableInIdOrder() {
  for (size_t i = 0; i < kOptionTable.size(); ++i) {
    if (kOptionTable[i].id != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(OptionTableInIdOrder(), "the option table is not in option id order");

// The facts of the option with rc key `key`, or null.
constexpr const OptionFacts* FindOption(std::string_view key) {
  for (const OptionFacts& o : kOptionTable) {
    if (key == o.key) return &o;
  }
  return nullptr;
}

// The choice of `option` with rc keyword `keyword`, or null.
constexpr const OptionChoice* FindChoice(const OptionFacts& option, std::string_view keyword) {
  for (const OptionChoice& c : option.choices) {
    if (keyword == c.keyword) return &c;
  }
  return nullptr;
}

// The IPP print-quality presets (cupsPrintQuality in the PPD): the
// resolution each of draft and high prints at. Normal keeps the resolution
// chosen.
struct QualityPreset {
  const char* ppdChoice;   // "Draft", "High"
  const char* text;
  const char* resolution;  // "RResolution" keyword
};
inline constexpr QualityPreset kQualityPresets[] = {
    {"Draft", "Draft (150 dpi)", "150x150dpi"},
    {"High", "High (1200 dpi)", "1200x1200dpi"},
};
