#include <cstdio>

#include "fuzz/harnesses.h"
#include "fuzz/memory_stream.h"
#include "job/ppm_header.h"

int FuzzPpmHeader(const uint8_t* data, size_t size) {
  FILE* stream = OpenMemoryStream(data, size);
  if (stream == nullptr) return 0;
  // Headers follow one another as they do between pages; the reader stops
  // at the end of the input or at the first invalid header.
  for (int page = 0; page < 16; ++page) {
    if (ReadPpmHeader(stream) != 0) break;
  }
  std::fclose(stream);
  return 0;
}
