#pragma once
// The paper table: every paper the filter prints on, with everything the
// filter, its CUPS driver and PPD generator and a Printer Application need
// to know of it. The rc file's "PaperType" keywords (option table), the
// printer's paper code (settings), the envelope class (page setup and
// halftone), the size id check of the page commands and the page sizes of
// the PPDs all come from here.
#include <array>
#include <cstdint>
#include <string_view>

enum class PaperUnit : uint8_t { kMm, kIn };

struct PaperEntry {
  const char* keyword;  // "PaperType" keyword of the rc file and the paper information file
  int16_t code;         // the printer's paper code
  bool envelope;        // an envelope: its own raster layout and halftone levels on plain paper
  const char* pwgName;  // PWG self-describing media name (the paper, not its margins)
  const char* ppdName;  // PPD page size name; ".Fullbleed" for a borderless paper
  const char* text;     // the paper as a person reads it
  double width;         // across the feed, in `unit`
  double length;        // along the feed, in `unit`
  PaperUnit unit;
};

// A keyword that contains "_B" names a borderless paper; it shares its code,
// its PWG name and its size with its bordered counterpart. In the option
// table's order: a paper's position is its "PaperType" inner value.
inline constexpr std::array<PaperEntry, 26> kPaperTable{{
    {"A4", 9, false, "iso_a4_210x297mm", "A4", "A4", 210, 297, PaperUnit::kMm},
    {"KxA4_B", 9, false, "iso_a4_210x297mm", "A4.Fullbleed", "A4 (borderless)", 210, 297,
     PaperUnit::kMm},
    {"Letter", 1, false, "na_letter_8.5x11in", "Letter", "US Letter", 8.5, 11, PaperUnit::kIn},
    {"KxLetter_B", 1, false, "na_letter_8.5x11in", "Letter.Fullbleed", "US Letter (borderless)",
     8.5, 11, PaperUnit::kIn},
    {"Legal", 5, false, "na_legal_8.5x14in", "Legal", "US Legal", 8.5, 14, PaperUnit::kIn},
    {"Executive", 7, false, "na_executive_7.25x10.5in", "Executive", "Executive", 7.25, 10.5,
     PaperUnit::kIn},
    {"B5", 13, false, "jis_b5_182x257mm", "B5", "B5 (JIS)", 182, 257, PaperUnit::kMm},
    {"A5", 11, false, "iso_a5_148x210mm", "A5", "A5", 148, 210, PaperUnit::kMm},
    {"A6", 70, false, "iso_a6_105x148mm", "A6", "A6", 105, 148, PaperUnit::kMm},
    {"KxA6_B", 70, false, "iso_a6_105x148mm", "A6.Fullbleed", "A6 (borderless)", 105, 148,
     PaperUnit::kMm},
    {"PostC4x6", 265, false, "na_index-4x6_4x6in", "4x6", "Photo 4 x 6 in", 4, 6, PaperUnit::kIn},
    {"KxPostC4x6_B", 265, false, "na_index-4x6_4x6in", "4x6.Fullbleed",
     "Photo 4 x 6 in (borderless)", 4, 6, PaperUnit::kIn},
    {"IndexC5x8", 266, false, "na_index-5x8_5x8in", "5x8", "Index card 5 x 8 in", 5, 8,
     PaperUnit::kIn},
    {"KxIndexC5x8_B", 266, false, "na_index-5x8_5x8in", "5x8.Fullbleed",
     "Index card 5 x 8 in (borderless)", 5, 8, PaperUnit::kIn},
    {"PhotoL", 272, false, "oe_photo-l_3.5x5in", "3.5x5", "Photo L 3.5 x 5 in", 3.5, 5,
     PaperUnit::kIn},
    {"KxPhotoL_B", 272, false, "oe_photo-l_3.5x5in", "3.5x5.Fullbleed",
     "Photo L 3.5 x 5 in (borderless)", 3.5, 5, PaperUnit::kIn},
    {"Photo2L", 273, false, "na_5x7_5x7in", "5x7", "Photo 2L 5 x 7 in", 5, 7, PaperUnit::kIn},
    {"KxPhoto2L_B", 273, false, "na_5x7_5x7in", "5x7.Fullbleed", "Photo 2L 5 x 7 in (borderless)",
     5, 7, PaperUnit::kIn},
    {"Postcard", 43, false, "jpn_hagaki_100x148mm", "Postcard", "Postcard (Hagaki)", 100, 148,
     PaperUnit::kMm},
    {"KxHagaki_B", 43, false, "jpn_hagaki_100x148mm", "Postcard.Fullbleed",
     "Postcard (Hagaki, borderless)", 100, 148, PaperUnit::kMm},
    // Fed short edge first: wider than long.
    {"DoublePostcardRotated", 82, false, "jpn_oufuku_148x200mm", "DoublePostcardRotated",
     "Double postcard, rotated", 200, 148, PaperUnit::kMm},
    {"EnvC5", 28, true, "iso_c5_162x229mm", "EnvC5", "Envelope C5", 162, 229, PaperUnit::kMm},
    {"EnvDL", 27, true, "iso_dl_110x220mm", "EnvDL", "Envelope DL", 110, 220, PaperUnit::kMm},
    {"Env10", 20, true, "na_number-10_4.125x9.5in", "Env10", "Envelope #10", 4.125, 9.5,
     PaperUnit::kIn},
    {"EnvMonarch", 37, true, "na_monarch_3.875x7.5in", "EnvMonarch", "Envelope Monarch", 3.875,
     7.5, PaperUnit::kIn},
    {"EnvYou4", 91, true, "jpn_you4_105x235mm", "EnvYou4", "Envelope You 4", 105, 235,
     PaperUnit::kMm},
}};

// The paper of `keyword` (exact, case-sensitive), or null.
constexpr const PaperEntry* FindPaper(std::string_view keyword) {
  for (const PaperEntry& p : kPaperTable) {
    if (keyword == p.keyword) return &p;
  }
  return nullptr;
}

constexpr bool IsBorderlessPaper(const PaperEntry& p) {
  return std::string_view(p.keyword).find("_B") != std::string_view::npos;
}

// True for the printer code of an envelope paper of the table.
constexpr bool IsEnvelopePaperCode(int16_t code) {
  for (const PaperEntry& p : kPaperTable) {
    if (p.code == code && p.envelope) return true;
  }
  return false;
}

// The paper's size in points (1/72 inch).
constexpr double PaperPoints(double size, PaperUnit unit) {
  return unit == PaperUnit::kIn ? size * 72.0 : size * (72.0 / 25.4);
}
constexpr double PaperWidthPt(const PaperEntry& p) { return PaperPoints(p.width, p.unit); }
constexpr double PaperLengthPt(const PaperEntry& p) { return PaperPoints(p.length, p.unit); }
