#include "job/row_buffer.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/threads.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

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

}  // namespace

void BlockPrefault::Start(uint8_t* block, size_t bytes) {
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

void BlockPrefault::Stop() {
  if (thread_ == nullptr) return;
  stop_.store(true);
  thread_->join();
  delete thread_;
  thread_ = nullptr;
}

int RowBuffer::Alloc(const MessageSink* messages, int32_t bytesPerRow, int32_t rows) {
  if (bytesPerRow == 0) {
    ReportJobMessage(messages, MSG_INVALID_PARAMETERS);
    return 1;
  }
  const size_t need = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(rows);
  if (block_ == nullptr || blockBytes_ < need) {
    Release();
    block_ = MapRowBlock(need);
    if (block_ == nullptr) {
      ReportJobMessage(messages, MSG_NO_ROW_MEMORY);
      return 1;
    }
    blockBytes_ = need;
    if (FilterThreads() > 1) prefault_.Start(block_, need);
  }
  rows_ = block_;
  return 0;
}

void RowBuffer::Release() {
  rows_ = nullptr;
  prefault_.Stop();
  if (block_ != nullptr) ::munmap(block_, blockBytes_);
  block_ = nullptr;
  blockBytes_ = 0;
}
