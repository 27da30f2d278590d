#include "halftone/halftone_setup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/job_state.h"
#include "halftone/converters.h"
#include "halftone/halftone_context.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "page/page_context.h"
#include "page/print_mode.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

// Level sets of the diffusion modes: upper, middle and lower threshold;
// large, medium and small dot value; zero threshold; zero drain.
constexpr LevelSet kS1{0, 0, 0, 1023, 1023, 1023, 0, 388};
constexpr LevelSet kS2{506, 306, 0, 1023, 506, 447, 0, 388};
constexpr LevelSet kS3{300, 100, 0, 1536, 792, 731, 0, 388};
constexpr LevelSet kS4{400, 130, 0, 1023, 411, 362, 0, 325};
constexpr LevelSet kS5{300, 100, 0, 1536, 780, 400, 0, 388};
constexpr LevelSet kS6{600, 200, 0, 1536, 780, 400, 0, 388};

// Every dither row uses DitherLines with 1-bit dots.
constexpr DitherMode kDitherModeTable[] = {{0x107}, {0x106}, {0x205}, {0x300}};

// The converters and kernels of the diffusion rows.
constexpr DiffusionLines kOneBit{DiffuseLines, Diffuse1Forward, Diffuse1Backward, 1, 1, false};
constexpr DiffusionLines kTwoBit{DiffuseLines, Diffuse2Forward, Diffuse2Backward, 1, 2, false};
constexpr DiffusionLines kDoubled{DiffuseLinesDoubled, Diffuse2Forward, Diffuse2Backward, 2, 2,
                                  false};
constexpr DiffusionLines kDoubledWide{DiffuseLinesDoubled, Diffuse2WideForward,
                                      Diffuse2WideBackward, 2, 2, true};

constexpr DiffusionMode kDiffusionModeTable[] = {
    {0x107, &kOneBit, &kS1},
    {0x106, &kOneBit, &kS1},
    {0x205, &kOneBit, &kS1},
    {0x300, &kOneBit, &kS1},
    {0x117, &kOneBit, &kS1},
    {0x116, &kOneBit, &kS1},
    {0x215, &kOneBit, &kS1},
    {0x310, &kOneBit, &kS1},
    {0x2205, &kTwoBit, &kS2},
    {0x2300, &kTwoBit, &kS2},
    {0x2215, &kTwoBit, &kS2},
    {0x2310, &kTwoBit, &kS2},
    {0x2508, &kDoubled, &kS3},
    {0x2500, &kDoubledWide, &kS3},
    {0x2600, &kDoubledWide, &kS3},
    {0x2700, &kDoubledWide, &kS3},
    {0x2518, &kDoubled, &kS3},
    {0x2510, &kDoubledWide, &kS3},
    {0x2548, &kDoubled, &kS4},
    {0x2540, &kDoubledWide, &kS5},
    {0x2640, &kDoubledWide, &kS6},
    {0x2740, &kDoubledWide, &kS6},
};

constexpr bool DiffusionKeysAreUnique() {
  for (const DiffusionMode& a : kDiffusionModeTable) {
    int n = 0;
    for (const DiffusionMode& b : kDiffusionModeTable) n += a.key == b.key ? 1 : 0;
    if (n != 1) return false;
  }
  return true;
}
static_assert(DiffusionKeysAreUnique(), "one diffusion row per key");

// The parts of the print mode a key holds: the resolution class and the low
// variant nibble, and for diffusion the two-bit bit.
constexpr uint32_t kDitherKeyMask = MODE_CLASS_MASK | 0x000F;
constexpr uint32_t kDiffusionKeyMask = kDitherKeyMask | MODE_TWO_BITS;

// The media bits a diffusion key can carry: 0x40 for inkjet and glossy
// media, 0x10 for envelopes on plain paper.
constexpr uint32_t kMediaKeyBits = 0x50;

// The mode tables are keyed by print mode: every dither row is a composed
// base mode, and every diffusion row a mode of the print mode table with
// the two-bit bit and the media bits (0x10 envelopes, 0x40 inkjet and
// glossy media) it may carry.
constexpr bool ModeRowsKeyOnPrintModes() {
  for (const DitherMode& m : kDitherModeTable) {
    if (!IsComposedBaseMode(static_cast<PrintModeCode>(m.key))) return false;
  }
  for (const DiffusionMode& m : kDiffusionModeTable) {
    const auto base = static_cast<PrintModeCode>(m.key & MODE_BASE_MASK & ~kMediaKeyBits);
    if (PrintModeFactsOf(base).base != base) return false;
  }
  return true;
}
static_assert(ModeRowsKeyOnPrintModes(), "a mode row whose key is no print mode");

