// The page start and end sequences, raster and JPEG, and the commands they
// are made of.
#include "command/page_commands.h"

#include "command/commands.h"
#include "command/raster_format.h"
#include "base/job_state.h"
#include "page/page_context.h"
#include "page/print_mode.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

constexpr uint8_t kModeSelectRaster[5] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
constexpr uint8_t kModeSelectJpeg[5] = {0x1B, 0x7C, 0x02, 0x00, 0x0B};
constexpr uint8_t kSlotEncoding[2] = {0x4D, 0x08};  // "M": zero-run slot records
constexpr uint8_t kCommandY[3] = {0x59, 0x00, 0x00};
constexpr uint8_t kCommandX[3] = {0x58, 0x00, 0x00};
constexpr uint8_t kJpegPageEnd[4] = {0x47, 0x00, 0x00, 0xFF};
// SendZeroBlock writes 256 bytes, so a raster page start ends with 768 zeros.
constexpr int kPageStartZeroBlocks = 3;

// The length is set along with the bytes, because Send writes only that many and Put16 appends at
// that position.
CommandBytes Bytes(uint8_t b0, uint8_t b1) { return {{b0, b1}, 2}; }
CommandBytes Bytes(uint8_t b0, uint8_t b1, uint8_t b2) { return {{b0, b1, b2}, 3}; }

// Appends the low byte first and advances the length. Negative values go out in two's complement,
// so -2 becomes FE FF. The caller must leave two free bytes in the nine-byte array.
void Put16(CommandBytes* c, int32_t value) {
  c->bytes[c->length++] = static_cast<uint8_t>(value);
  c->bytes[c->length++] = static_cast<uint8_t>(value >> 8);
}

// A command of length 0 writes nothing, which is how an optional command is left out. The result
// of the write is not passed on.
void Send(CommandContext* out, const CommandBytes& c) { WriteOutput(out, c.bytes, c.length); }

// The printer's size id of each of its paper codes: the codes of the paper
// table and others that no paper keyword gives.
struct PaperSizeId {
  int16_t code;  // the printer's paper code
  uint8_t id;    // one-byte size id of the printer
};

// Several codes may share one id, as 1 and 275 do, but a code should appear once because the
// lookup stops at its first match.
constexpr PaperSizeId kPaperSizeIds[] = {
    {1, 0},    {275, 0},  {9, 1},    {274, 1},  {5, 2},    {7, 3},    {13, 4},   {34, 5},
    {28, 6},   {11, 7},   {88, 8},   {27, 10},  {70, 11},  {276, 11}, {20, 12},  {37, 13},
    {263, 14}, {267, 14}, {262, 15}, {264, 16}, {43, 17},  {277, 17}, {30, 18},  {266, 19},
    {281, 19}, {265, 20}, {280, 20}, {91, 21},  {73, 22},  {272, 24}, {278, 24}, {273, 25},
    {279, 25}, {82, 26},
};

// Every paper of the paper table has a size id.
constexpr bool EveryPaperHasASizeId() {
  for (const PaperEntry& paper : kPaperTable) {
    bool found = false;
    for (const PaperSizeId& p : kPaperSizeIds) found = found || p.code == paper.code;
    if (!found) return false;
  }
  return true;
}
// Checked at compile time: a paper added to the paper table without an entry above stops the build
// instead of being sent as an unknown size.
static_assert(EveryPaperHasASizeId(), "a paper of the paper table has no size id");

// Paper code of a user-defined size, sent with its width.
constexpr int16_t kCustomPaperCode = 256;

// Media code of the "N" 05 command by media kind 0 to 13; kinds 6, 8 and
// every other value send 0.
constexpr uint8_t kMediaCodes[14] = {0, 1, 2, 2, 4, 4, 0, 3, 0, 5, 6, 7, 12, 8};

}  // namespace

CommandBytes ResolutionCommand(const PageSetup* page) {
  const PrintModeFacts& facts = PrintModeFactsOf(page->printMode);
  return Bytes(0x52, facts.resolutionA, facts.resolutionB);
}

CommandBytes DirectionCommand(const PageSetup* page) {
  const int16_t media = page->mediaType;
  // Kinds 0, 6, 8 and 12 and any value outside 0 to 13 follow the bidirectional flag; the
  // remaining kinds, such as 9, follow bidirectionalAlt.
  const bool plainKind = media == 0 || media == 6 || media == 8 || media == 12 || media < 0 ||
                         media > 13;
  const uint32_t flag = plainKind ? page->bidirectional : page->bidirectionalAlt;
  uint8_t d = flag != 0 ? 0x00 : 0xFF;
  // Overrides the flag for this class and those ordered after it, so the comparison depends on the
  // order of the class values.
  if (ModeClass(page->printMode) >= MODE_CLASS_1200X2400) d = 0xFF;
  return Bytes(0x44, d);
}

CommandBytes ThicknessCommand(const PageSetup* page) {
  return Bytes(0x4E, 0x04, static_cast<uint8_t>(page->paperThickness));
}

