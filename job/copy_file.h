#pragma once
// The copy file of uncollated copies: the page's raster is written to it
// while the first copy prints and read back for the others. One per job,
// private (mode 0600) under $TMPDIR or /tmp, named by the time.
#include <cstddef>
#include <cstdint>

struct CopyFile {
  int fd = -1;  // -1: none
  char path[1024] = {};
};

// Creates a new file named by the time under $TMPDIR (or /tmp) into `path`;
// the descriptor, or -1.
[[nodiscard]] int CreateTempFile(char* path, int size);

// False when the copy file could not be made.
[[nodiscard]] bool OpenCopyFile(CopyFile* file);
[[nodiscard]] bool HasCopyFile(const CopyFile* file);
void RewindCopyFile(CopyFile* file);
// Reads exactly `want` bytes; false on an error or when the file ends first.
[[nodiscard]] bool ReadCopyFile(CopyFile* file, uint8_t* dest, size_t want);
// Writes all `length` bytes; false when not all went out.
[[nodiscard]] bool WriteCopyFile(CopyFile* file, const uint8_t* data, size_t length);
// Closes and removes the copy file, if there is one.
void RemoveCopyFile(CopyFile* file);
