#include "command/raster_format.h"

#include "command/line_distribution.h"
#include "page/page_context.h"
#include "page/print_mode.h"

// The raster format table is generated at compile time from the geometry
// of each format (the rows below) and the rules that place a line's planes
// in the passes; nothing of the slot maps is typed in by hand. The quoted
// entries further down are checked against the generated maps.

namespace {

// How the slot maps of a format are made.
enum class MapRule : uint8_t {
  kNone,         // single pass: no map, lines go to buffer 0 in order
  kCongruence,   // one map; every plane sits where the line's paper position falls
  kStaggerHead,  // map 0 collects almost a head height, maps 1.. one line each
  kTwoMap,       // two maps that walk the buffers in steps of P/2 - 1
};

// One row of the table as the head geometry describes it. Every row gives
// two records (black-only key 0, then 0x1000).
struct FormatRow {
  uint16_t modeBits;
  uint16_t resolutionClass;
  uint8_t layout;
  bool singlePass;
  uint16_t nozzles;
  uint16_t feedUnit;
  uint16_t passCount;
  uint16_t firstPassLines;  // lines of pass 0
  uint16_t otherPassLines;  // lines of every later pass
  MapRule rule;
  uint8_t a0[2], b0[2];     // starting buffers of the two maps (kTwoMap)
  uint8_t pArg1, pArg2;
};

constexpr FormatRow kRows[] = {
    // bits  class  lay  single nozzles feed  P   pass0 others rule                 a0      b0      P args
    {0x00, 0x100, 0, true, 94, 160, 1, 94, 94, MapRule::kNone, {0, 0}, {0, 0}, 0x00, 0x5D},
    {0x00, 0x200, 0, false, 93, 80, 2, 93, 93, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x5D},
    {0x00, 0x300, 0, false, 93, 40, 4, 93, 93, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x5D},
    {0x00, 0x500, 0, false, 93, 20, 8, 93, 93, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x5D},
    {0x00, 0x600, 0, false, 93, 10, 16, 93, 93, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x5D},
    {0x00, 0x700, 0, false, 93, 4, 40, 93, 93, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x5D},
    {0x00, 0x200, 1, false, 45, 80, 2, 45, 45, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x2D},
    {0x00, 0x300, 1, false, 45, 40, 4, 45, 45, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x2D},
    {0x00, 0x500, 1, false, 45, 20, 8, 45, 45, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x2D},
    {0x00, 0x600, 1, false, 45, 10, 16, 45, 45, MapRule::kCongruence, {0, 0}, {0, 0}, 0x01, 0x2D},
    {0x00, 0x700, 1, false, 43, 4, 40, 43, 43, MapRule::kCongruence, {0, 0}, {0, 0}, 0x03, 0x2D},
    {0x00, 0x100, 16, true, 94, 160, 1, 94, 94, MapRule::kNone, {0, 0}, {0, 0}, 0x00, 0x5D},
    {0x00, 0x200, 16, false, 94, 80, 2, 187, 1, MapRule::kStaggerHead, {0, 0}, {0, 0}, 0x00, 0x5D},
    {0x00, 0x300, 16, false, 94, 40, 4, 373, 1, MapRule::kStaggerHead, {0, 0}, {0, 0}, 0x00, 0x5D},
    {0x00, 0x500, 16, false, 94, 20, 8, 745, 1, MapRule::kStaggerHead, {0, 0}, {0, 0}, 0x00, 0x5D},
    {0x10, 0x300, 4, false, 94, 40, 8, 47, 47, MapRule::kTwoMap, {1, 6}, {3, 0}, 0x00, 0x5D},
    {0x10, 0x500, 4, false, 94, 20, 16, 47, 47, MapRule::kTwoMap, {3, 12}, {7, 0}, 0x00, 0x5D},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kRowCount * 2 == kRasterFormatCount);

constexpr int PassLines(const FormatRow& row, int pass) {
  return pass == 0 ? row.firstPassLines : row.otherPassLines;
}

constexpr int MapCount(const FormatRow& row) {
  switch (row.rule) {
    case MapRule::kNone: return 0;
    case MapRule::kCongruence: return 1;
    case MapRule::kStaggerHead: return row.passCount;
    case MapRule::kTwoMap: return 2;
  }
  return 0;
}

// Mathematical modulo (never negative).
constexpr int Mod(int x, int m) { return ((x % m) + m) % m; }

struct GeneratedEntry {
  SlotEntry entry;
  bool valid;
};

// Nozzle row of a plane in buffer `buffer`: the row whose paper position
// (buffer × F + row × R raster lines, modulo one cycle Q) equals `target`.
// Returns -1 when the position does not fall on a nozzle row of the pass.
constexpr int RowAt(const FormatRow& row, int buffer, int target) {
  const int rowLines = 160 / row.feedUnit;  // raster lines per nozzle row
  const int cycle = row.passCount * row.otherPassLines;
  const int d = Mod(target - buffer * row.otherPassLines, cycle);
  if (d % rowLines != 0 || d / rowLines >= row.nozzles) return -1;
  return d / rowLines;
}

// Entry `line` of slot map `map` of a row.
constexpr GeneratedEntry MakeEntry(const FormatRow& row, int map, int line) {
  const int p = row.passCount;
  const int rowLines = 160 / row.feedUnit;
  GeneratedEntry out{{0, 0, 0, 0}, false};
  switch (row.rule) {
    case MapRule::kNone:
      return out;
    case MapRule::kCongruence: {
      // Colour planes sit at the paper position L + 1 - R/2, black at
      // L + 1 - R (the black nozzles are half a nozzle row further on);
      // exactly one buffer of the cycle holds each position.
      int colourRows = 0;
      int blackRows = 0;
      for (int buf = 0; buf < p; ++buf) {
        const int ra = RowAt(row, buf, line + 1 - rowLines / 2);
        if (ra >= 0) {
          out.entry.a = static_cast<uint8_t>(buf);
          out.entry.ra = static_cast<uint8_t>(ra);
          ++colourRows;
        }
        const int rb = RowAt(row, buf, line + 1 - rowLines);
        if (rb >= 0) {
          out.entry.b = static_cast<uint8_t>(buf);
          out.entry.rb = static_cast<uint8_t>(rb);
          ++blackRows;
        }
      }
      out.valid = colourRows == 1 && blackRows == 1;
      return out;
    }
    case MapRule::kStaggerHead: {
      // Map 0 deals the lines of the long first pass round the buffers;
      // the one-line maps of the later passes continue that rule, one line
      // further per pass, with nozzle rows counted round the head.
      const int l = map == 0 ? line : row.firstPassLines - 1 + map;
      out.entry.a = static_cast<uint8_t>(Mod(l + p / 2 + 1, p));
      out.entry.ra = static_cast<uint8_t>(((l + p / 2) / p) % row.nozzles);
      out.entry.b = static_cast<uint8_t>(Mod(l + 1, p));
      out.entry.rb = static_cast<uint8_t>((l / p) % row.nozzles);
      out.valid = true;
      return out;
    }
    case MapRule::kTwoMap: {
      // Each line steps the buffers on by P/2 - 1; map 1 is map 0 moved
      // on by one pass (F lines).
      const int step = p / 2 - 1;
      const int shift = map == 0 ? 0 : row.otherPassLines;
      const int a = Mod(row.a0[map] + step * line, p);
      const int b = Mod(row.b0[map] + step * line, p);
      const int cycle = p * row.otherPassLines;
      const int da = Mod(line + 1 - rowLines / 2 + shift - a * row.otherPassLines, cycle);
      const int db = Mod(line + 1 - rowLines + shift - b * row.otherPassLines, cycle);
      out.entry = {static_cast<uint8_t>(a), static_cast<uint8_t>(da / rowLines),
                   static_cast<uint8_t>(b), static_cast<uint8_t>(db / rowLines)};
      out.valid = da % rowLines == 0 && db % rowLines == 0 && da / rowLines < row.nozzles &&
                  db / rowLines < row.nozzles;
      return out;
    }
  }
  return out;
}

constexpr int CountEntries() {
  int n = 0;
  for (const FormatRow& row : kRows) {
    for (int m = 0; m < MapCount(row); ++m) n += PassLines(row, m);
  }
  return n;
}
constexpr int kEntryCount = CountEntries();

struct SlotPool {
  SlotEntry entries[kEntryCount];
  bool valid;
};

// Every entry of every map, row after row and map after map. Besides the
// rule's own checks, the colour planes and the black plane of a line must
// go to different buffers and stay inside the head.
constexpr SlotPool BuildPool() {
  SlotPool pool{};
  pool.valid = true;
  int n = 0;
  for (const FormatRow& row : kRows) {
    for (int m = 0; m < MapCount(row); ++m) {
      for (int l = 0; l < PassLines(row, m); ++l) {
        const GeneratedEntry g = MakeEntry(row, m, l);
        pool.entries[n++] = g.entry;
        if (!g.valid || g.entry.a == g.entry.b || g.entry.a >= row.passCount ||
            g.entry.b >= row.passCount || g.entry.ra >= row.nozzles ||
            g.entry.rb >= row.nozzles) {
          pool.valid = false;
        }
      }
    }
  }
  return pool;
}
constexpr SlotPool kSlotPool = BuildPool();
static_assert(kSlotPool.valid, "a slot map rule has no unique nozzle row for some line");

// Offset of the first entry of map `map` of row `rowIndex` in the pool.
constexpr int MapOffset(int rowIndex, int map) {
  int n = 0;
  for (int r = 0; r < rowIndex; ++r) {
    for (int m = 0; m < MapCount(kRows[r]); ++m) n += PassLines(kRows[r], m);
  }
  for (int m = 0; m < map; ++m) n += PassLines(kRows[rowIndex], m);
  return n;
}

constexpr RasterFormat MakeRecord(int rowIndex, uint16_t blackOnlyKey) {
  const FormatRow& row = kRows[rowIndex];
  RasterFormat f{};
  f.modeBits = row.modeBits;
  f.resolutionClass = row.resolutionClass;
  f.blackOnlyKey = blackOnlyKey;
  f.layout = row.layout;
  f.lineHandler = row.singlePass ? &DistributeLineSinglePass : &DistributeLineInterleaved;
  f.nozzles = row.nozzles;
  f.feedUnit = row.feedUnit;
  f.passCount = row.passCount;
  f.mapCount = static_cast<uint16_t>(MapCount(row));
  for (int i = 0; i < row.passCount; ++i) {
    f.passLines[i] = static_cast<uint16_t>(PassLines(row, i));
    f.passFeed[i] = f.passLines[i];
    f.passBufferIndex[i] = static_cast<uint8_t>((i + 1) % row.passCount);
  }
  // The formats of layout 16 (envelopes) end the page with staggered
  // passes, taken in cycle order.
  f.hasStaggerMap = row.layout == 16;
  if (f.hasStaggerMap) {
    for (int k = 0; k < row.passCount; ++k) f.staggerMap[k] = static_cast<uint8_t>(k);
  }
  for (int m = 0; m < f.mapCount; ++m) f.slotMaps[m] = &kSlotPool.entries[MapOffset(rowIndex, m)];
  f.pCommandArg1 = row.pArg1;
  f.pCommandArg2 = row.pArg2;
  return f;
}

struct FormatTable {
  RasterFormat records[kRasterFormatCount];
};

constexpr FormatTable BuildTable() {
  FormatTable t{};
  for (int r = 0; r < kRowCount; ++r) {
    t.records[2 * r] = MakeRecord(r, 0);
    t.records[2 * r + 1] = MakeRecord(r, 0x1000);
  }
  return t;
}
constexpr FormatTable kTable = BuildTable();

// ---- checks of the generated table against the quoted values ------------

constexpr bool EntryIs(int record, int map, int line, SlotEntry want) {
  const SlotEntry e = kTable.records[record].slotMaps[map][line];
  return e.a == want.a && e.ra == want.ra && e.b == want.b && e.rb == want.rb;
}

// Record index of table row n (1-based, as the rows are numbered above).
constexpr int Row(int n) { return 2 * (n - 1); }

// Row 2: the first three lines.
static_assert(EntryIs(Row(2), 0, 0, {0, 0, 1, 46}));
static_assert(EntryIs(Row(2), 0, 1, {1, 47, 0, 0}));
static_assert(EntryIs(Row(2), 0, 2, {0, 1, 1, 47}));
// Rows 13 to 15: the one-line maps of the passes after the first.
static_assert(EntryIs(Row(13), 1, 0, {1, 0, 0, 93}));
static_assert(EntryIs(Row(14), 1, 0, {0, 93, 2, 93}));
static_assert(EntryIs(Row(14), 2, 0, {1, 0, 3, 93}));
static_assert(EntryIs(Row(14), 3, 0, {2, 0, 0, 93}));
static_assert(EntryIs(Row(15), 1, 0, {6, 93, 2, 93}));
static_assert(EntryIs(Row(15), 2, 0, {7, 93, 3, 93}));
static_assert(EntryIs(Row(15), 3, 0, {0, 93, 4, 93}));
static_assert(EntryIs(Row(15), 4, 0, {1, 0, 5, 93}));
static_assert(EntryIs(Row(15), 5, 0, {2, 0, 6, 93}));
static_assert(EntryIs(Row(15), 6, 0, {3, 0, 7, 93}));
static_assert(EntryIs(Row(15), 7, 0, {4, 0, 0, 93}));
// Row 13, map 0: the first lines alternate between the two buffers.
static_assert(EntryIs(Row(13), 0, 0, {0, 0, 1, 0}));
static_assert(EntryIs(Row(13), 0, 1, {1, 1, 0, 0}));
// Rows 16 and 17 start their maps at the quoted buffers.
static_assert(kTable.records[Row(16)].slotMaps[0][0].a == 1 &&
              kTable.records[Row(16)].slotMaps[0][0].b == 3);
static_assert(kTable.records[Row(16)].slotMaps[1][0].a == 6 &&
              kTable.records[Row(16)].slotMaps[1][0].b == 0);
static_assert(kTable.records[Row(17)].slotMaps[0][0].a == 3 &&
              kTable.records[Row(17)].slotMaps[0][0].b == 7);
static_assert(kTable.records[Row(17)].slotMaps[1][0].a == 12 &&
              kTable.records[Row(17)].slotMaps[1][0].b == 0);
// Each pass cycle feeds exactly one head height of raster lines.
constexpr bool CyclesCoverHead() {
  for (const RasterFormat& f : kTable.records) {
    int lines = 0;
    for (int i = 0; i < f.passCount; ++i) lines += f.passFeed[i];
    if (lines * f.feedUnit != f.nozzles * 160) return false;
  }
  return true;
}
static_assert(CyclesCoverHead());
// The two records of a pair differ only in the black-only key.
static_assert(kTable.records[1].blackOnlyKey == 0x1000 && kTable.records[0].blackOnlyKey == 0);

// The raster formats agree with the print mode table: every mode the page
// setup composes has a record of its class and variant, and each such
// record feeds one raster row (1/150, 1/300 or 1/600 inch) per output lines
// of a row times their masked sends.
constexpr uint32_t RowPitch(PrintModeCode mode) {
  return 24000u / static_cast<uint32_t>(RasterDpiOf(mode));
}
constexpr bool FormatsAgreeWithModeFacts() {
  for (PrintModeCode base : kComposedBaseModes) {
    const PrintModeFacts& facts = PrintModeFactsOf(base);
    bool found = false;
    for (const RasterFormat& f : kTable.records) {
      if (f.resolutionClass != ModeClass(base) || f.modeBits != (base & MODE_VARIANT_MASK)) continue;
      found = true;
      if (uint32_t{f.feedUnit} * facts.linesPerRow * facts.maskedSends != RowPitch(base)) {
        return false;
      }
    }
    if (!found) return false;
  }
  return true;
}
static_assert(FormatsAgreeWithModeFacts(), "a raster format that disagrees with the print mode table");

constexpr bool Matches(const RasterFormat& f, uint16_t modeBits, uint16_t resClass,
                       uint16_t blackOnlyKey, uint8_t layout) {
  return f.modeBits == modeBits && f.resolutionClass == resClass &&
         f.blackOnlyKey == blackOnlyKey && f.layout == layout;
}

}  // namespace