CommandBytes MediaCommand(const PageSetup* page) {
  const int16_t media = page->mediaType;
  // The range test comes before the index, so media -1 or 14 sends 0 instead of reading outside
  // the table.
  const uint8_t k = (media >= 0 && media <= 13) ? kMediaCodes[media] : 0;
  return Bytes(0x4E, 0x05, k);
}

CommandBytes RasterFormatCommand(const PageSetup* page) {
  const RasterFormat& f = FindRasterFormat(page);
  return {{0x50, 0x80, f.pCommandArg1, f.pCommandArg2}, 4};
}

CommandBytes FeedCodeCommand(const PageSetup* page) {
  switch (page->feedCode) {
    case 1: return Bytes(0x54, 0x01);
    case 2: return Bytes(0x54, 0x02);
    case 4: return Bytes(0x54, 0xFF);
    // Every other feed code, including 0 and 7, shares this parameter.
    default: return Bytes(0x54, 0x03);
  }
}

CommandBytes PaperSizeCommand(const PageSetup* page) {
  for (const PaperSizeId& p : kPaperSizeIds) {
    if (p.code == page->paperSize) return Bytes(0x73, p.id);
  }
  // A code without a size id sends FF. Only the custom code adds the width, so code 2 gives a
  // two-byte command and code 256 a four-byte one.
  CommandBytes c = Bytes(0x73, 0xFF);
  if (page->paperSize == kCustomPaperCode) {
    // Multiplying before dividing keeps the fraction until the end: 1820 tenths of a millimetre
    // give 163800 / 254 = 644, sent as 84 02.
    Put16(&c, page->paperWidthTenthMm * 90 / 254);  // width in 1/90 inch
  }
  return c;
}

// The lengths are in 1/600 inch. With offsets -116 and -132, a page of 4960 x 7015 and a printable
// area of 4892 x 6925, s1 is 116, s2 is 90 and w is 132 + 68 = 200, which splits into 100 and 100.
CommandBytes MarginCommand(const PageSetup* page) {
  int32_t s1 = -page->marginOffset1;
  int32_t s2 = page->paperLength - page->printableLength;
  const int32_t w = -page->marginOffset2 + (page->paperWidth - page->printableWidth);
  int32_t s3 = 1;
  int32_t s4 = 1;
  if (s1 >= 20) {
    s3 = w / 2;
    // Taking the remainder keeps s3 + s4 equal to w when w is odd: 201 becomes 100 and 101.
    s4 = w - s3;
  } else {
    // Below 20 units all four margins are replaced by 1, not just the first.
    s1 = 1;
    s2 = 1;
  }
  const uint32_t flips = page->pageFlags & 0x03;
  // True when exactly one of the two bits is set. With both set the padding is skipped, though the
  // exchange further down still happens.
  if (flips == 0x01 || flips == 0x02) {
    // A mirrored page is sent from its other edge: its length is rounded up
    // to whole chunks of 16 rows, which moves its side margin.
    const int32_t dpi = page->resolutionDpi;
    const int32_t rows = page->printableLength * dpi / 600;
    const int32_t r = rows % 16;
    const int32_t pad = r != 0 ? 16 - r : 0;
    // At 600 dpi, 6925 rows leave 13 over, so 3 rows of padding take 3 units off s3. At 150 dpi,
    // 1731 rows need 13 rows of 4 units, or 52. The result may be negative. The resolution is a
    // divisor here and must not be zero.
    s3 -= pad * 600 / dpi;
  }
  // The exchange follows the threshold test, so that test applies to marginOffset1 whichever way
  // the page is sent.
  if ((page->pageFlags & 0x02) != 0) {
    const int32_t t = s1;
    s1 = s2;
    s2 = t;
  }
  // One letter and four 16-bit values fill the nine bytes of CommandBytes exactly; a further
  // parameter needs a larger array.
  CommandBytes c{{0x53}, 1};
  Put16(&c, s1);
  Put16(&c, s2);
  Put16(&c, s3);
  Put16(&c, s4);
  return c;
}

CommandBytes PageSideCommand(const PageSetup* page) {
  if (page->allow2R == 1 && (page->pageSetSide == 1 || page->pageSetSide == 2)) {
    return Bytes(0x32, 0x52, page->pageSetSide == 1 ? 0x03 : 0x04);
  }
  // Length 0 makes Send skip the command.
  return {{}, 0};
}

CommandBytes SpecialPaperCommand(const PageSetup* page) {
  const bool special = page->paperSize >= 287 && page->paperSize <= 292;
  return Bytes(0x79, special ? 0x01 : 0x00);
}

CommandBytes JpegQualityCommand(const PageSetup* page) {
  switch (ModeClass(page->printMode)) {
    case MODE_CLASS_150: return Bytes(0x71, 0x00, 0x00);
    case MODE_CLASS_300: return Bytes(0x71, 0x01, 0x01);
    default: return Bytes(0x71, 0x02, 0x02);
  }
}

