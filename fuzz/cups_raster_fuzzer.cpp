// The CUPS raster input of rastertokestrin: the raster document printed
// into a job, the code the filter runs, reading the stream from a memory
// file; the command stream is thrown away, the messages too.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <cups/raster.h>

#include "cups/raster_job.h"
#include "fuzz/harnesses.h"

namespace {

int Discard(void*, const uint8_t*, size_t) { return 0; }
void Ignore(void*, const FilterMessage&) {}

// A paper information file whose A6 paper has the raster size the input
// asks for at the pages' 150 dpi (the file gives it at 600 dpi).
std::string PaperFile(int width, int height) {
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                           "/kx_fuzz_paperinf_" + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) std::abort();
  std::fprintf(f, "A6:fuzz paper\t%d\t%d\n", width * 4, height * 4);
  if (std::fclose(f) != 0) std::abort();
  return path;
}

constexpr int kMaxPaperPixels = 32;

}  // namespace

int FuzzCupsRaster(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % kMaxPaperPixels;
  const int height = 1 + data[1] % kMaxPaperPixels;
  const std::string paper = PaperFile(width, height);

  const int fd = ::memfd_create("raster", 0);
  if (fd < 0) std::abort();
  if (::write(fd, data + 2, size - 2) != static_cast<ssize_t>(size - 2)) std::abort();
  ::lseek(fd, 0, SEEK_SET);

  PrintRequest request;
  request.model = "KX-TEST";
  request.paperType = "A6";
  request.mono = (data[1] & 0x80) != 0;
  JobCallbacks callbacks{};
  callbacks.output = OutputSink{Discard, nullptr, nullptr, false};
  callbacks.messages = MessageSink{Ignore, nullptr};
  int status = 0;
  {
    RasterDocument document(fd, 1);
    status = PrintRasterJob(&document, request, paper.c_str(), callbacks);
  }
  ::close(fd);
  ::unlink(paper.c_str());
  // The output never fails and nothing cancels: the job ends with its
  // pages printed (0) or after an ERROR: line (1); the settings are the
  // harness's own and always hold, whatever resolution the pages claim.
  if (status != 0 && status != 1) std::abort();
  return 0;
}
