#include "cups/raster_pump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

#include "settings/settings.h"

namespace {

// Waits until `fd` is ready for `events` or the stop descriptor is readable.
// False when stopped.
bool WaitReady(int fd, short events, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (stopFd >= 0 && (fds[1].revents & POLLIN) != 0) return false;
    return true;
  }
}

// The source of raster bytes: the job's input, copied into the replay file
// while it is read when the document is replayed for collated copies.
struct Source : RasterInput {
  int fd;
  int stopFd;
  int teeFd;  // -1: no copy
  bool teeFailed = false;
};

ssize_t ReadSource(RasterInput* input, unsigned char* buffer, size_t length) {
  Source* s = static_cast<Source*>(input);
  for (;;) {
    if (!WaitReady(s->fd, POLLIN, s->stopFd)) {
      s->stopped = true;
      return -1;
    }
    const ssize_t n = ::read(s->fd, buffer, length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0 && s->teeFd >= 0 && !s->teeFailed) {
      ssize_t done = 0;
      while (done < n) {
        const ssize_t w = ::write(s->teeFd, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          s->teeFailed = true;
          break;
        }
        done += w;
      }
    }
    return n;
  }
}

Source MakeSource(int fd, int stopFd, int teeFd) {
  Source s;
  s.read = ReadSource;
  s.fd = fd;
  s.stopFd = stopFd;
  s.teeFd = teeFd;
  return s;
}

// libcups' read callback over a RasterInput.
ssize_t ReadInput(void* context, unsigned char* buffer, size_t length) {
  RasterInput* input = static_cast<RasterInput*>(context);
  const ssize_t n = input->read(input, buffer, length);
  if (n == 0) input->ended = true;
  return n;
}

// The page pipe to the core.
struct PipeSink : PageSink {
  int fd;
  int stopFd;
};

