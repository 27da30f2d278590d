#pragma once
// The papers of the Kestrin printers: the PaperType keyword of each, the
// size of the sheet and its standard PPD name. The PPD generator and the
// Printer Application both read this table, so the PPDs and the IPP media
// list name the same papers.

namespace kxpaper {
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double Mm(double mm) { return mm * kPointsPerMm; }
constexpr double In(double in) { return in * 72.0; }
}  // namespace kxpaper

struct PaperSize {
  const char* keyword;  // PaperType keyword of the rc file and the paper file
  const char* ppdName;  // PPD page size name (".Fullbleed" for a borderless paper)
  const char* text;     // what a person sees
  double widthPt;
  double lengthPt;
};

// Paper sizes, with the standard PPD names of the sizes.
inline constexpr PaperSize kPaperSizes[] = {
    {"Letter", "Letter", "US Letter", kxpaper::In(8.5), kxpaper::In(11)},
    {"KxLetter_B", "Letter.Fullbleed", "US Letter (borderless)", kxpaper::In(8.5), kxpaper::In(11)},
    {"A4", "A4", "A4", kxpaper::Mm(210), kxpaper::Mm(297)},
    {"KxA4_B", "A4.Fullbleed", "A4 (borderless)", kxpaper::Mm(210), kxpaper::Mm(297)},
    {"Legal", "Legal", "US Legal", kxpaper::In(8.5), kxpaper::In(14)},
    {"Executive", "Executive", "Executive", kxpaper::In(7.25), kxpaper::In(10.5)},
    {"B5", "B5", "B5 (JIS)", kxpaper::Mm(182), kxpaper::Mm(257)},
    {"A5", "A5", "A5", kxpaper::Mm(148), kxpaper::Mm(210)},
    {"A6", "A6", "A6", kxpaper::Mm(105), kxpaper::Mm(148)},
    {"KxA6_B", "A6.Fullbleed", "A6 (borderless)", kxpaper::Mm(105), kxpaper::Mm(148)},
    {"PostC4x6", "4x6", "Photo 4 x 6 in", kxpaper::In(4), kxpaper::In(6)},
    {"KxPostC4x6_B", "4x6.Fullbleed", "Photo 4 x 6 in (borderless)", kxpaper::In(4), kxpaper::In(6)},
    {"IndexC5x8", "5x8", "Index card 5 x 8 in", kxpaper::In(5), kxpaper::In(8)},
    {"KxIndexC5x8_B", "5x8.Fullbleed", "Index card 5 x 8 in (borderless)", kxpaper::In(5),
     kxpaper::In(8)},
    {"PhotoL", "3.5x5", "Photo L 3.5 x 5 in", kxpaper::In(3.5), kxpaper::In(5)},
    {"KxPhotoL_B", "3.5x5.Fullbleed", "Photo L 3.5 x 5 in (borderless)", kxpaper::In(3.5),
     kxpaper::In(5)},
    {"Photo2L", "5x7", "Photo 2L 5 x 7 in", kxpaper::In(5), kxpaper::In(7)},
    {"KxPhoto2L_B", "5x7.Fullbleed", "Photo 2L 5 x 7 in (borderless)", kxpaper::In(5),
     kxpaper::In(7)},
    {"Postcard", "Postcard", "Postcard (Hagaki)", kxpaper::Mm(100), kxpaper::Mm(148)},
    {"KxHagaki_B", "Postcard.Fullbleed", "Postcard (Hagaki, borderless)", kxpaper::Mm(100),
     kxpaper::Mm(148)},
    {"DoublePostcardRotated", "DoublePostcardRotated", "Double postcard, rotated",
     kxpaper::Mm(200), kxpaper::Mm(148)},
    {"EnvC5", "EnvC5", "Envelope C5", kxpaper::Mm(162), kxpaper::Mm(229)},
    {"EnvDL", "EnvDL", "Envelope DL", kxpaper::Mm(110), kxpaper::Mm(220)},
    {"Env10", "Env10", "Envelope #10", kxpaper::In(4.125), kxpaper::In(9.5)},
    {"EnvMonarch", "EnvMonarch", "Envelope Monarch", kxpaper::In(3.875), kxpaper::In(7.5)},
    {"EnvYou4", "EnvYou4", "Envelope You 4", kxpaper::Mm(105), kxpaper::Mm(235)},
};