// A table row for a key, or -1.
constexpr int DiffusionRowIndex(uint32_t key) {
  const int n = static_cast<int>(sizeof kDiffusionModeTable / sizeof kDiffusionModeTable[0]);
  for (int i = 0; i < n; ++i) {
    if (kDiffusionModeTable[i].key == key) return i;
  }
  return -1;
}

// Some pages give a key the table does not hold: inkjet and glossy media
// at 150, 300 and 600 dpi (0x147, 0x245, 0x2245, 0x340, 0x2340 ...) and
// envelopes on plain paper at 1200x2400 and 1200x6000 dpi (0x2610,
// 0x2710). Such a page prints with the row of its print mode on plain paper
// (the key without its media bits): the same dot geometry, dots per pixel
// and kernels as the mode itself, so its lines fit the planes and the
// seeded error rows exactly, and the plain-paper levels of its resolution.
constexpr int ResolveDiffusionRow(uint32_t key) {
  const int exact = DiffusionRowIndex(key);
  return exact >= 0 ? exact : DiffusionRowIndex(key & ~kMediaKeyBits);
}

// Every print mode the filter composes (base modes, monochrome bits, the
// two-bit bit as DecidePageHalftone leaves it for diffusion) with every media
// addition resolves to a row whose converter and kernels suit the mode's dot
// geometry: the doubled converter where a row gives two lines, the wide
// kernels on wide planes, the 2-bit kernels on 2-bit dots.
constexpr bool EveryDiffusionKeyResolves() {
  constexpr uint32_t kMediaAdds[] = {0x00, 0x10, 0x40};
  for (PrintModeCode base : kComposedBaseModes) {
    for (PrintModeCode ink : kComposedInkBits) {
      const PrintModeCode mode = base | ink | (ModeClass(base) != MODE_CLASS_150 ? MODE_TWO_BITS : 0);
      const PrintModeFacts& facts = PrintModeFactsOf(mode);
      for (uint32_t add : kMediaAdds) {
        const int row = ResolveDiffusionRow((mode & kDiffusionKeyMask) + add);
        if (row < 0) return false;
        const DiffusionLines& lines = *kDiffusionModeTable[row].lines;
        if (lines.linesPerRow != facts.linesPerRow || lines.widePlanes != facts.widePlanes ||
            (lines.bitsPerDot == 2) != IsTwoBitMode(mode)) {
          return false;
        }
      }
    }
  }
  return true;
}
static_assert(EveryDiffusionKeyResolves());

// Positions of the 252 entries of the seed tables.
constexpr int kSeedPeaks[4][4] = {
    {11, 79, 139, 207},   // cyan
    {27, 95, 155, 223},   // magenta
    {43, 111, 171, 239},  // yellow
    {63, 123, 191, 251},  // black
};

constexpr std::array<std::array<int16_t, 256>, 4> BuildSeedTables() {
  std::array<std::array<int16_t, 256>, 4> t{};
  for (int ink = 0; ink < 4; ++ink) {
    t[ink].fill(-4);
    for (int p : kSeedPeaks[ink]) t[ink][p] = 252;
  }
  return t;
}

constexpr bool SeedTablesSumToZero(const std::array<std::array<int16_t, 256>, 4>& t) {
  for (const auto& table : t) {
    int sum = 0;
    for (int16_t v : table) sum += v;
    if (sum != 0) return false;
  }
  return true;
}

constexpr std::array<std::array<int16_t, 256>, 4> kSeedTables = BuildSeedTables();
static_assert(SeedTablesSumToZero(kSeedTables));

// The printer's envelope paper codes, for the diffusion key: on plain paper
// they select the envelope levels (media bits 0x10). The list is wider than
// the envelope papers of page setup (IsEnvelopePaper there), which decide the
// raster layout and JPEG: the envelope papers of the paper table and the
// codes 30, 34 and 73, which no paper keyword of this filter gives but which
// are envelopes to the printer.
bool IsDiffusionEnvelopeCode(int16_t paperSize) {
  if (IsEnvelopePaperCode(paperSize)) return true;
  return paperSize == 30 || paperSize == 34 || paperSize == 73;
}

// The dot geometry of the page's print mode: plane stride, dots per pixel
// and (by the two-bit bit) dots per byte and bits per dot.
void InstallGeometry(const PageSetup* page, HalftoneContext* ht) {
  ht->planeStride = PlaneStrideOf(page->printMode);
  ht->dotRepeat = PrintModeFactsOf(page->printMode).dotsPerPixel;
  const bool twoBits = IsTwoBitMode(page->printMode);
  ht->bitsPerDot = twoBits ? 2 : 1;
  ht->dotsPerByte = twoBits ? 4 : 8;
}

}  // namespace

