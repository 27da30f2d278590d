#include "job/copy_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kTempAttempts = 1000;

}  // namespace

int CreateTempFile(char* path, int size) {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr) dir = "/tmp";
  if (size < 2) return -1;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    struct timeval tv{};
    gettimeofday(&tv, nullptr);
    const int n = std::snprintf(path, static_cast<size_t>(size) - 1, "%s/%08lx%05lx", dir,
                                static_cast<unsigned long>(tv.tv_sec),
                                static_cast<unsigned long>(tv.tv_usec));
    // A name cut short by a long TMPDIR would name some other file.
    if (n < 0 || n >= size - 1) return -1;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool OpenCopyFile(CopyFile* file) {
  file->fd = CreateTempFile(file->path, sizeof file->path);
  return file->fd >= 0;
}

bool HasCopyFile(const CopyFile* file) { return file->fd >= 0; }

void RewindCopyFile(CopyFile* file) { ::lseek(file->fd, 0, SEEK_SET); }

// Reads exactly `want` bytes of the copy file; false on an error or when
// the file ends first.
bool ReadCopyFile(CopyFile* file, uint8_t* dest, size_t want) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(file->fd, dest + got, want - got);
    if (n < 0) {
      // A termination request is acted on once the band is read.
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (n == 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool WriteCopyFile(CopyFile* file, const uint8_t* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(file->fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done == length;
}

void RemoveCopyFile(CopyFile* file) {
  if (file->fd < 0) return;
  ::close(file->fd);
  ::unlink(file->path);
  file->fd = -1;
}