const RasterFormat* RasterFormatRecords() { return kTable.records; }

bool BlackOnlyLayout(uint16_t printMode) {
  const PrintModeCode m = printMode & MODE_INK_MASK;
  return m != 0 && m != MODE_INK_MASK;
}

const RasterFormat& FindRasterFormat(const PageSetup* page) {
  const uint16_t modeBits = page->printMode & MODE_VARIANT_MASK;
  const uint16_t resClass = ModeClass(page->printMode);
  const uint16_t blackOnlyKey = BlackOnlyLayout(page->printMode) ? MODE_MONO : 0;
  const uint8_t layout = page->rasterLayout & 0x7F;
  for (const RasterFormat& f : kTable.records) {
    if (Matches(f, modeBits, resClass, blackOnlyKey, layout)) return f;
  }
  // A layout without a record of its own would otherwise print with the
  // first record (150 dpi, one pass): the page would come out stretched to
  // twice its height or more, and at 1200x2400 and 1200x6000 dpi the
  // single-pass handler would read past the chunk's lines. The ordinary
  // layout of the same resolution class prints it at its true size.
  for (const RasterFormat& f : kTable.records) {
    if (Matches(f, 0, resClass, blackOnlyKey, 0)) return f;
  }
  return kTable.records[0];
}

uint16_t LookupRasterFormat(const PageSetup* page) { return FindRasterFormat(page).passCount; }
