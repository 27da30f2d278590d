// The page start and end sequences, raster and JPEG, and the commands they
// are made of.
#include "command/page_commands.h"

#include "command/commands.h"
#include "command/raster_format.h"
#include "base/job_state.h"
#include "page/print_context.h"
#include "page/print_mode.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

constexpr uint8_t kModeSelectRaster[5] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
constexpr uint8_t kModeSelectJpeg[5] = {0x1B, 0x7C, 0x02, 0x00, 0x0B};
constexpr uint8_t kSlotEncoding[2] = {0x4D, 0x08};  // "M": zero-run slot records
constexpr uint8_t kCommandY[3] = {0x59, 0x00, 0x00};
constexpr uint8_t kCommandX[3] = {0x58, 0x00, 0x00};
constexpr uint8_t kJpegPageEnd[4] = {0x47, 0x00, 0x00, 0xFF};
constexpr int kPageStartZeroBlocks = 3;

CommandBytes Bytes(uint8_t b0, uint8_t b1) { return {{b0, b1}, 2}; }
CommandBytes Bytes(uint8_t b0, uint8_t b1, uint8_t b2) { return {{b0, b1, b2}, 3}; }

void Put16(CommandBytes* c, int32_t value) {
  c->bytes[c->length++] = static_cast<uint8_t>(value);
  c->bytes[c->length++] = static_cast<uint8_t>(value >> 8);
}

void Send(PrintContext* ctx, const CommandBytes& c) { WriteOutput(ctx, c.bytes, c.length); }

struct ResolutionParams {
  PrintModeCode mode;  // BaseMode(printMode)
  uint8_t a, b;
};

constexpr ResolutionParams kResolutionParams[] = {
    {0x100, 0x00, 0x00},
    {0x102, 0x11, 0x00}, {0x106, 0x11, 0x00}, {0x132, 0x11, 0x00}, {0x136, 0x11, 0x00},
    {0x103, 0x02, 0x00}, {0x107, 0x02, 0x00}, {0x133, 0x02, 0x00}, {0x137, 0x02, 0x00},
    {0x201, 0x02, 0x01}, {0x205, 0x02, 0x01}, {0x211, 0x02, 0x01}, {0x215, 0x02, 0x01},
    {0x500, 0x03, 0x03}, {0x510, 0x03, 0x03}, {0x520, 0x03, 0x03}, {0x525, 0x03, 0x03},
    {0x505, 0x04, 0x03}, {0x515, 0x04, 0x03},
    {0x508, 0x02, 0x03}, {0x518, 0x02, 0x03},
    {0x600, 0x03, 0x04}, {0x610, 0x03, 0x04}, {0x620, 0x03, 0x04},
    {0x700, 0x03, 0x06}, {0x710, 0x03, 0x06}, {0x720, 0x03, 0x06},
};

// The printer's size id of each of its paper codes: the codes of the paper
// table and others that no paper keyword gives.
struct PaperSizeId {
  int16_t code;  // the printer's paper code
  uint8_t id;    // one-byte size id of the printer
};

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
static_assert(EveryPaperHasASizeId(), "a paper of the paper table has no size id");

// Paper code of a user-defined size, sent with its width.
constexpr int16_t kCustomPaperCode = 256;

// Media code of the "N" 05 command by media kind 0 to 13; kinds 6, 8 and
// every other value send 0.
constexpr uint8_t kMediaCodes[14] = {0, 1, 2, 2, 4, 4, 0, 3, 0, 5, 6, 7, 12, 8};

}  // namespace

CommandBytes ResolutionCommand(const PrintContext* ctx) {
  const PrintModeCode mode = BaseMode(ctx->printMode);
  for (const ResolutionParams& p : kResolutionParams) {
    if (p.mode == mode) return Bytes(0x52, p.a, p.b);
  }
  return Bytes(0x52, 0x02, 0x02);
}

