#include "unprint/vocabulary.h"

#include <array>

namespace unprint {
namespace {

// Dots across the page per inch follow from the print mode: 150-dpi pixels
// are printed as 4 dots (3 in the plain-paper monochrome mode), 300-dpi
// pixels as 2, 600-dpi pixels as 1, and the 1200-dpi modes print 2 dots per
// 600-dpi pixel except the glossy mode ("R" 02 03), which doubles only the
// lines.
constexpr std::array<Resolution, 10> kResolutions{{
    {0x00, 0x00, "150x150 dpi", 160, 150, 1, 0x00},
    {0x11, 0x00, "150x150 dpi, monochrome on plain paper", 160, 450, 1, 0x00},
    {0x02, 0x00, "150x150 dpi", 160, 600, 1, 0x00},
    {0x02, 0x01, "300x300 dpi", 80, 600, 1, 0x01},
    {0x02, 0x02, "600x600 dpi", 40, 600, 1, 0x02},
    {0x03, 0x03, "1200x1200 dpi", 20, 1200, 1, 0x02},
    {0x04, 0x03, "1200x1200 dpi", 20, 600, 1, 0x02},
    {0x02, 0x03, "1200x1200 dpi on glossy media, 600 dots across", 20, 600, 1, 0x02},
    {0x03, 0x04, "1200x2400 dpi", 10, 1200, 2, 0x02},
    {0x03, 0x06, "1200x6000 dpi", 4, 1200, 5, 0x02},
}};

constexpr std::array<HeadFormat, 4> kHeadFormats{{
    {0x00, 0x5D, 94},
    {0x01, 0x5D, 93},
    {0x01, 0x2D, 45},
    {0x03, 0x2D, 43},
}};

struct NamedCode {
  uint8_t code;
  const char* name;
};

constexpr std::array<NamedCode, 10> kMedia{{
    {0, "plain paper"},
    {1, "inkjet paper"},
    {2, "glossy paper"},
    {3, "media 3"},
    {4, "transparency"},
    {5, "Kestrin glossy paper"},
    {6, "media 6"},
    {7, "Kestrin glossy paper R"},
    {8, "media 8"},
    {12, "media 12"},
}};

// Paper size ids of the "s" command. Ids whose printer paper code has no
// paper keyword are named by that code.
constexpr std::array<NamedCode, 25> kPapers{{
    {0, "Letter"},
    {1, "A4"},
    {2, "Legal"},
    {3, "Executive"},
    {4, "B5"},
    {5, "paper code 34"},
    {6, "EnvC5"},
    {7, "A5"},
    {8, "paper code 88"},
    {10, "EnvDL"},
    {11, "A6"},
    {12, "Env10"},
    {13, "EnvMonarch"},
    {14, "paper code 263"},
    {15, "paper code 262"},
    {16, "paper code 264"},
    {17, "Postcard"},
    {18, "paper code 30"},
    {19, "IndexC5x8"},
    {20, "PostC4x6"},
    {21, "EnvYou4"},
    {22, "paper code 73"},
    {24, "PhotoL"},
    {25, "Photo2L"},
    {26, "DoublePostcardRotated"},
}};

constexpr std::array<PrintModeByte, 4> kPrintModeBytes{{
    {0x10, 1, 5, "colour, 1 bit per dot"},
    {0x00, 1, 2, "black only, 1 bit per dot"},
    {0x31, 2, 5, "colour, 2 bits per dot"},
    {0x30, 2, 2, "black only, 2 bits per dot"},
}};

const char* FindName(const NamedCode* begin, const NamedCode* end, uint8_t code) {
  for (const NamedCode* n = begin; n != end; ++n) {
    if (n->code == code) return n->name;
  }
  return nullptr;
}

}  // namespace

const Resolution* FindResolution(uint8_t a, uint8_t b) {
  for (const Resolution& r : kResolutions) {
    if (r.a == a && r.b == b) return &r;
  }
  return nullptr;
}

const HeadFormat* FindHeadFormat(uint8_t x, uint8_t y) {
  for (const HeadFormat& h : kHeadFormats) {
    if (h.x == x && h.y == y) return &h;
  }
  return nullptr;
}

const char* MediaName(uint8_t code) {
  return FindName(kMedia.data(), kMedia.data() + kMedia.size(), code);
}

const char* PaperName(uint8_t id) {
  return FindName(kPapers.data(), kPapers.data() + kPapers.size(), id);
}

bool IsHoldPaper(uint8_t id) { return id == 0 || id == 1; }

const PrintModeByte* FindPrintModeByte(uint8_t value) {
  for (const PrintModeByte& p : kPrintModeBytes) {
    if (p.value == value) return &p;
  }
  return nullptr;
}

Ink SlotInk(uint32_t slotInRow, uint32_t slotsPerRow) {
  if (slotsPerRow == 2) return slotInRow == 1 ? kBlack : kInkBlank;
  switch (slotInRow) {
    case 0: return kCyan;
    case 1: return kMagenta;
    case 2: return kYellow;
    case 4: return kBlack;
    default: return kInkBlank;
  }
}

const char* InkName(int ink) {
  static constexpr const char* kNames[kInkCount] = {"cyan", "magenta", "yellow", "black"};
  return ink >= 0 && ink < kInkCount ? kNames[ink] : "blank";
}

}  // namespace unprint
