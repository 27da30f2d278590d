#include "job/row_buffer.h"

#include <atomic>
#include <new>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <thread>

#include "base/errors.h"
#include "base/threads.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

uint8_t* rowBuffer = nullptr;

// The row buffer's memory is kept for the whole job and reused by every
// band: a page is one band of up to ~100 MB, and fresh memory costs far more
// to touch than memory already mapped.
uint8_t* rowBlock = nullptr;
size_t rowBlockBytes = 0;

// The row block is mapped directly and, where the system offers them, with
// huge pages: a page of ~100 MB then takes a few dozen page faults instead of
// some twenty-five thousand when its raster is first read in.
uint8_t* MapRowBlock(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(p);
}

// A fresh row block is made ready by a helper thread (when the filter runs
// two): it maps the block's memory writable, front to back in steps, while
// the main thread reads the page into it, so the kernel's clearing of fresh
// memory runs on the other core. MADV_POPULATE_WRITE maps pages without
// touching their contents, so it never disturbs rows already read; where
// the system lacks it the helper stops and the reads map the memory as
// before. The helper is stopped and joined before the block is unmapped.
class BlockPrefault {
 public:
  void Start(uint8_t* block, size_t bytes) {
    Stop();
    stop_.store(false);
    thread_ = new (std::nothrow) std::thread([this, block, bytes] {
      BlockTerminationInThisThread();
      constexpr size_t kStep = size_t{4} << 20;
      // The mapping covers whole system pages; every step starts on one.
      const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      for (size_t end = (bytes + page - 1) / page * page; end > 0 && !stop_.load(std::memory_order_relaxed);) {
        const size_t n = end < kStep ? end : kStep;
        end -= n;
        if (::madvise(block + end, n, MADV_POPULATE_WRITE) != 0) break;
      }
    });
  }
  void Stop() {
    if (thread_ == nullptr) return;
    stop_.store(true);
    thread_->join();
    delete thread_;
    thread_ = nullptr;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread* thread_ = nullptr;  // joined and deleted by Stop
};

BlockPrefault prefault;

}  // namespace

uint8_t* CurrentRowBuffer() { return rowBuffer; }

int AllocRowBuffer(int32_t bytesPerRow, int32_t rows) {
  if (bytesPerRow == 0) {
    ReportJobMessage(nullptr, MSG_INVALID_PARAMETERS);
    return 1;
  }
  const size_t need = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(rows);
  if (rowBlock == nullptr || rowBlockBytes < need) {
    ReleaseRowBlock();
    rowBlock = MapRowBlock(need);
    if (rowBlock == nullptr) {
      ReportJobMessage(nullptr, MSG_NO_ROW_MEMORY);
      return 1;
    }
    rowBlockBytes = need;
    if (FilterThreads() > 1) prefault.Start(rowBlock, need);
  }
  rowBuffer = rowBlock;
  return 0;
}

void FreeRowBuffer() { rowBuffer = nullptr; }

void ReleaseRowBlock() {
  rowBuffer = nullptr;
  prefault.Stop();
  if (rowBlock != nullptr) ::munmap(rowBlock, rowBlockBytes);
  rowBlock = nullptr;
  rowBlockBytes = 0;
}
