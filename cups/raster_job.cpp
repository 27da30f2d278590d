#include "cups/raster_job.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "frontend/raster_page.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"

namespace {

void Report(const MessageSink* messages, MessageLevel level, const std::string& line) {
  ReportLine(messages, level, 0, line.c_str());
}

// Waits until `fd` can be read without blocking; false when the job stops
// first. SIGTERM is held back from the stop check until the wait, which
// lets it in: a cancel that comes between the check and the wait still
// ends the wait (its handler was installed without SA_RESTART).
bool WaitForInput(int fd, const FilterJob& job) {
  sigset_t term;
  sigset_t previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &previous);
  bool going = true;
  for (;;) {
    if (job.StopRequested()) {
      going = false;
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    if (::ppoll(&wait, 1, nullptr, &previous) >= 0 || errno != EINTR) break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return going;
}

// Writes every byte to `fd`; false when a write fails.
bool WriteAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The resolution of a page's images in a PrintRequest's terms: 0 for none
// a printer could have (the header holds whatever 32 bits came).
int HeaderDpi(const cups_page_header2_t& header) {
  constexpr unsigned kMost = 9600;
  return header.HWResolution[0] <= kMost ? static_cast<int>(header.HWResolution[0]) : 0;
}

}  // namespace

std::string CupsLine(const FilterMessage& message) {
  const char* prefix = "ERROR: ";
  switch (message.level) {
    case MessageLevel::kDebug: prefix = "DEBUG: "; break;
    case MessageLevel::kInfo: prefix = "INFO: "; break;
    case MessageLevel::kWarning: prefix = "WARNING: "; break;
    case MessageLevel::kError: prefix = "ERROR: "; break;
  }
  return prefix + std::string(message.text);
}

void WriteCupsLine(void*, const FilterMessage& message) {
  // One write a line: the scheduler reads lines, and other filters of the
  // job write to the same standard error.
  const std::string line = CupsLine(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

RasterDocument::RasterDocument(int fd, int collatedCopies)
    : fd_(fd), collatedCopies_(collatedCopies < 1 ? 1 : collatedCopies) {}

RasterDocument::~RasterDocument() {
  if (raster_ != nullptr) cupsRasterClose(raster_);
  if (replayFd_ >= 0) ::close(replayFd_);
}

ssize_t RasterDocument::Read(void* context, unsigned char* buffer, size_t length) {
  Source* s = static_cast<Source*>(context);
  for (;;) {
    // Before the job exists SIGTERM has its default action; between
    // sheets the job ignores it: only a cancel while a sheet prints stops
    // a read.
    if (s->job != nullptr && !WaitForInput(s->fd, *s->job)) {
      s->stopped = true;
      return -1;
    }
    const ssize_t n = ::read(s->fd, buffer, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    if (n == 0) s->ended = true;
    if (n > 0 && s->teeFd >= 0 && !s->teeFailed &&
        !WriteAll(s->teeFd, buffer, static_cast<size_t>(n))) {
      s->teeFailed = true;
    }
    return n;
  }
}

const cups_page_header2_t* RasterDocument::FirstPage(const MessageSink* messages) {
  if (opened_) return haveFirst_ ? &first_ : nullptr;
  opened_ = true;
  if (collatedCopies_ > 1) {
    // The file holds the job's raster as it came (compressed); it is
    // removed at once, so nothing remains whatever way the process ends.
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                       "/rastertokestrin-XXXXXX";
    replayFd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (replayFd_ >= 0) {
      ::unlink(path.c_str());
    } else {
      Report(messages, MessageLevel::kError,
             "ERROR: Unable to create a file for collated copies in " + path + ": " +
                 std::strerror(errno));
      failed_ = true;
    }
  }
  source_.fd = fd_;
  source_.teeFd = replayFd_;
  raster_ = cupsRasterOpenIO(Read, &source_, CUPS_RASTER_READ);
  haveFirst_ = raster_ != nullptr && cupsRasterReadHeader2(raster_, &first_) != 0;
  return haveFirst_ ? &first_ : nullptr;
}

bool RasterDocument::HoldLine(uint32_t bytes) {
  if (bytes <= lineBytes_) return true;
  // No more than the header asks for, and never thrown: libcups holds a
  // line of the same length itself for a compressed stream.
  line_.reset(new (std::nothrow) uint8_t[bytes]);
  lineBytes_ = line_ != nullptr ? bytes : 0;
  return line_ != nullptr;
}

RasterDocument::Pass RasterDocument::PrintPage(FilterJob* job, cups_raster_t* raster,
                                               const Source& source,
                                               const cups_page_header2_t& header) {
  const MessageSink* messages = job->messages();
  const std::string number = std::to_string(job->pages() + 1);
  RasterPageFormat format{};
  std::string error;
  if (!PageFormatOf(header, &format, &error)) {
    Report(messages, MessageLevel::kError, "ERROR: Page " + number + " has " + error);
    return Pass::kFailed;
  }
  if (!HoldLine(format.bytesPerLine)) {
    ReportError(messages, ERR_NO_MEMORY, nullptr);
    return Pass::kFailed;
  }
  const FilterOptions* options = job->options();
  Report(messages, MessageLevel::kInfo, "INFO: Printing page " + number);
  // Ghostscript's rounding can give a row or column more or less than the
  // paper's raster: the page is centred on it, cropped or padded.
  Report(messages, MessageLevel::kDebug,
         "DEBUG: page " + number + " is " + std::to_string(format.width) + "x" +
             std::to_string(format.height) + ", the paper's raster " +
             std::to_string(options->pixelsPerRow) + "x" + std::to_string(options->rowsPerPage));
  if (!job->BeginPage()) return Pass::kStopped;
  RasterPage page(job, format, options->pixelsPerRow, options->rowsPerPage);
  for (uint32_t y = 0; y < format.height; ++y) {
    // A page may have no columns at all: its lines hold no bytes.
    const bool read = format.bytesPerLine == 0 ||
                      cupsRasterReadPixels(raster, line_.get(), format.bytesPerLine) ==
                          format.bytesPerLine;
    if (!read) {
      // A read that the job's stop ended is no fault of the input: the job
      // ends its sheet and says why itself.
      if (source.stopped || job->StopRequested()) {
        (void)job->EndPage();
        return Pass::kStopped;
      }
      Report(messages, MessageLevel::kError,
             "ERROR: The raster data of page " + number + " ended after " + std::to_string(y) +
                 " of " + std::to_string(format.height) + " lines");
      // What came prints, the rest of the page white.
      if (page.Finish()) (void)job->EndPage();
      return Pass::kFailed;
    }
    if (!page.WriteLine(line_.get())) return Pass::kStopped;
  }
  if (!page.Finish() || !job->EndPage()) return Pass::kStopped;
  return Pass::kDone;
}

RasterDocument::Pass RasterDocument::PrintPass(FilterJob* job, cups_raster_t* raster,
                                               const Source& source, cups_page_header2_t* header,
                                               bool have) {
  if (raster == nullptr) {
    if (source.stopped) return Pass::kStopped;
    Report(job->messages(), MessageLevel::kError, "ERROR: The input is not a CUPS raster stream");
    return Pass::kFailed;
  }
  while (have) {
    if (const Pass page = PrintPage(job, raster, source, *header); page != Pass::kDone) return page;
    have = cupsRasterReadHeader2(raster, header) != 0;
  }
  // The header read fails at the end of the input, and on a header libcups
  // finds broken: only the first ends the document.
  if (source.stopped) return Pass::kStopped;
  if (!source.ended) {
    Report(job->messages(), MessageLevel::kError,
           "ERROR: Page " + std::to_string(job->pages() + 1) + " has a broken raster header");
    return Pass::kFailed;
  }
  return Pass::kDone;
}

bool RasterDocument::Print(FilterJob* job) {
  (void)FirstPage(job->messages());
  source_.job = job;
  cups_page_header2_t header = first_;
  Pass pass = PrintPass(job, raster_, source_, &header, haveFirst_);
  documentPages_ = job->pages();
  if (pass == Pass::kDone && source_.teeFailed) {
    Report(job->messages(), MessageLevel::kError,
           "ERROR: Writing the file for collated copies failed");
    pass = Pass::kFailed;
  }
  for (int copy = 1; pass == Pass::kDone && replayFd_ >= 0 && copy < collatedCopies_; ++copy) {
    Source replay;
    replay.fd = replayFd_;
    replay.job = job;
    if (::lseek(replayFd_, 0, SEEK_SET) != 0) {
      pass = Pass::kFailed;
      break;
    }
    Report(job->messages(), MessageLevel::kInfo,
           "INFO: Printing copy " + std::to_string(copy + 1) + " of " +
               std::to_string(collatedCopies_));
    cups_raster_t* raster = cupsRasterOpenIO(Read, &replay, CUPS_RASTER_READ);
    const bool have = raster != nullptr && cupsRasterReadHeader2(raster, &header) != 0;
    pass = PrintPass(job, raster, replay, &header, have);
    if (raster != nullptr) cupsRasterClose(raster);
  }
  return !failed_ && pass != Pass::kFailed;
}

RasterDocument::Sheet RasterDocument::SheetOf(int page, int copyIndex) const {
  // A page of a replayed copy is the same page of the document, one copy on.
  if (documentPages_ > 0 && page > documentPages_) {
    return Sheet{(page - 1) % documentPages_ + 1, (page - 1) / documentPages_ + 1};
  }
  return Sheet{page, copyIndex + 1};
}

int PrintRasterJob(RasterDocument* document, PrintRequest request, const char* paperInfoPath,
                   const JobCallbacks& callbacks) {
  const MessageSink* messages = &callbacks.messages;
  if (const cups_page_header2_t* first = document->FirstPage(messages)) {
    request.rasterDpi = HeaderDpi(*first);
  }
  for (const std::string& line : RcLines(request)) {
    Report(messages, MessageLevel::kDebug, "DEBUG: rc: " + line);
  }
  if (FILE* f = OpenFileForReading(paperInfoPath, "r")) {
    std::fclose(f);
  } else {
    Report(messages, MessageLevel::kError,
           std::string("ERROR: Unable to read the paper information file, which gives the raster "
                       "size of each paper, at ") +
               paperInfoPath + ": " + std::strerror(errno));
    return 1;
  }
  FilterJob job(callbacks);
  FilterOptions* options = job.options();
  if (const int status = FillJobOptions(request, &options->rcInfo); status != 0) return status;
  options->paperInfoPath = paperInfoPath;
  if (const int status = ApplySettings(options); status != 0) return status;
  if (!job.Start()) return job.Finish();
  const bool printed = document->Print(&job);
  const int status = job.Finish();
  if (status != 0) return status;
  return printed ? 0 : 1;
}
