#include "halftone/row_inks.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/job_state.h"
#include "base/threads.h"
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

// The helper thread that converts the rows of a band ahead of the line
// converters, in the order the band's chunks take them, into a ring of
// kAheadRows rows. The main thread takes row s once the helper has made it
// (or converts it itself when the helper has not begun it) and lets it go
// when it takes row s + 1; the helper waits for a free slot.
// The helper only reads the band and the prepared tables, which stay as
// they are while the band is worked, and writes only ring rows the main
// thread does not hold. One band at a time is worked, so one instance is
// enough.
class Ahead {
 public:
  void Start(const RowInks* r, const uint8_t* first, std::ptrdiff_t step, int rows, uint32_t pixels) {
    r_ = r;
    first_ = first;
    step_ = step;
    rows_ = rows;
    pixels_ = pixels;
    begun_ = 0;
    made_ = 0;
    freed_ = 0;
    taken_ = 0;
    stop_ = false;
    thread_ = new (std::nothrow) std::thread([this] { Run(); });
  }
  bool Running() const { return thread_ != nullptr; }
  void Stop() {
    if (thread_ == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    freedSignal_.notify_all();
    thread_->join();
    delete thread_;
    thread_ = nullptr;
  }
  // The converted values of `row` when it is the next row of the band's
  // order and the helper has begun it (waiting for it to be made); null
  // when the row is out of order, or when the helper has not begun it: the
  // main thread then converts it itself and the helper goes on with the
  // rows after it, so that neither thread idles while the other converts.
  const InkValues* Take(const uint8_t* row, uint32_t pixels) {
    if (taken_ >= rows_ || pixels != pixels_ || row != RowAt(taken_)) return nullptr;
    const int s = taken_++;
    std::unique_lock<std::mutex> lock(mutex_);
    freed_ = s;  // the row taken before goes back to the helper
    freedSignal_.notify_one();
    if (begun_ <= s) {
      begun_ = s + 1;
      return nullptr;
    }
    madeSignal_.wait(lock, [this, s] { return made_ > s; });
    return r_->ahead + static_cast<size_t>(s % kAheadRows) * r_->capacity;
  }

 private:
  const uint8_t* RowAt(int s) const { return first_ + step_ * s; }
  void Run() {
    BlockTerminationInThisThread();
    for (;;) {
      int s;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        freedSignal_.wait(lock, [this] { return stop_ || begun_ < freed_ + static_cast<int>(kAheadRows); });
        if (stop_ || begun_ >= rows_) return;
        s = begun_++;
      }
      ConvertClamped(r_->conv, RowAt(s), pixels_,
                     r_->ahead + static_cast<size_t>(s % kAheadRows) * r_->capacity);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        made_ = s + 1;
      }
      madeSignal_.notify_one();
    }
  }

  const RowInks* r_ = nullptr;
  const uint8_t* first_ = nullptr;
  std::ptrdiff_t step_ = 0;
  int rows_ = 0;
  uint32_t pixels_ = 0;
  int taken_ = 0;  // main thread only
  std::mutex mutex_;
  std::condition_variable madeSignal_, freedSignal_;
  int begun_ = 0;  // rows begun by either thread, in order (under mutex_)
  int made_ = 0;   // rows before this one are made (under mutex_)
  int freed_ = 0;  // rows the main thread has let go (under mutex_)
  bool stop_ = false;
  std::thread* thread_ = nullptr;  // joined and deleted by Stop
};

Ahead ahead;

RowFinish FinishOf(const PageSetup* page, const HalftoneContext* ht) {
  if (ht->halftoneState->blackOnly == 1) return RowFinish::kBlackOnly;
  return page->halftoneSelector == 1 ? RowFinish::kLimitShared : RowFinish::kLimitSeparate;
}

}  // namespace

void PrepareRowInks(const PageSetup* page, HalftoneContext* ht, ColorContext* color, uint32_t pixels) {
  if (ht->halftoneState == nullptr || pixels == 0) return;
  RowInks* r = RowInksWithRoom(ht, pixels);
  if (r == nullptr) return;
  r->ready = PrepareRowConversion(page, color, FinishOf(page, ht), RowCode::kBest, &r->conv);
  r->lastRow = nullptr;
}

void StartRowInksAhead(HalftoneContext* ht, const BandBuffer* band, int rows, bool upward,
                       int firstPixel, int pixels) {
  StopRowInksAhead();
  RowInks* r = ht->rowInks;
  if (r == nullptr || !r->ready || r->ahead == nullptr || rows <= 0 || pixels <= 0 ||
      static_cast<uint32_t>(pixels) > r->capacity) {
    return;
  }
  const std::ptrdiff_t stride = band->stride;
  const uint8_t* first = band->data + (upward ? rows - 1 : 0) * stride + std::ptrdiff_t{3} * firstPixel;
  ahead.Start(r, first, upward ? -stride : stride, rows, static_cast<uint32_t>(pixels));
}

void StopRowInksAhead() { ahead.Stop(); }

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
    const InkValues* made = ahead.Running() ? ahead.Take(row, pixels) : nullptr;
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
