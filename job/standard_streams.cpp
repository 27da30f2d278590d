/*
 * Walks descriptors 0 to 2 in ascending order and plugs each closed one, relying on open returning
 * the lowest free number.
 */
#include "job/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>


namespace {

// Only EBADF counts as closed; after any other fcntl failure the descriptor is left as it is.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

bool SecureStandardDescriptors(StandardStreams* streams) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    // The lower descriptors are open by now, so the new one takes `fd`.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      const int moved = ::dup2(opened, fd);
      ::close(opened);
      if (moved != fd) return false;
    }
    // Reached only once descriptor 1 holds /dev/null; filling 0 or 2 leaves the flag alone.
    if (fd == STDOUT_FILENO) streams->stdoutClosedAtStart = true;
  }
  return true;
}