void InstallChannelLevels(ChannelState* ch, const LevelSet& s) {
  ch->upper = s.upper;
  ch->middle = s.middle;
  ch->lower = s.lower;
  ch->large = s.large;
  ch->medium = s.medium;
  ch->small = s.small;
  ch->zeroThreshold = s.zeroThreshold;
  ch->zeroDrain = s.zeroDrain;
}

void InstallLevels(HalftoneState* state, const LevelSet& s) {
  for (ChannelState& ch : state->channels) InstallChannelLevels(&ch, s);
}

const std::array<std::array<int16_t, 256>, 4> ErrorSeedTables = kSeedTables;

uint32_t DitherKey(const PageSetup* page) { return page->printMode & kDitherKeyMask; }

uint32_t DiffusionKey(const PageSetup* page) {
  uint32_t key = page->printMode & kDiffusionKeyMask;
  const int16_t media = page->mediaType;
  if (media == 1 || media == 3 || media == 9 || media == 11) {
    key += 0x40;
  } else if ((media == 0 || media == 12) && IsDiffusionEnvelopeCode(page->paperSize)) {
    key += 0x10;
  }
  return key;
}

const DitherMode* FindDitherMode(uint32_t key) {
  for (const DitherMode& m : kDitherModeTable) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

const DiffusionMode* FindDiffusionMode(uint32_t key) {
  const int row = ResolveDiffusionRow(key);
  return row >= 0 ? &kDiffusionModeTable[row] : nullptr;
}

void FreeHalftoneWork(HalftoneContext* ht) {
  std::free(ht->colourLineWork);
  ht->colourLineWork = nullptr;
  std::free(ht->halftoneWorkAhead);
  ht->halftoneWorkAhead = nullptr;
  ht->colourLineWorkEntries = 0;
  std::free(ht->rowInks);
  ht->rowInks = nullptr;
}

void ClearDotLines(HalftoneContext* ht) { std::memset(ht->halftoneWork, 0, kHalftoneWorkBytes); }

void SeedErrorRows(HalftoneContext* ht, uint32_t dotsPerLine) {
  // Three interleaved rows for the dots and the two positions before and
  // one after them (positions 0 to dotsPerLine + 3), within the lines the
  // job allocated.
  const uint32_t entries = std::min(3 * (dotsPerLine + 4), ht->errorLineEntries);
  for (int ink = 0; ink < 4; ++ink) {
    int16_t* line = ht->errorLine[ink];
    const std::array<int16_t, 256>& seed = ErrorSeedTables[ink];
    for (uint32_t i = 0; i < entries; ++i) line[i] = seed[i % 256];
  }
  HalftoneState* state = ht->halftoneState;
  state->rowPhase = 0;
  state->thresholdIndex = 0;
  ht->lineCounter = 0;
}

void SelectHalftoneMode(const PageSetup* page, HalftoneContext* ht) {
  HalftoneState* state = ht->halftoneState;
  if (page->halftoneSelector == HALFTONE_DITHER) {
    const DitherMode* m = FindDitherMode(DitherKey(page));
    ht->lineConverter = m != nullptr ? DitherLines : nullptr;
    if (m != nullptr) InstallGeometry(page, ht);
  } else {
    const DiffusionMode* m = FindDiffusionMode(DiffusionKey(page));
    ht->lineConverter = m != nullptr ? m->lines->converter : nullptr;
    if (m != nullptr) {
      InstallGeometry(page, ht);
      ht->forwardKernel = m->lines->forwardKernel;
      ht->backwardKernel = m->lines->backwardKernel;
      InstallLevels(state, *m->levels);
    }
  }
  state->noise = NoiseTable;
  state->blackOnly = IsBlackOnlyJob(page) ? 1 : 0;
}

void StartPageHalftone(const PageSetup* page, HalftoneContext* ht, const BandBuffer* band) {
  // Once the page has a dot it keeps its mode, kernels and error rows.
  if (ht->pageInk != 0) return;
  SelectHalftoneMode(page, ht);
  const uint32_t dotsPerLine =
      static_cast<uint32_t>(band->width) * PrintModeFactsOf(page->printMode).dotsPerPixel;
  if (page->halftoneSelector == HALFTONE_DIFFUSION) SeedErrorRows(ht, dotsPerLine);
}

void StartPageInk(HalftoneContext* ht) { ht->pageInk = 0; }

void RecordChunkInk(const PageSetup* page, HalftoneContext* ht, uint32_t ink, uint8_t* dotLines) {
  if (ink == 0) return;
  ht->pageInk = static_cast<uint16_t>(ht->pageInk | (ink & 0xFFFF));
  // Dither writes only its dots: the lines are cleared for the next chunk.
  if (page->halftoneSelector == HALFTONE_DITHER) std::memset(dotLines, 0, kHalftoneWorkBytes);
}