bool WriteAll(int fd, int stopFd, const uint8_t* data, size_t length) {
  while (length > 0) {
    if (!WaitReady(fd, POLLOUT, stopFd)) return false;
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool WritePipe(PageSink* sink, const uint8_t* data, size_t length) {
  const PipeSink* p = static_cast<PipeSink*>(sink);
  return WriteAll(p->fd, p->stopFd, data, length);
}

// Converts one raster line of `pixels` pixels into RGB.
using LineConverter = void (*)(const uint8_t* in, uint8_t* out, int pixels);

void CopyRgb(const uint8_t* in, uint8_t* out, int pixels) {
  std::memcpy(out, in, static_cast<size_t>(pixels) * 3);
}
void ExpandLuminance(const uint8_t* in, uint8_t* out, int pixels) {
  for (int x = 0; x < pixels; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
}
void ExpandBlack(const uint8_t* in, uint8_t* out, int pixels) {
  for (int x = 0; x < pixels; ++x, out += 3) out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - in[x]);
}

// The number in an enumerated field of a raster header. The field holds
// whatever 32 bits the stream had, often no value of the enumeration, so it
// is never read as the enumeration itself.
template <typename Enum>
unsigned RawField(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(unsigned));
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The converter for a page, or null when the page is not 8-bit chunky RGB
// or 8-bit grey.
LineConverter ConverterFor(const cups_page_header2_t& h) {
  if (h.cupsBitsPerColor != 8 || RawField(h.cupsColorOrder) != CUPS_ORDER_CHUNKED) return nullptr;
  switch (RawField(h.cupsColorSpace)) {
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_ADOBERGB:
      return h.cupsBitsPerPixel == 24 ? CopyRgb : nullptr;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW:
      return h.cupsBitsPerPixel == 8 ? ExpandLuminance : nullptr;
    case CUPS_CSPACE_K:
      return h.cupsBitsPerPixel == 8 ? ExpandBlack : nullptr;
    default:
      return nullptr;
  }
}

constexpr int kRowsPerWrite = 32;

// Reads one raster line of `length` bytes, the first `keep` of them into
// `dest`; the rest (columns right of the paper's raster) passes through a
// small buffer, so memory follows the paper, not the width a header claims.
bool ReadLine(cups_raster_t* raster, uint8_t* dest, size_t keep, size_t length) {
  if (keep > 0 && cupsRasterReadPixels(raster, dest, static_cast<unsigned>(keep)) == 0) {
    return false;
  }
  uint8_t skipped[4096];
  for (size_t left = length - keep; left > 0;) {
    const size_t n = left < sizeof skipped ? left : sizeof skipped;
    if (cupsRasterReadPixels(raster, skipped, static_cast<unsigned>(n)) == 0) return false;
    left -= n;
  }
  return true;
}

struct Size {
  int width;
  int height;
};

// Pumps every page of one pass over the raster stream read from `source`.
PassResult PumpPages(cups_raster_t* raster, const RasterInput& source, PageSink* sink,
                     const Size& c, PumpResult* result) {
  cups_page_header2_t header;
  const size_t outRow = static_cast<size_t>(c.width) * 3;
  std::vector<uint8_t> out(outRow * kRowsPerWrite);
  std::vector<uint8_t> line;
  while (cupsRasterReadHeader2(raster, &header)) {
    const int page = result->pages + 1;
    const LineConverter convert = ConverterFor(header);
    if (convert == nullptr) {
      std::fprintf(stderr,
                   "ERROR: Page %d has an unsupported raster format (colour space %u, %u bits "
                   "per colour, %u bits per pixel, order %u); only 8-bit RGB and 8-bit grey "
                   "are printed\n",
                   page, RawField(header.cupsColorSpace), header.cupsBitsPerColor,
                   header.cupsBitsPerPixel, RawField(header.cupsColorOrder));
      return PassResult::kFailed;
    }
    // Widths and heights are unsigned 32-bit numbers in the header: sizes
    // are taken in 64 bits, so no product wraps.
    const uint64_t inWidth = header.cupsWidth;
    const uint64_t inHeight = header.cupsHeight;
    const uint64_t bytesPerPixel = header.cupsBitsPerPixel / 8;
    if (header.cupsBytesPerLine < inWidth * bytesPerPixel) {
      std::fprintf(stderr, "ERROR: Page %d has a malformed raster header\n", page);
      return PassResult::kFailed;
    }
    const int copyPixels = inWidth < static_cast<uint64_t>(c.width) ? static_cast<int>(inWidth)
                                                                     : c.width;
    const size_t keepBytes = static_cast<size_t>(copyPixels) * bytesPerPixel;
    line.resize(keepBytes);
    const bool asIs = convert == CopyRgb && header.cupsBytesPerLine == outRow;
    std::fprintf(stderr, "INFO: Printing page %d\n", page);
    // Ghostscript's rounding can give a row or column more or less than the
    // paper's raster: the page is cropped or padded to it.
    std::fprintf(stderr, "DEBUG: page %d is %llux%llu, the paper's raster %dx%d\n", page,
                 static_cast<unsigned long long>(inWidth), static_cast<unsigned long long>(inHeight),
                 c.width, c.height);
    char ppm[64];
    const int n = std::snprintf(ppm, sizeof ppm, "P6\n%d %d\n255\n", c.width, c.height);
    if (!sink->write(sink, reinterpret_cast<uint8_t*>(ppm), static_cast<size_t>(n))) {
      return PassResult::kStopped;
    }
    ++result->pages;
    int filled = 0;
    for (uint64_t y = 0; y < static_cast<uint64_t>(c.height) || y < inHeight; ++y) {
      uint8_t* dest = out.data() + static_cast<size_t>(filled) * outRow;
      if (y < inHeight) {
        // An RGB line of the paper's width is read where it goes; others
        // are converted from the line buffer straight into the rows bound
        // for the pipe (cropped columns are never converted).
        const bool cropped = y >= static_cast<uint64_t>(c.height);
        const bool direct = !cropped && asIs;
        const bool read = direct ? cupsRasterReadPixels(raster, dest, header.cupsBytesPerLine) != 0
                                 : ReadLine(raster, line.data(), cropped ? 0 : keepBytes,
                                            header.cupsBytesPerLine);
        // A read that the stop ended is no fault of the input: the core
        // has finished (a failed write, a cancel) and said why itself.
        if (!read && source.stopped) return PassResult::kStopped;
        if (!read) {
          std::fprintf(stderr, "ERROR: The raster data of page %d ended after %llu of %llu lines\n",
                       page, static_cast<unsigned long long>(y),
                       static_cast<unsigned long long>(inHeight));
          return PassResult::kFailed;
        }
        if (cropped) continue;  // rows below the paper's raster are cropped
        if (!direct) {
          // A page may have no columns at all (libcups takes a width of 0).
          if (copyPixels > 0) convert(line.data(), dest, copyPixels);
          std::memset(dest + static_cast<size_t>(copyPixels) * 3, 0xFF,
                      outRow - static_cast<size_t>(copyPixels) * 3);
        }
      } else {
        std::memset(dest, 0xFF, outRow);
      }
      if (++filled == kRowsPerWrite || y + 1 == static_cast<uint64_t>(c.height)) {
        if (!sink->write(sink, out.data(), static_cast<size_t>(filled) * outRow)) {
          return PassResult::kStopped;
        }
        filled = 0;
      }
    }
  }
  // The header read fails at the end of the input, and on a header libcups
  // finds broken: only the first ends the document.
  if (source.stopped) return PassResult::kStopped;
  if (!source.ended) {
    std::fprintf(stderr, "ERROR: Page %d has a broken raster header\n", result->pages + 1);
    return PassResult::kFailed;
  }
  return PassResult::kDone;
}

}  // namespace

PassResult PumpRasterPass(RasterInput* input, PageSink* sink, int width, int height,
                          PumpResult* result) {
  cups_raster_t* raster = cupsRasterOpenIO(ReadInput, input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    if (input->stopped) return PassResult::kStopped;
    std::fputs("ERROR: The input is not a CUPS raster stream\n", stderr);
    return PassResult::kFailed;
  }
  const PassResult pass = PumpPages(raster, *input, sink, Size{width, height}, result);
  cupsRasterClose(raster);
  return pass;
}

PumpResult RunRasterPump(const PumpConfig& c) {
  PumpResult result;
  int replayFd = -1;
  if (c.collatedCopies > 1) {
    // The replay file holds the job's raster as it came (compressed); it is
    // removed at once, so nothing remains whatever way the process ends.
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                       "/rastertokestrin-XXXXXX";
    replayFd = ::mkstemp(path.data());
    if (replayFd >= 0) {
      ::unlink(path.c_str());
    } else {
      std::fprintf(stderr, "ERROR: Unable to create a file for collated copies in %s: %s\n",
                   path.c_str(), std::strerror(errno));
      result.failed = true;
    }
  }
  Source source = MakeSource(c.inputFd, c.stopFd, replayFd);
  PipeSink pipe;
  pipe.write = WritePipe;
  pipe.fd = c.outputFd;
  pipe.stopFd = c.stopFd;
  PassResult pass = PumpRasterPass(&source, &pipe, c.width, c.height, &result);
  if (c.documentPages != nullptr) c.documentPages->store(result.pages, std::memory_order_release);
  if (pass == PassResult::kDone && source.teeFailed) {
    std::fputs("ERROR: Writing the file for collated copies failed\n", stderr);
    pass = PassResult::kFailed;
  }
  for (int copy = 1; pass == PassResult::kDone && replayFd >= 0 && copy < c.collatedCopies;
       ++copy) {
    ::lseek(replayFd, 0, SEEK_SET);
    Source replay = MakeSource(replayFd, c.stopFd, -1);
    std::fprintf(stderr, "INFO: Printing copy %d of %d\n", copy + 1, c.collatedCopies);
    pass = PumpRasterPass(&replay, &pipe, c.width, c.height, &result);
  }
  if (replayFd >= 0) ::close(replayFd);
  if (pass == PassResult::kFailed) result.failed = true;
  ::close(c.outputFd);
  return result;
}

bool PaperRasterSize(const char* path, const std::string& paperType,
                     const std::string& resolution, int* width, int* height) {
  FILE* f = OpenFileForReading(path, "r");
  if (f == nullptr) return false;
  int32_t w = 0;
  int32_t h = 0;
  const bool found = FindPaperSize(f, paperType.c_str(), &w, &h) == 0;
  std::fclose(f);
  if (!found) return false;
  const int divisor = resolution == "150x150dpi" ? 4 : resolution == "300x300dpi" ? 2 : 1;
  *width = w / divisor;
  *height = h / divisor;
  return *width > 0 && *height > 0;
}
