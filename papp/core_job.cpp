/*
 * Runs the filter core in a forked child, feeds it each page as a PPM image through a pipe, and
 * passes its output to the printer device. Start launches the child and a relay thread; then each
 * page takes StartPage, its WriteLine calls in rising order of y, and EndPage, and Finish closes
 * the job. Page data flows from the caller through WriteAll to the child, while Relay carries the
 * print stream and messages back. The first error recorded by either side decides the result of
 * Finish.
 */
#include "papp/core_job.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "job/filter_main.h"
#include "job/standard_streams.h"
#include "base/errors.h"

namespace {

// Runs in the child, where stderr is the pipe that Relay reads; Relay counts a sheet for each line
// with this prefix, so the two must agree. A copyIndex of 0 is printed as copy 1.
void ChildSheetPrinted(void*, int sheet, int page, int copyIndex) {
  std::fprintf(stderr, "PAGE: %d %d %d\n", sheet, page, copyIndex + 1);
}

// Moves `fd` above the standard descriptors and the two the core reads, so
// that placing them cannot overwrite it.
int Lift(int fd) { return ::fcntl(fd, F_DUPFD, 64); }

// The core runs in the forked process without an exec, so close-on-exec never takes effect here.
// Descriptors from 5 up must be closed by hand: an inherited write end of the page pipe would keep
// the core from ever seeing the end of its input.
[[noreturn]] void RunCoreChild(int pageFd, int rcFd, int outFd, int errFd, const char* paperinf) {
  // The signal mask survives a fork; a blocked SIGTERM would leave the kill sent by Finish
  // pending.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
  const int nullFd = ::open("/dev/null", O_RDONLY);
  const int page = Lift(pageFd);
  const int rc = Lift(rcFd);
  const int out = Lift(outFd);
  const int err = Lift(errFd);
  const int in = Lift(nullFd);
  if (page < 0 || rc < 0 || out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 ||
      ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(page, 3) < 0 || ::dup2(rc, 4) < 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent, which belong to the
    // parent alone.
    _exit(127);
  }
  ::close_range(5, ~0U, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  StandardStreams streams;
  if (!SecureStandardDescriptors(&streams)) _exit(ReportOutputFailure(nullptr, errno));
  JobCallbacks callbacks = StandardCallbacks(streams);
  callbacks.sheetPrinted = ChildSheetPrinted;
  char arg0[] = "kestrin-printer-app";
  char argPi[] = "-pi";
  char argRc[] = "-rc";
  char rcName[] = "/dev/fd/4";
  char pageName[] = "/dev/fd/3";
  // The argument vector needs writable characters, so this copy must live until RunFilter returns.
  std::string pi = paperinf;
  char* argv[] = {arg0, argPi, pi.data(), argRc, rcName, pageName, nullptr};
  const int status = RunFilter(6, argv, callbacks);
  _exit(status);
}

}  // namespace

// Cancels a job still open, so that the child is reaped and the relay thread joined before the
// members it uses go away.
CoreJob::~CoreJob() {
  if (!finished_) (void)Finish(true);
}

// Only the first message is kept, so a cause is not replaced by the failures that follow from it.
void CoreJob::SetError(const std::string& message) {
  if (error_.empty()) error_ = message;
}

bool CoreJob::Start(const CoreJobSetup& setup) {
  rasterWidth_ = setup.rasterWidth;
  rasterHeight_ = setup.rasterHeight;
  // One white raster row, three bytes per pixel, used wherever the page has no line to give.
  white_.assign(static_cast<size_t>(rasterWidth_) * 3, 255);
  row_.assign(white_.size(), 255);

  const int rcFd = ::memfd_create("kestrin-rc", MFD_CLOEXEC);
  if (rcFd < 0 || ::write(rcFd, setup.rcText.data(), setup.rcText.size()) !=
                      static_cast<ssize_t>(setup.rcText.size())) {
    SetError(std::string("Unable to hold the job settings: ") + std::strerror(errno));
    if (rcFd >= 0) ::close(rcFd);
    return false;
  }
  int pagePipe[2], outPipe[2], errPipe[2];
  if (::pipe2(pagePipe, O_CLOEXEC) != 0) return SetError("Unable to create a pipe"), false;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return SetError("Unable to create a pipe"), false;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return SetError("Unable to create a pipe"), false;
  ::fcntl(pagePipe[1], F_SETPIPE_SZ, 1 << 20);

  const pid_t pid = ::fork();
  if (pid == 0) RunCoreChild(pagePipe[0], rcFd, outPipe[1], errPipe[1], setup.paperinf.c_str());
  ::close(rcFd);
  ::close(pagePipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid < 0) {
    ::close(pagePipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    SetError(std::string("Unable to start the filter: ") + std::strerror(errno));
    return false;
  }
  child_ = pid;
  pageFd_ = pagePipe[1];
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  // The thread starts only after the descriptors are stored, because Relay reads them at once.
  relayRunning_ = pthread_create(&relay_, nullptr, RelayMain, this) == 0;
  if (!relayRunning_) {
    SetError("Unable to start the output relay");
    (void)Finish(true);
    return false;
  }
  papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Filter core started as process %d", static_cast<int>(pid));
  return true;
}

void* CoreJob::RelayMain(void* self) {
  static_cast<CoreJob*>(self)->Relay();
  return nullptr;
}

// Copies the core's stream to the device and reads its messages, until
// both pipes are closed. After a failed device write the stream pipe is
// closed: the core's next write fails and it stops.
void CoreJob::Relay() {
  std::vector<unsigned char> buffer(1 << 16);
  std::string pending;
  // A closed side is set to -1, which poll ignores, so the other pipe is still drained to its end.
  while (outFd_ >= 0 || errFd_ >= 0) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outFd_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(outFd_, buffer.data(), buffer.size());
      if (n > 0) {
        if (papplDeviceWrite(device_, buffer.data(), static_cast<size_t>(n)) < 0) {
          const int cause = errno;
          deviceFailed_ = true;
          SetError(std::string("Unable to write to the printer: ") +
                   (cause != 0 ? std::strerror(cause) : "the device failed"));
          ::close(outFd_);
          outFd_ = -1;
        }
      } else if (n == 0 || errno != EINTR) {
        ::close(outFd_);
        outFd_ = -1;
      }
    }
    if (errFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(errFd_, buffer.data(), buffer.size());
      if (n > 0) {
        pending.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(errFd_);
        errFd_ = -1;
        // Ends a last message that came without a newline, so that the loop below still reports
        // it.
        if (!pending.empty()) pending += '\n';
      }
      size_t end;
      // A read may end in the middle of a line; the rest stays in pending until its newline
      // arrives.
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.rfind("ERROR: ", 0) == 0) {
          papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", line.c_str() + 7);
          SetError(line.substr(7));
        } else if (line.rfind("PAGE: ", 0) == 0) {
          ++sheets_;
          papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Sheet printed (sheet page copy: %s)",
                      line.c_str() + 6);
        } else if (!line.empty()) {
          papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "%s", line.c_str());
        }
      }
    }
  }
}

