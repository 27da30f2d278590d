// Line converters: the rows of one chunk of a band become output lines of
// four dot planes (cyan, magenta, yellow, black) in halftoneWork.
//
// Every converter repeats each pixel dotRepeat times across the line and
// packs the dots of each ink dotsPerByte to a byte, the first dot of a byte
// in its most significant bits. Pixels go through the colour conversion
// once per run of equal pixels (the pixel cache, reset to white with no ink
// at every call, so leading white costs nothing).
#include "halftone/converters.h"

#include <cstddef>

#include "color/color.h"
#include "halftone/halftone_state.h"
#include "halftone/tables.h"
#include "job/driver.h"
#include "page/print_context.h"

namespace {

constexpr int kEntriesPerDot = 3;      // three interleaved rows per error buffer
constexpr uint32_t kGuardEntries = 12; // two guard dots before a line, two after
constexpr uint16_t kMaxInk = 1023;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kPlanes = 4;             // cyan, magenta, yellow, black

// The ink of each channel record (the records run black, cyan, magenta,
// yellow): it names the channel's error buffer and its plane in a line,
// both in the order cyan, magenta, yellow, black.
constexpr int kInkOfChannel[4] = {INK_BLACK, INK_CYAN, INK_MAGENTA, INK_YELLOW};

// The last pixel converted in this call and its four ink values (cyan,
// magenta, yellow, black).
struct PixelCache {
  uint32_t rgb = kWhite;
  uint16_t ink[4] = {0, 0, 0, 0};
};

inline uint32_t PixelKey(const uint8_t* px) {
  return static_cast<uint32_t>(px[0]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[2];
}

// Converts the pixel unless the cache already holds it. In black-only
// printing black comes from the grey ink curve and the colours stay empty.
// Values are held to 0..1023, the range the kernels index their floor by.
template <InkValues (*kLimit)(const InkValues*, InkValues*, const PrintContext*)>
inline void LookUpPixel(PrintContext* ctx, const uint8_t* px, bool blackOnly, PixelCache* cache) {
  const uint32_t rgb = PixelKey(px);
  if (rgb == cache->rgb) return;
  InkValues raw;
  ConvertPixel(px, &raw, ctx);
  InkValues ink{};
  if (blackOnly) {
    ink.ink[INK_BLACK] = ctx->greyInkCurve[raw.ink[INK_BLACK] & 0xFF];
  } else {
    kLimit(&raw, &ink, ctx);
  }
  for (int k = 0; k < 4; ++k) cache->ink[k] = ink.ink[k] < kMaxInk ? ink.ink[k] : kMaxInk;
  cache->rgb = rgb;
}

// The dot range of a call and the checks that keep every write in bounds:
// the dots must fit the plane lines, the lines halftoneWork, the rows and
// columns the band, and (for diffusion) the dots with their guard positions
// the error buffers. The callers size everything to fit; a chunk that does
// not is left unconverted rather than written past a buffer.
struct Span {
  uint32_t pixels;
  uint32_t firstDot;  // D0
  uint32_t dots;      // N
};

bool FitSpan(const PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
             int firstPixel, int pixels, uint32_t linesPerRow, uint32_t dotsPerByte,
             bool diffusion, Span* span) {
  if (rows <= 0 || pixels <= 0 || firstRow < 0 || firstPixel < 0) return false;
  if (static_cast<int64_t>(firstRow) + rows > band->rows) return false;
  if (static_cast<int64_t>(firstPixel) + pixels > band->width) return false;
  const uint64_t repeat = ctx->dotRepeat;
  if (repeat == 0 || dotsPerByte == 0 || ctx->planeStride == 0) return false;
  const uint64_t firstDot = static_cast<uint64_t>(firstPixel) * repeat;
  const uint64_t dots = static_cast<uint64_t>(pixels) * repeat;
  if ((firstDot + dots - 1) / dotsPerByte >= ctx->planeStride) return false;
  if (static_cast<uint64_t>(rows) * linesPerRow * kPlanes * ctx->planeStride > kHalftoneWorkBytes)
    return false;
  if (diffusion &&
      kEntriesPerDot * (firstDot + dots) + kGuardEntries > ctx->errorLineEntries)
    return false;
  span->pixels = static_cast<uint32_t>(pixels);
  span->firstDot = static_cast<uint32_t>(firstDot);
  span->dots = static_cast<uint32_t>(dots);
  return true;
}

// ---- diffusion ---------------------------------------------------------------

// Points the three row cursors of every channel at the first dot of the
// call, from the row phase: entry 3 (d + 2) + s is row slot s at dot d.
void AimRowCursors(PrintContext* ctx, HalftoneState* s, uint32_t firstDot) {
  const uint32_t base = kEntriesPerDot * firstDot;
  switch (s->rowPhase) {
    case 1:
      s->slotCurrent = base + 8, s->slotPrevious = base + 6, s->slotBeforePrevious = base + 7;
      break;
    case 2:
      s->slotCurrent = base + 7, s->slotPrevious = base + 8, s->slotBeforePrevious = base + 6;
      break;
    default:
      s->slotCurrent = base + 6, s->slotPrevious = base + 7, s->slotBeforePrevious = base + 8;
      break;
  }
  for (int c = 0; c < 4; ++c) {
    int16_t* line = ctx->errorLine[kInkOfChannel[c]];
    s->channels[c].cursorCurrent = line + s->slotCurrent;
    s->channels[c].cursorPrevious = line + s->slotPrevious;
    s->channels[c].cursorBeforePrevious = line + s->slotBeforePrevious;
  }
}

void MoveRowCursors(HalftoneState* s, std::ptrdiff_t entries) {
  for (ChannelState& ch : s->channels) {
    ch.cursorCurrent += entries;
    ch.cursorPrevious += entries;
    ch.cursorBeforePrevious += entries;
  }
}

// After a line every cursor stands one dot past its end. The rows turn (the
// before-previous row becomes the current one, to be overwritten) and the
// cursors step back one dot, onto the dot where the next line begins.
void RotateRowCursors(HalftoneState* s, bool leftToRight) {
  const std::ptrdiff_t back = leftToRight ? -kEntriesPerDot : kEntriesPerDot;
  for (ChannelState& ch : s->channels) {
    int16_t* current = ch.cursorCurrent;
    ch.cursorCurrent = ch.cursorBeforePrevious + back;
    ch.cursorBeforePrevious = ch.cursorPrevious + back;
    ch.cursorPrevious = current + back;
  }
}

struct DiffusionCall {
  PrintContext* ctx;
  HalftoneState* state;
  Span span;
  uint32_t dotsPerByte;
  uint32_t bitsPerDot;
  uint32_t repeat;
  bool blackOnly;
  PixelCache cache;
  uint32_t indicator = 0;
};

// Writes the four channel bytes to the planes of the line at byte `pos`.
inline void StoreBytes(DiffusionCall* call, uint8_t* line, uint32_t pos) {
  const uint32_t stride = call->ctx->planeStride;
  uint32_t any = 0;
  for (int c = 0; c < 4; ++c) {
    const uint8_t b = call->state->channels[c].outByte;
    line[kInkOfChannel[c] * stride + pos] = b;
    any |= b;
  }
  if (call->indicator == 0) call->indicator = any;
}

// Makes one output line from the pixels of `row` (the first converted
// pixel), left to right or right to left, and turns the error rows.
void DiffuseLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                 KernelFn kernel) {
  HalftoneState* s = call->state;
  const uint32_t dpb = call->dotsPerByte;
  const uint32_t firstDot = call->span.firstDot;
  const uint32_t dots = call->span.dots;
  const uint32_t lastDot = firstDot + dots - 1;
  const uint8_t* px;
  std::ptrdiff_t pixelStep;
  uint32_t pos;
  uint32_t k;
  if (leftToRight) {
    px = row;
    pixelStep = 3;
    pos = firstDot / dpb;
    k = firstDot % dpb;
  } else {
    px = row + 3 * (call->span.pixels - 1);
    pixelStep = -3;
    pos = lastDot / dpb;
    k = (dpb - 1) - lastDot % dpb;
  }
  for (ChannelState& ch : s->channels) ch.outByte = 0;

  uint32_t r = 0;
  for (uint32_t d = 0; d < dots; ++d) {
    if (r == 0) {
      LookUpPixel<LimitInkSeparate>(call->ctx, px, call->blackOnly, &call->cache);
      s->channels[CH_BLACK].value = static_cast<int16_t>(call->cache.ink[INK_BLACK]);
      s->channels[CH_CYAN].value = static_cast<int16_t>(call->cache.ink[INK_CYAN]);
      s->channels[CH_MAGENTA].value = static_cast<int16_t>(call->cache.ink[INK_MAGENTA]);
      s->channels[CH_YELLOW].value = static_cast<int16_t>(call->cache.ink[INK_YELLOW]);
    }
    kernel(s);
    if (++r == call->repeat) {
      r = 0;
      px += pixelStep;
    }
    if (++k == dpb) {
      StoreBytes(call, line, pos);
      pos = leftToRight ? pos + 1 : pos - 1;
      k = 0;
    }
  }
  if (k != 0) {
    // A partial last byte: move its dots into place.
    const uint32_t shift = (dpb - k) * call->bitsPerDot;
    for (ChannelState& ch : s->channels) {
      ch.outByte = static_cast<uint8_t>(leftToRight ? ch.outByte << shift : ch.outByte >> shift);
    }
    StoreBytes(call, line, pos);
  }
  RotateRowCursors(s, leftToRight);
}

// What the two diffusion converters share: checks, cursors, noise, rows.
template <bool kDoubled>
uint32_t DiffuseChunk(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  DiffusionCall call{};
  call.ctx = ctx;
  call.state = ctx->halftoneState;
  call.dotsPerByte = ctx->dotsPerByte;
  call.bitsPerDot = ctx->bitsPerDot;
  call.repeat = ctx->dotRepeat;
  const uint32_t linesPerRow = kDoubled ? 2 : 1;
  if (!FitSpan(ctx, firstRow, band, rows, firstPixel, pixels, linesPerRow, call.dotsPerByte, true,
               &call.span)) {
    return 0;
  }
  HalftoneState* s = call.state;
  call.blackOnly = s->blackOnly == 1;

  AimRowCursors(ctx, s, call.span.firstDot);
  if (!kDoubled && (ctx->lineCounter & 1) != 0) {
    MoveRowCursors(s, kEntriesPerDot * static_cast<std::ptrdiff_t>(call.span.dots - 1));
  }

  uint32_t noise = s->noiseIndex;  // the call's own noise position
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ctx->halftoneWork;
  const std::ptrdiff_t lineBytes = kPlanes * static_cast<std::ptrdiff_t>(ctx->planeStride);
  for (int i = 0; i < rows; ++i) {
    const int16_t step = s->noise[static_cast<uint32_t>(firstRow + i) & 1023];
    if (kDoubled) {
      noise += static_cast<uint32_t>(static_cast<int32_t>(step));
      s->noiseIndex = noise;
      DiffuseLine(&call, row, line, true, ctx->forwardKernel);
      line += lineBytes;
      DiffuseLine(&call, row, line, false, ctx->backwardKernel);
      line += lineBytes;
    } else {
      const bool leftToRight = (ctx->lineCounter & 1) == 0;
      if (leftToRight) {
        noise += static_cast<uint32_t>(static_cast<int32_t>(step));
        s->noiseIndex = noise;
      }
      DiffuseLine(&call, row, line, leftToRight,
                  leftToRight ? ctx->forwardKernel : ctx->backwardKernel);
      line += lineBytes;
      ++ctx->lineCounter;
    }
    row += band->stride;
  }
  s->noiseIndex = noise;
  s->rowPhase = (s->rowPhase + linesPerRow * static_cast<uint32_t>(rows)) % 3;
  return call.indicator;
}

// ---- dither --------------------------------------------------------------------

constexpr uint32_t kDitherDotsPerByte = 8;
constexpr uint32_t kMatrixSize = 128;

}  // namespace

