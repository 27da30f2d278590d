#include "halftone/row_inks.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/job_state.h"
#include "base/threads.h"
#include "base/work_ahead.h"
#include "color/convert_row.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

// The job's row conversion and value row, in one block freed with the
// context (std::free: every member is trivially destructible).
struct RowInks {
  RowConversion conv;
  bool ready = false;
  uint32_t capacity = 0;     // pixels the value row holds
  InkValues* values = nullptr;
  // The rows converted ahead (with two threads): kAheadRows rows of
  // `capacity` values, after the value row; null with one thread.
  InkValues* ahead = nullptr;
  // The row converted last and whether the value row still holds its plain
  // conversion (a leading run given the cached ink may differ from it).
  const uint8_t* lastRow = nullptr;
  uint32_t lastPixels = 0;
  bool lastExact = false;
  const InkValues* lastValues = nullptr;
};

namespace converters {
namespace {

constexpr uint32_t kAheadRows = 32;

RowInks* RowInksWithRoom(HalftoneContext* ht, uint32_t pixels) {
  RowInks* r = ht->rowInks;
  if (r != nullptr && r->capacity >= pixels) return r;
  std::free(r);
  ht->rowInks = nullptr;
  const size_t head = (sizeof(RowInks) + alignof(InkValues) - 1) / alignof(InkValues) * alignof(InkValues);
  const size_t rows = FilterThreads() > 1 ? 1 + kAheadRows : 1;
  void* block = std::malloc(head + rows * pixels * sizeof(InkValues));
  if (block == nullptr) return nullptr;
  r = new (block) RowInks;
  r->capacity = pixels;
  r->values = reinterpret_cast<InkValues*>(static_cast<uint8_t*>(block) + head);
  if (rows > 1) r->ahead = r->values + pixels;
  ht->rowInks = r;
  return r;
}

void ConvertClamped(const RowConversion& conv, const uint8_t* row, uint32_t pixels, InkValues* v) {
  ConvertRow(conv, row, pixels, v);
  for (uint32_t i = 0; i < pixels; ++i) {
    for (uint16_t& ink : v[i].ink) ink = std::min(ink, kMaxInk);
  }
}

RowFinish FinishOf(const PageSetup* page, const HalftoneContext* ht) {
  if (ht->halftoneState->blackOnly == 1) return RowFinish::kBlackOnly;
  return page->halftoneSelector == 1 ? RowFinish::kLimitShared : RowFinish::kLimitSeparate;
}

}  // namespace
}  // namespace converters

// The rows of a band converted ahead of the line converters by a helper
// (base/work_ahead.h), in the order the band's chunks take them, into a
// ring of kAheadRows rows. The helper only reads the band and the prepared
// tables, which stay as they are while the band is worked, and writes only
// ring rows the main thread does not hold. A context works one band at a
// time, so one instance per context is enough.
class RowInksAhead {
 public:
  void Start(const RowInks* r, const uint8_t* first, std::ptrdiff_t step, int rows, uint32_t pixels) {
    r_ = r;
    first_ = first;
    step_ = step;
    rows_ = rows;
    pixels_ = pixels;
    work_.Start(rows, static_cast<int>(converters::kAheadRows), Make, this);
  }
  bool Running() const { return work_.Running(); }
  void Stop() { work_.Stop(); }
  // The converted values of `row` when it is the next row of the band's
  // order and the helper has made it (waiting for it); null when the row is
  // out of order, or when the helper had not begun it: the main thread then
  // converts it itself.
  const InkValues* Take(const uint8_t* row, uint32_t pixels) {
    if (work_.Next() >= rows_ || pixels != pixels_ || row != RowAt(work_.Next())) return nullptr;
    const int slot = work_.Take();
    return slot < 0 ? nullptr : SlotRow(slot);
  }

 private:
  const uint8_t* RowAt(int s) const { return first_ + step_ * s; }
  InkValues* SlotRow(int slot) const { return r_->ahead + static_cast<size_t>(slot) * r_->capacity; }
  static void Make(void* data, int item, int slot) {
    const auto* a = static_cast<const RowInksAhead*>(data);
    converters::ConvertClamped(a->r_->conv, a->RowAt(item), a->pixels_, a->SlotRow(slot));
  }

  const RowInks* r_ = nullptr;
  const uint8_t* first_ = nullptr;
  std::ptrdiff_t step_ = 0;
  int rows_ = 0;
  uint32_t pixels_ = 0;
  WorkAhead work_;
};

namespace converters {

void PrepareRowInks(const PageSetup* page, HalftoneContext* ht, ColorContext* color, uint32_t pixels) {
  if (ht->halftoneState == nullptr || pixels == 0) return;
  RowInks* r = RowInksWithRoom(ht, pixels);
  if (r == nullptr) return;
  r->ready = PrepareRowConversion(page, color, FinishOf(page, ht), RowCode::kBest, &r->conv);
  r->lastRow = nullptr;
}

void StartRowInksAhead(HalftoneContext* ht, const BandBuffer* band, int rows, bool upward,
                       int firstPixel, int pixels) {
  StopRowInksAhead(ht);
  RowInks* r = ht->rowInks;
  if (r == nullptr || !r->ready || r->ahead == nullptr || rows <= 0 || pixels <= 0 ||
      static_cast<uint32_t>(pixels) > r->capacity) {
    return;
  }
  if (ht->rowInksAhead == nullptr) {
    ht->rowInksAhead = new (std::nothrow) RowInksAhead;
    if (ht->rowInksAhead == nullptr) return;  // the rows are converted on the spot
  }
  const std::ptrdiff_t stride = band->stride;
  const uint8_t* first = band->data + (upward ? rows - 1 : 0) * stride + std::ptrdiff_t{3} * firstPixel;
  ht->rowInksAhead->Start(r, first, upward ? -stride : stride, rows, static_cast<uint32_t>(pixels));
}

void StopRowInksAhead(HalftoneContext* ht) {
  if (ht->rowInksAhead != nullptr) ht->rowInksAhead->Stop();
}

void ReleaseRowInksAhead(HalftoneContext* ht) {
  StopRowInksAhead(ht);
  delete ht->rowInksAhead;
  ht->rowInksAhead = nullptr;
}

void ForgetRowInks(HalftoneContext* ht) {
  if (ht->rowInks != nullptr) ht->rowInks->lastRow = nullptr;
}

const InkValues* SpanInks(HalftoneContext* ht, const uint8_t* row, uint32_t pixels, bool leftToRight,
                          PixelCache* cache, bool* sameAsLast) {
  if (sameAsLast != nullptr) *sameAsLast = false;
  RowInks* r = ht->rowInks;
  if (r == nullptr || !r->ready || pixels == 0 || pixels > r->capacity) return nullptr;
  InkValues* v;
  const bool again = row == r->lastRow && pixels == r->lastPixels && r->lastExact;
  if (again) {
    v = const_cast<InkValues*>(r->lastValues);
  } else {
    RowInksAhead* ahead = ht->rowInksAhead;
    const InkValues* made = ahead != nullptr && ahead->Running() ? ahead->Take(row, pixels) : nullptr;
    if (made != nullptr) {
      v = const_cast<InkValues*>(made);
    } else {
      v = r->values;
      ConvertClamped(r->conv, row, pixels, v);
    }
    r->lastRow = row;
    r->lastPixels = pixels;
    r->lastExact = true;
    r->lastValues = v;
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
  if (sameAsLast != nullptr) *sameAsLast = again && r->lastExact;
  return v;
}

}  // namespace converters