// Repeats short writes until all bytes are out, and blocks while the pipe is full. After one
// failure each later call returns false at once.
bool CoreJob::WriteAll(const unsigned char* data, size_t length) {
  if (pipeFailed_ || pageFd_ < 0) return false;
  while (length > 0) {
    const ssize_t n = ::write(pageFd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The core stopped reading: it failed or was stopped; Finish tells why.
      pipeFailed_ = true;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool CoreJob::StartPage(int width, int height, LineFormat format) {
  pageWidth_ = width;
  pageHeight_ = height;
  format_ = format;
  // Centres the page on the raster. A positive offset crops the page, a negative one leaves a
  // white border: a page 4800 wide on a raster of 4900 gives -50.
  offsetX_ = (width - rasterWidth_) / 2;
  offsetY_ = (height - rasterHeight_) / 2;
  rowsOut_ = 0;
  linesIn_ = 0;
  ++pages_;
  char header[64];
  const int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", rasterWidth_, rasterHeight_);
  return WriteAll(reinterpret_cast<const unsigned char*>(header), static_cast<size_t>(n));
}

bool CoreJob::WriteLine(int y, const unsigned char* line) {
  ++linesIn_;
  const int r = y - offsetY_;
  // Lines cropped at the top or bottom are dropped but still counted in linesIn_, which EndPage
  // compares with the full page height.
  if (r < 0 || r >= rasterHeight_) return !pipeFailed_;
  while (rowsOut_ < r) {
    if (!WriteAll(white_.data(), white_.size())) return false;
    ++rowsOut_;
  }
  if (r < rowsOut_) return !pipeFailed_;  // lines arrive in order; a repeat is dropped
  std::fill(row_.begin(), row_.end(), 255);
  const int dst0 = offsetX_ < 0 ? -offsetX_ : 0;
  const int src0 = offsetX_ > 0 ? offsetX_ : 0;
  // The count is bounded by both the raster and the page. With offsetX_ at -50, raster 4900 and
  // page 4800, it is min(4850, 4800) = 4800, leaving 50 white pixels on each side.
  int count = rasterWidth_ - dst0;
  if (pageWidth_ - src0 < count) count = pageWidth_ - src0;
  unsigned char* out = row_.data() + static_cast<size_t>(dst0) * 3;
  switch (format_) {
    case LineFormat::kBlack1:
      for (int i = 0; i < count; ++i, out += 3) {
        const int x = src0 + i;
        // The leftmost pixel is the high bit and a set bit is black: x = 10 tests mask 0x20 of
        // byte 1.
        const bool black = (line[x >> 3] & (0x80 >> (x & 7))) != 0;
        out[0] = out[1] = out[2] = black ? 0 : 255;
      }
      break;
    case LineFormat::kGray8:
      for (int i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = line[src0 + i];
      break;
    case LineFormat::kRgb8:
      if (count > 0) std::memcpy(out, line + static_cast<size_t>(src0) * 3, static_cast<size_t>(count) * 3);
      break;
  }
  ++rowsOut_;
  return WriteAll(row_.data(), row_.size());
}

bool CoreJob::EndPage() {
  if (linesIn_ < pageHeight_) {
    SetError("The document ended inside page " + std::to_string(pages_) + " (after " +
             std::to_string(linesIn_) + " of its " + std::to_string(pageHeight_) + " lines)");
    return false;
  }
  // The header promised rasterHeight_ rows, so a shorter page is filled up with white; otherwise
  // the next header would be read as pixels.
  while (rowsOut_ < rasterHeight_) {
    if (!WriteAll(white_.data(), white_.size())) return false;
    ++rowsOut_;
  }
  return true;
}

// Closing the page pipe gives the core its end of input, and the relay must keep draining while
// waitpid waits, or the core could block on a full pipe. A second call only returns the result.
bool CoreJob::Finish(bool cancel) {
  if (finished_) return error_.empty() && !deviceFailed_;
  finished_ = true;
  if (child_ > 0 && cancel) ::kill(child_, SIGTERM);
  if (pageFd_ >= 0) {
    ::close(pageFd_);
    pageFd_ = -1;
  }
  int status = 0;
  if (child_ > 0) {
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Joined before the status is examined, so an ERROR line from the core takes precedence over the
  // general messages below.
  if (relayRunning_) pthread_join(relay_, nullptr);
  relayRunning_ = false;
  papplDeviceFlush(device_);
  // After a cancel, death by SIGTERM is expected and is not recorded as an error.
  if (child_ > 0 && !cancel) {
    if (WIFSIGNALED(status)) {
      SetError(std::string("The filter core stopped on signal ") + std::to_string(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
      SetError("The filter core failed with status " + std::to_string(WEXITSTATUS(status)));
    }
  }
  child_ = -1;
  return error_.empty();
}
