#include "job/row_buffer.h"

#include <cstdio>
#include <sys/mman.h>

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

}  // namespace

uint8_t* CurrentRowBuffer() { return rowBuffer; }

int AllocRowBuffer(int32_t bytesPerRow, int32_t rows) {
  if (bytesPerRow == 0) {
    std::fputs("Invalid Parameter(s).\n", stderr);
    return 1;
  }
  const size_t need = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(rows);
  if (rowBlock == nullptr || rowBlockBytes < need) {
    ReleaseRowBlock();
    rowBlock = MapRowBlock(need);
    if (rowBlock == nullptr) {
      std::fputs("ERROR: Insufficient memory!\n", stderr);
      return 1;
    }
    rowBlockBytes = need;
  }
  rowBuffer = rowBlock;
  return 0;
}

void FreeRowBuffer() { rowBuffer = nullptr; }

void ReleaseRowBlock() {
  rowBuffer = nullptr;
  if (rowBlock != nullptr) ::munmap(rowBlock, rowBlockBytes);
  rowBlock = nullptr;
  rowBlockBytes = 0;
}
