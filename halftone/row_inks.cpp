#include "halftone/row_inks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "color/convert_row.h"
#include "page/print_context.h"

// The job's row conversion and value row, in one block freed with the
// context (std::free: every member is trivially destructible).
struct RowInks {
  RowConversion conv;
  bool ready = false;
  uint32_t capacity = 0;     // pixels the value row holds
  InkValues* values = nullptr;
  // The row converted last and whether the value row still holds its plain
  // conversion (a leading run given the cached ink may differ from it).
  const uint8_t* lastRow = nullptr;
  uint32_t lastPixels = 0;
  bool lastExact = false;
};

namespace converters {
namespace {

RowInks* RowInksWithRoom(PrintContext* ctx, uint32_t pixels) {
  RowInks* r = ctx->rowInks;
  if (r != nullptr && r->capacity >= pixels) return r;
  std::free(r);
  ctx->rowInks = nullptr;
  const size_t head = (sizeof(RowInks) + alignof(InkValues) - 1) / alignof(InkValues) * alignof(InkValues);
  void* block = std::malloc(head + size_t{pixels} * sizeof(InkValues));
  if (block == nullptr) return nullptr;
  r = new (block) RowInks;
  r->capacity = pixels;
  r->values = reinterpret_cast<InkValues*>(static_cast<uint8_t*>(block) + head);
  ctx->rowInks = r;
  return r;
}

RowFinish FinishOf(const PrintContext* ctx) {
  if (ctx->halftoneState->blackOnly == 1) return RowFinish::kBlackOnly;
  return ctx->halftoneSelector == 1 ? RowFinish::kLimitShared : RowFinish::kLimitSeparate;
}

}  // namespace

void PrepareRowInks(PrintContext* ctx, uint32_t pixels) {
  if (ctx->halftoneState == nullptr || pixels == 0) return;
  RowInks* r = RowInksWithRoom(ctx, pixels);
  if (r == nullptr) return;
  r->ready = PrepareRowConversion(ctx, FinishOf(ctx), RowCode::kBest, &r->conv);
  r->lastRow = nullptr;
}

void ForgetRowInks(PrintContext* ctx) {
  if (ctx->rowInks != nullptr) ctx->rowInks->lastRow = nullptr;
}

const InkValues* SpanInks(PrintContext* ctx, const uint8_t* row, uint32_t pixels, bool leftToRight,
                          PixelCache* cache) {
  RowInks* r = ctx->rowInks;
  if (r == nullptr || !r->ready || pixels == 0 || pixels > r->capacity) return nullptr;
  InkValues* v = r->values;
  if (row != r->lastRow || pixels != r->lastPixels || !r->lastExact) {
    ConvertRow(r->conv, row, pixels, v);
    for (uint32_t i = 0; i < pixels; ++i) {
      for (uint16_t& ink : v[i].ink) ink = std::min(ink, kMaxInk);
    }
    r->lastRow = row;
    r->lastPixels = pixels;
    r->lastExact = true;
  }
  // The leading run of pixels equal to the cached one takes the cached ink.
  const std::ptrdiff_t step = leftToRight ? 1 : -1;
  std::ptrdiff_t i = leftToRight ? 0 : static_cast<std::ptrdiff_t>(pixels) - 1;
  for (uint32_t n = 0; n < pixels && PixelKey(row + 3 * i) == cache->rgb; ++n, i += step) {
    if (std::memcmp(v[i].ink, cache->ink, sizeof cache->ink) != 0) {
      std::memcpy(v[i].ink, cache->ink, sizeof cache->ink);
      r->lastExact = false;
    }
  }
  const uint32_t last = leftToRight ? pixels - 1 : 0;
  cache->rgb = PixelKey(row + 3 * last);
  std::memcpy(cache->ink, v[last].ink, sizeof cache->ink);
  return v;
}

}  // namespace converters