CommandBytes DirectionCommand(const PrintContext* ctx) {
  const int16_t media = ctx->mediaType;
  const bool plainKind = media == 0 || media == 6 || media == 8 || media == 12 || media < 0 ||
                         media > 13;
  const uint32_t flag = plainKind ? ctx->bidirectional : ctx->bidirectionalAlt;
  uint8_t d = flag != 0 ? 0x00 : 0xFF;
  if (ModeClass(ctx->printMode) >= MODE_CLASS_1200X2400) d = 0xFF;
  return Bytes(0x44, d);
}

CommandBytes ThicknessCommand(const PrintContext* ctx) {
  return Bytes(0x4E, 0x04, static_cast<uint8_t>(ctx->paperThickness));
}

CommandBytes MediaCommand(const PrintContext* ctx) {
  const int16_t media = ctx->mediaType;
  const uint8_t k = (media >= 0 && media <= 13) ? kMediaCodes[media] : 0;
  return Bytes(0x4E, 0x05, k);
}

CommandBytes RasterFormatCommand(const PrintContext* ctx) {
  const RasterFormat& f = FindRasterFormat(ctx);
  return {{0x50, 0x80, f.pCommandArg1, f.pCommandArg2}, 4};
}

CommandBytes FeedCodeCommand(const PrintContext* ctx) {
  switch (ctx->feedCode) {
    case 1: return Bytes(0x54, 0x01);
    case 2: return Bytes(0x54, 0x02);
    case 4: return Bytes(0x54, 0xFF);
    default: return Bytes(0x54, 0x03);
  }
}

CommandBytes PaperSizeCommand(const PrintContext* ctx) {
  for (const PaperSizeId& p : kPaperSizeIds) {
    if (p.code == ctx->paperSize) return Bytes(0x73, p.id);
  }
  CommandBytes c = Bytes(0x73, 0xFF);
  if (ctx->paperSize == kCustomPaperCode) {
    Put16(&c, ctx->paperWidthTenthMm * 90 / 254);  // width in 1/90 inch
  }
  return c;
}

CommandBytes MarginCommand(const PrintContext* ctx) {
  int32_t s1 = -ctx->marginOffset1;
  int32_t s2 = ctx->paperLength - ctx->printableLength;
  const int32_t w = -ctx->marginOffset2 + (ctx->paperWidth - ctx->printableWidth);
  int32_t s3 = 1;
  int32_t s4 = 1;
  if (s1 >= 20) {
    s3 = w / 2;
    s4 = w - s3;
  } else {
    s1 = 1;
    s2 = 1;
  }
  const uint32_t flips = ctx->pageFlags & 0x03;
  if (flips == 0x01 || flips == 0x02) {
    // A mirrored page is sent from its other edge: its length is rounded up
    // to whole chunks of 16 rows, which moves its side margin.
    const int32_t dpi = ctx->resolutionDpi;
    const int32_t rows = ctx->printableLength * dpi / 600;
    const int32_t r = rows % 16;
    const int32_t pad = r != 0 ? 16 - r : 0;
    s3 -= pad * 600 / dpi;
  }
  if ((ctx->pageFlags & 0x02) != 0) {
    const int32_t t = s1;
    s1 = s2;
    s2 = t;
  }
  CommandBytes c{{0x53}, 1};
  Put16(&c, s1);
  Put16(&c, s2);
  Put16(&c, s3);
  Put16(&c, s4);
  return c;
}

CommandBytes PageSideCommand(const PrintContext* ctx) {
  if (ctx->allow2R == 1 && (ctx->pageSetSide == 1 || ctx->pageSetSide == 2)) {
    return Bytes(0x32, 0x52, ctx->pageSetSide == 1 ? 0x03 : 0x04);
  }
  return {{}, 0};
}

CommandBytes SpecialPaperCommand(const PrintContext* ctx) {
  const bool special = ctx->paperSize >= 287 && ctx->paperSize <= 292;
  return Bytes(0x79, special ? 0x01 : 0x00);
}

CommandBytes JpegQualityCommand(const PrintContext* ctx) {
  switch (ModeClass(ctx->printMode)) {
    case MODE_CLASS_150: return Bytes(0x71, 0x00, 0x00);
    case MODE_CLASS_300: return Bytes(0x71, 0x01, 0x01);
    default: return Bytes(0x71, 0x02, 0x02);
  }
}