uint32_t DiffuseLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  return DiffuseChunk<false>(ctx, firstRow, band, rows, firstPixel, pixels);
}

uint32_t DiffuseLinesDoubled(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                             int firstPixel, int pixels) {
  return DiffuseChunk<true>(ctx, firstRow, band, rows, firstPixel, pixels);
}

uint32_t DitherLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels) {
  Span span;
  if (!FitSpan(ctx, firstRow, band, rows, firstPixel, pixels, 1, kDitherDotsPerByte, false,
               &span)) {
    return 0;
  }
  const bool blackOnly = ctx->halftoneState->blackOnly == 1;
  const uint32_t repeat = ctx->dotRepeat;
  const uint32_t stride = ctx->planeStride;
  // The matrix row follows the page row, so chunks and bands join up.
  uint32_t m = (static_cast<uint32_t>(ctx->bandIndex) * ctx->bandHeight +
                static_cast<uint32_t>(firstRow)) % kMatrixSize;
  PixelCache cache;
  uint32_t indicator = 0;
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ctx->halftoneWork;
  const uint32_t firstByte = span.firstDot / kDitherDotsPerByte;
  for (int i = 0; i < rows; ++i) {
    uint8_t* planes[kPlanes];
    for (int p = 0; p < kPlanes; ++p) planes[p] = line + p * stride + firstByte;
    const uint8_t* thresholds = DitherMatrix[m];
    uint8_t acc[kPlanes] = {0, 0, 0, 0};  // cyan, magenta, yellow, black
    uint32_t k = span.firstDot % kDitherDotsPerByte;
    uint32_t pos = 0;
    const uint8_t* px = row;
    uint32_t r = 0;
    for (uint32_t d = span.firstDot; d < span.firstDot + span.dots; ++d) {
      if (r == 0) LookUpPixel<LimitInkShared>(ctx, px, blackOnly, &cache);
      const uint32_t t = 4u * thresholds[d % kMatrixSize];
      for (int p = 0; p < kPlanes; ++p) {
        acc[p] = static_cast<uint8_t>(acc[p] << 1 | (cache.ink[p] > t ? 1 : 0));
      }
      if (++r == repeat) {
        r = 0;
        px += 3;
      }
      if (++k == kDitherDotsPerByte) {
        for (int p = 0; p < kPlanes; ++p) planes[p][pos] = acc[p];
        ++pos;
        k = 0;
      }
    }
    if (k != 0) {
      for (int p = 0; p < kPlanes; ++p) {
        planes[p][pos] = static_cast<uint8_t>(acc[p] << (kDitherDotsPerByte - k));
      }
    }
    // Black removal: no colour dot under a black dot. The indicator counts
    // the bytes as they were made.
    const uint32_t bytes = (span.dots + 7 + span.firstDot % kDitherDotsPerByte) / 8;
    uint8_t* const cyan = planes[INK_CYAN];
    uint8_t* const magenta = planes[INK_MAGENTA];
    uint8_t* const yellow = planes[INK_YELLOW];
    const uint8_t* const black = planes[INK_BLACK];
    for (uint32_t b = 0; b < bytes; ++b) {
      indicator |= black[b] | cyan[b] | magenta[b] | yellow[b];
      const uint8_t keep = static_cast<uint8_t>(~black[b]);
      cyan[b] &= keep;
      magenta[b] &= keep;
      yellow[b] &= keep;
    }
    row += band->stride;
    line += kPlanes * static_cast<std::ptrdiff_t>(stride);
    m = (m + 1) % kMatrixSize;
  }
  return indicator;
}
