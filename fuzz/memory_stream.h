#pragma once
// A read-only FILE* on bytes in memory, for the readers that take a stream.
#include <cstdint>
#include <cstdio>

// Null when the stream cannot be made (fmemopen refuses an empty buffer on
// some C libraries); the caller then has nothing to read. The stream reads
// through one fixed buffer instead of one allocated per stream (under the
// sanitizers every fresh allocation is filled and faulted in, which cost the
// text harnesses most of their time), so only one may be open at a time.
inline FILE* OpenMemoryStream(const uint8_t* data, size_t size) {
  static char buffer[8192];
  if (size == 0) return nullptr;
  // The stream is opened for reading only, so the bytes are never written.
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream != nullptr) setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  return stream;
}
