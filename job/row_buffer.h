#pragma once
// The row buffer: the raw RGB rows of the band being read and rendered.
// Its memory is kept for the whole job and reused by every band: a page is
// one band of up to ~100 MB, and fresh memory costs far more to touch than
// memory already mapped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

struct MessageSink;

// A fresh row block is made ready by a helper thread (when the filter runs
// two): it maps the block's memory writable, front to back in steps, while
// the main thread reads the page into it, so the kernel's clearing of fresh
// memory runs on the other core. MADV_POPULATE_WRITE maps pages without
// touching their contents, so it never disturbs rows already read; where
// the system lacks it the helper stops and the reads map the memory as
// before. The helper is stopped and joined before the block is unmapped.
class BlockPrefault {
 public:
  BlockPrefault() = default;
  BlockPrefault(const BlockPrefault&) = delete;
  BlockPrefault& operator=(const BlockPrefault&) = delete;
  ~BlockPrefault() { Stop(); }
  void Start(uint8_t* block, size_t bytes);
  void Stop();

 private:
  std::atomic<bool> stop_{false};
  std::thread* thread_ = nullptr;  // joined and deleted by Stop
};

class RowBuffer {
 public:
  RowBuffer() = default;
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  ~RowBuffer() { Release(); }

  // Makes room for `rows` rows of `bytesPerRow` bytes; 0, or 1 with a
  // message to `messages`.
  [[nodiscard]] int Alloc(const MessageSink* messages, int32_t bytesPerRow, int32_t rows);
  // The band is done; the memory stays mapped for the next band.
  void Free() { rows_ = nullptr; }
  // The rows of the band being processed; null when none is held.
  [[nodiscard]] uint8_t* Current() const { return rows_; }
  // Unmaps the memory at the end of the job.
  void Release();

 private:
  uint8_t* rows_ = nullptr;
  uint8_t* block_ = nullptr;
  size_t blockBytes_ = 0;
  BlockPrefault prefault_;
};
