// The colour table file: a directory of tagged colour grids and curve sets.
// Table preparation asks for one grid tag and one curve tag; this file finds
// both, reads both blocks and says whether the pair can be used. Anything
// wrong with the file is a failed load, never reported: the caller then takes
// the built-in tables as a whole.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "color/color_tables.h"
#include "color/color_context.h"
#include "page/page_context.h"

namespace {

// File names by table index; index 4 names no file.
constexpr const char* kTableFileNames[kTableFileCount] = {
    "kxio08b.bcm", "kxio08ba.bcm", "kxio08bb.bcm", "kxio08bc.bcm",
    nullptr,       "kxio08be.bcm", "kxio08bf.bcm", "kxio08bg.bcm",
};

constexpr const char* kTableDirectoryFormat = "/opt/kestrin/Printers/%.*s/inf/lut/%s";
constexpr int kModelNameMax = 31;

struct DirectoryEntry {
  uint32_t tag;
  uint32_t offset;
  uint32_t size;
};

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

uint16_t LittleEndian16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// Where the bytes of a table file come from: an open file, read at
// positions, or the whole file in memory. Both read the same bytes through
// ReadAt, so the reader behaves the same on either.
struct TableSource {
  int fd;               // -1 when the bytes are in memory
  const uint8_t* data;  // the file in memory
  size_t size;
};

// Reads exactly `size` bytes at `offset`; a file that ends early is a failed
// read.
bool ReadAt(const TableSource& source, uint64_t offset, void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  if (source.fd < 0) {
    if (offset > source.size || size > source.size - offset) return false;
    std::memcpy(p, source.data + offset, size);
    return true;
  }
  while (size > 0) {
    ssize_t n = pread(source.fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Scans the directory from its first entry, at most `count` entries, for
// `tag`; the first matching entry wins.
bool FindTag(const TableSource& source, uint32_t count, uint32_t tag, DirectoryEntry* entry) {
  uint8_t raw[kDirectoryEntryBytes];
  for (uint32_t j = 0; j < count; ++j) {
    if (!ReadAt(source, kDirectoryOffset + uint64_t{kDirectoryEntryBytes} * j, raw, sizeof raw))
      return false;
    if (BigEndian32(raw) == tag) {
      *entry = {tag, BigEndian32(raw + 4), BigEndian32(raw + 8)};
      return true;
    }
  }
  return false;
}

// Reads a block at `offset`: its 32-byte header into `header` and `count`
// little-endian values into `values`, stored as host values.
bool ReadBlock(const TableSource& source, uint32_t offset, uint8_t (&header)[kBlockHeaderBytes],
               uint16_t* values, uint32_t count) {
  if (!ReadAt(source, offset, header, sizeof header) ||
      !ReadAt(source, uint64_t{offset} + sizeof header, values, 2 * static_cast<size_t>(count)))
    return false;
  if constexpr (std::endian::native != std::endian::little) {
    auto* bytes = reinterpret_cast<const uint8_t*>(values);
    for (uint32_t i = 0; i < count; ++i) values[i] = LittleEndian16(bytes + 2 * i);
  }
  return true;
}

int ReadTables(const TableSource& source, ColorContext* color) {
  uint8_t word[4];
  if (!ReadAt(source, kTableFileVersionOffset, word, sizeof word) ||
      LittleEndian16(word) != kTableFileVersion)
    return 0;
  if (!ReadAt(source, kTagCountOffset, word, sizeof word)) return 0;
  uint32_t count = BigEndian32(word);
  if (count == 0) return 0;

  uint8_t header[kBlockHeaderBytes];
  DirectoryEntry grid;
  if (!FindTag(source, count, color->gridTag, &grid) ||
      !ReadBlock(source, grid.offset, header, color->gridLoadArea, kGridValues) ||
      grid.size != kGridBlockBytes)
    return 0;
  // Grid values index the 1024-entry output curves: a value above 1023
  // would read outside them, so such a grid is refused as damaged.
  for (uint32_t i = 0; i < kGridValues; ++i)
    if (color->gridLoadArea[i] > kMaxGridValue) return 0;

  DirectoryEntry curves;
  auto* curveArea = reinterpret_cast<uint16_t*>(color->colorTableBuffer);
  if (!FindTag(source, count, color->curveTag, &curves) ||
      !ReadBlock(source, curves.offset, header, curveArea, kCurveValues))
    return 0;
  color->inkLimit = LittleEndian16(header + kInkLimitOffset);
  return curves.size == kCurveBlockBytes ? 1 : 0;
}

}  // namespace

const char* ColorTableFileName(int tableIndex) {
  return tableIndex >= 0 && tableIndex < kTableFileCount ? kTableFileNames[tableIndex] : nullptr;
}

bool BuildColorTablePath(char (&path)[kColorTablePathBytes], const char* model, int tableIndex) {
  const char* name = ColorTableFileName(tableIndex);
  if (name == nullptr) return false;
  // The model name is at most 31 characters, so every path fits.
  int n = std::snprintf(path, sizeof path, kTableDirectoryFormat, kModelNameMax, model ? model : "",
                        name);
  return n > 0 && static_cast<size_t>(n) < sizeof path;
}

int ReadColorTableFile(ColorContext* color, const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int ok = ReadTables(TableSource{fd, nullptr, 0}, color);
  close(fd);
  return ok;
}

int ReadColorTableBytes(ColorContext* color, const uint8_t* data, size_t size) {
  return ReadTables(TableSource{-1, data, size}, color);
}