CommandBytes JpegImageSizeCommand(const PrintContext* ctx, const BandBuffer* band) {
  // Every band but the last counts at a multiple of 8 rows (whole MCU rows).
  const int32_t height =
      ctx->lastBandHeight + 8 * (band->rows / 8) * (static_cast<int32_t>(ctx->bandCount) - 1);
  CommandBytes c{{0x70}, 1};
  Put16(&c, band->width);
  Put16(&c, height);
  return c;
}

CommandBytes JpegColorCommand(const PrintContext* ctx) {
  return Bytes(0x49, ctx->colorMode == 2 ? 0x31 : 0x30);
}

CommandBytes JpegFlagsCommand(const PrintContext* ctx) {
  uint8_t f = 0;
  if (ctx->slowDrying == 1) f |= 0x01;
  if (ctx->colorMatch == 1 || (ctx->colorMatch == 3 && ctx->naturalMatch == 0)) f |= 0x02;
  if (ctx->colorMatchOn == 0) f |= 0x04;
  return Bytes(0x68, f);
}

void SendPrintModeCommand(PrintContext* ctx) {
  const bool colourPlanes = !IsBlackPlaneOnly(ctx->printMode);
  uint8_t m;
  if (IsTwoBitMode(ctx->printMode)) {
    m = colourPlanes ? '1' : '0';
  } else {
    m = colourPlanes ? 0x10 : 0x00;
  }
  ctx->printModeByte = m;
  const uint8_t command[2] = {0x49, m};
  WriteOutput(ctx, command, 2);
}

void SendRasterFormatCommand(PrintContext* ctx) { Send(ctx, RasterFormatCommand(ctx)); }

void BeginPageCommands(PrintContext* ctx) {
  WriteOutput(ctx, kModeSelectRaster, sizeof kModeSelectRaster);
  Send(ctx, ResolutionCommand(ctx));
  SendPrintModeCommand(ctx);
  WriteOutput(ctx, kSlotEncoding, sizeof kSlotEncoding);
  Send(ctx, DirectionCommand(ctx));
  Send(ctx, ThicknessCommand(ctx));
  Send(ctx, MediaCommand(ctx));
  SendRasterFormatCommand(ctx);
  Send(ctx, FeedCodeCommand(ctx));
  Send(ctx, PaperSizeCommand(ctx));
  Send(ctx, MarginCommand(ctx));
  Send(ctx, PageSideCommand(ctx));
  Send(ctx, SpecialPaperCommand(ctx));
  WriteOutput(ctx, kCommandY, sizeof kCommandY);
  WriteOutput(ctx, kCommandX, sizeof kCommandX);
  for (int i = 0; i < kPageStartZeroBlocks; ++i) SendZeroBlock(ctx);
  FlushOutput(ctx);
}

void BeginPageCommandsJpeg(PrintContext* ctx, const BandBuffer* band) {
  WriteOutput(ctx, kModeSelectJpeg, sizeof kModeSelectJpeg);
  Send(ctx, ResolutionCommand(ctx));
  Send(ctx, JpegQualityCommand(ctx));
  Send(ctx, JpegImageSizeCommand(ctx, band));
  Send(ctx, JpegColorCommand(ctx));
  Send(ctx, DirectionCommand(ctx));
  Send(ctx, ThicknessCommand(ctx));
  Send(ctx, MediaCommand(ctx));
  Send(ctx, FeedCodeCommand(ctx));
  Send(ctx, PaperSizeCommand(ctx));
  Send(ctx, MarginCommand(ctx));
  Send(ctx, PageSideCommand(ctx));
  Send(ctx, JpegFlagsCommand(ctx));
  Send(ctx, SpecialPaperCommand(ctx));
  WriteOutput(ctx, kCommandY, sizeof kCommandY);
  WriteOutput(ctx, kCommandX, sizeof kCommandX);
  FlushOutput(ctx);
}

void EndPageCommandsJpeg(PrintContext* ctx) {
  WriteOutput(ctx, kJpegPageEnd, sizeof kJpegPageEnd);
}