// For 3 bands of 100 rows with a last band of 37, the height is 37 + 8 x 12 x 2 = 229. With a
// single band the product is zero and the last band's height is the whole height.
CommandBytes JpegImageSizeCommand(const PageSetup* page, const BandBuffer* band) {
  // Every band but the last counts at a multiple of 8 rows (whole MCU rows).
  const int32_t height =
      page->lastBandHeight + 8 * (band->rows / 8) * (static_cast<int32_t>(page->bandCount) - 1);
  CommandBytes c{{0x70}, 1};
  Put16(&c, band->width);
  Put16(&c, height);
  return c;
}

CommandBytes JpegColorCommand(const PageSetup* page) {
  return Bytes(0x49, page->colorMode == 2 ? 0x31 : 0x30);
}

CommandBytes JpegFlagsCommand(const PageSetup* page) {
  uint8_t f = 0;
  if (page->slowDrying == 1) f |= 0x01;
  // Matching value 3 sets this bit only while naturalMatch is 0; value 1 sets it regardless.
  if (page->colorMatch == 1 || (page->colorMatch == 3 && page->naturalMatch == 0)) f |= 0x02;
  if (page->colorMatchOn == 0) f |= 0x04;
  return Bytes(0x68, f);
}

// Combines two choices, colour or black planes and one or two bits per dot. One-bit dots use 10 or
// 00 hex, two-bit dots the characters '1' or '0'.
uint8_t PrintModeByte(const PageSetup* page) {
  const bool colourPlanes = !IsBlackPlaneOnly(page->printMode);
  // Dither dots are 1 bit; so are the dots of a mode without the two-bit bit.
  if (page->halftoneSelector == HALFTONE_DITHER || !IsTwoBitMode(page->printMode)) {
    return colourPlanes ? 0x10 : 0x00;
  }
  return colourPlanes ? '1' : '0';
}

void SendPrintModeByte(CommandContext* out, uint8_t m) {
  // The byte is recorded in the context as it is sent, so the two agree for code that reads it
  // later.
  out->printModeByte = m;
  const uint8_t command[2] = {0x49, m};
  WriteOutput(out, command, 2);
}

void SendPrintModeCommand(const PageSetup* page, CommandContext* out) {
  SendPrintModeByte(out, PrintModeByte(page));
}

void SendRasterFormatCommand(const PageSetup* page, CommandContext* out) { Send(out, RasterFormatCommand(page)); }

// The order of the writes is the page's wire format, and the sequence test compares it byte for
// byte.
void BeginPageCommands(const PageSetup* page, CommandContext* out) {
  WriteOutput(out, kModeSelectRaster, sizeof kModeSelectRaster);
  Send(out, ResolutionCommand(page));
  SendPrintModeCommand(page, out);
  WriteOutput(out, kSlotEncoding, sizeof kSlotEncoding);
  Send(out, DirectionCommand(page));
  Send(out, ThicknessCommand(page));
  Send(out, MediaCommand(page));
  SendRasterFormatCommand(page, out);
  Send(out, FeedCodeCommand(page));
  Send(out, PaperSizeCommand(page));
  Send(out, MarginCommand(page));
  Send(out, PageSideCommand(page));
  Send(out, SpecialPaperCommand(page));
  WriteOutput(out, kCommandY, sizeof kCommandY);
  WriteOutput(out, kCommandX, sizeof kCommandX);
  for (int i = 0; i < kPageStartZeroBlocks; ++i) SendZeroBlock(out);
  // This flushes standard output only; bytes in the hold buffer stay there until FlushHeldOutput.
  FlushOutput(out);
}

// Leaves out the raster encoding, raster format and zero blocks, and sends quality, image size,
// colour and flags instead. The colour command uses the same letter as the print mode command but
// does not update printModeByte.
void BeginPageCommandsJpeg(const PageSetup* page, CommandContext* out, const BandBuffer* band) {
  WriteOutput(out, kModeSelectJpeg, sizeof kModeSelectJpeg);
  Send(out, ResolutionCommand(page));
  Send(out, JpegQualityCommand(page));
  Send(out, JpegImageSizeCommand(page, band));
  Send(out, JpegColorCommand(page));
  Send(out, DirectionCommand(page));
  Send(out, ThicknessCommand(page));
  Send(out, MediaCommand(page));
  Send(out, FeedCodeCommand(page));
  Send(out, PaperSizeCommand(page));
  Send(out, MarginCommand(page));
  Send(out, PageSideCommand(page));
  Send(out, JpegFlagsCommand(page));
  Send(out, SpecialPaperCommand(page));
  WriteOutput(out, kCommandY, sizeof kCommandY);
  WriteOutput(out, kCommandX, sizeof kCommandX);
  FlushOutput(out);
}

void EndPageCommandsJpeg(CommandContext* out) {
  WriteOutput(out, kJpegPageEnd, sizeof kJpegPageEnd);
}
