#include "job/job.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include "command/commands.h"
#include "command/stdout_sink.h"
#include "job/driver.h"
#include "job/errors.h"
#include "page/print_context.h"
#include "settings/settings.h"

namespace {

// Job-wide state; one job per process.
int copyCount = 1;
int copyIndex = 0;
int tempFd = -1;
char tempPath[1024];
uint8_t* rowBuffer = nullptr;

// The row buffer's memory is kept for the whole job and reused by every
// band: a page is one band of up to ~100 MB, and fresh memory costs far more
// to touch than memory already mapped.
uint8_t* rowBlock = nullptr;
size_t rowBlockBytes = 0;

volatile sig_atomic_t terminationRequested = 0;
volatile sig_atomic_t handlerInstalled = 0;

constexpr int kTempAttempts = 1000;

extern "C" void OnSigterm(int) { terminationRequested = 1; }

void InstallSigtermHandler() {
  struct sigaction sa{};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a read that waits for page data returns, so the job
  // ends promptly even when the spooler stops sending.
  sa.sa_flags = 0;
  sigaction(SIGTERM, &sa, nullptr);
  handlerInstalled = 1;
}

void IgnoreSigterm() {
  handlerInstalled = 0;
  std::signal(SIGTERM, SIG_IGN);
}

void RemoveCopyFile() {
  if (tempFd < 0) return;
  ::close(tempFd);
  ::unlink(tempPath);
  tempFd = -1;
}

// The row block is mapped directly and, where the system offers them, with
// huge pages: a page of ~100 MB then takes a few dozen page faults instead of
// some twenty-five thousand when its raster is first read in.
uint8_t* MapRowBlock(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(p);
}

void ReleaseRowBlock() {
  rowBuffer = nullptr;
  if (rowBlock != nullptr) ::munmap(rowBlock, rowBlockBytes);
  rowBlock = nullptr;
  rowBlockBytes = 0;
}

// Reads up to `want` bytes from the page input. A read interrupted by the
// termination signal is a safe point; otherwise it goes on where it stopped.
size_t ReadInput(FILE* input, uint8_t* dest, size_t want) {
  size_t got = 0;
  while (got < want) {
    errno = 0;
    const size_t n = std::fread(dest + got, 1, want - got, input);
    got += n;
    if (got == want) break;
    if (std::ferror(input) && (errno == EINTR || errno == EAGAIN)) {
      std::clearerr(input);
      PollTermination();
      continue;
    }
    break;
  }
  return got;
}

// Reads exactly `want` bytes of the copy file; false on an error or when
// the file ends first.
bool ReadCopyFile(uint8_t* dest, size_t want) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(tempFd, dest + got, want - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        PollTermination();
        continue;
      }
      return false;
    }
    if (n == 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

size_t WriteCopyFile(const uint8_t* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(tempFd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool IsHeaderSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool testFailJobRecords = false;

}  // namespace

void SetJobRecordAllocFailureForTesting(bool fail) { testFailJobRecords = fail; }

uint8_t* CurrentRowBuffer() { return rowBuffer; }

bool TerminationRequested() { return terminationRequested != 0; }

void PollTermination() {
  if (terminationRequested == 0 || handlerInstalled == 0) return;
  handlerInstalled = 0;
  if (gDriverOps.pfnAbortJob != nullptr) (void)gDriverOps.pfnAbortJob();
  if (gDriverOps.pfnEndJob != nullptr) (void)gDriverOps.pfnEndJob();
  StdoutFlush();
  JobState* job = CurrentJob();
  FreeBandMemory(job);
  FreeRowBuffer();
  ReleaseRowBlock();
  FreeGrayMemory(job);
  // A terminated job leaves no copy file behind.
  RemoveCopyFile();
  std::exit(0);
}

int FilterMain(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  FilterOptions options{};
  if (int rc = ParseCommandLine(argc, argv, &options); rc != 0) return rc;
  if (int rc = ReadSettings(&options); rc != 0) return rc;
  return PrintJob(&options);
}

int ParseCommandLine(int argc, char** argv, FilterOptions* options) {
  options->input = stdin;
  options->paperInfoPath = nullptr;
  options->rcPath = nullptr;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-pi") == 0 || std::strcmp(arg, "-rc") == 0) {
      const char*& target = arg[1] == 'p' ? options->paperInfoPath : options->rcPath;
      // The next argument is taken whatever it is; an option that ends the
      // command line has no value.
      target = (i + 1 < argc) ? argv[++i] : nullptr;
      continue;
    }
    if (haveInput) return ReportError(ERR_INVALID_OPTION, arg);
    FILE* f = std::fopen(arg, "rb");
    if (f == nullptr) return ReportError(ERR_OPEN_FILE, arg);
    options->input = f;
    haveInput = true;
  }
  if (options->rcPath == nullptr || options->paperInfoPath == nullptr) {
    return ReportError(ERR_INVALID_OPTION, nullptr);
  }
  return 0;
}

int ReadPpmHeader(FILE* input) {
  // Tokens are at most 70 bytes; a longer one makes the header invalid.
  constexpr int kMaxToken = 70;
  char token[kMaxToken + 1];
  int tokenLength = 0;
  int tokens = 0;
  bool anyByte = false;
  bool inComment = false;
  for (;;) {
    errno = 0;
    const int c = std::fgetc(input);
    if (c == EOF) {
      if (std::ferror(input) && errno == EINTR) {
        std::clearerr(input);
        continue;
      }
      return anyByte ? -1 : 1;
    }
    anyByte = true;
    if (inComment) {
      if (c == '\n' || c == '\r') inComment = false;
      continue;
    }
    if (IsHeaderSpace(c)) {
      if (tokenLength == 0) return -1;
      token[tokenLength] = '\0';
      if (tokens == 0 && std::strcmp(token, "P6") != 0) return -1;
      tokenLength = 0;
      if (++tokens == 4) return 0;
      continue;
    }
    if (c == '#' && tokenLength == 0) {
      inComment = true;
      continue;
    }
    if (tokenLength == kMaxToken) return -1;
    token[tokenLength++] = static_cast<char>(c);
  }
}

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

int AllocRowBuffer(int32_t bytesPerRow, int32_t rows) {
  if (bytesPerRow == 0) {
    std::fputs("Invalid Parameter(s).\n", stderr);
    return 1;
  }
  const size_t need = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(rows);
  if (rowBlock == nullptr || rowBlockBytes < need) {
    ReleaseRowBlock();
    rowBlock = MapRowBlock(need);
    if (rowBlock == nullptr) {
      std::fputs("ERROR: Insufficient memory!\n", stderr);
      return 1;
    }
    rowBlockBytes = need;
  }
  rowBuffer = rowBlock;
  return 0;
}

void FreeRowBuffer() { rowBuffer = nullptr; }

int BeginPage(FilterOptions* options, int sheet, JobState* job) {
  InstallSigtermHandler();
  job->bandIndex = 0;
  if (sheet == 1) {
    const uint16_t status = gDriverOps.pfnStartJob(options, job);
    if (status != 0) {
      std::fputs("ERROR: Initializing printer for new job failed.\n", stderr);
      return status;
    }
  }
  const uint16_t status = gDriverOps.pfnStartPage(options, job);
  if (status != 0) {
    std::fputs("ERROR: Initializing the printer for new page failed.\n", stderr);
    return status;
  }
  PollTermination();
  return 0;
}

int TransferPageBands(FilterOptions* options, JobState* job) {
  if (options->rowsPerPage == 0) return 0;
  int status = 0;
  int32_t rowsDone = 0;
  do {
    if (AllocRowBuffer(options->bytesPerRow, job->bandRows) != 0) return 1;
    const size_t bandBytes =
        static_cast<size_t>(options->bytesPerRow) * static_cast<size_t>(job->bandRows);
    if (copyIndex != 0) {
      if (tempFd == -1) return 1;
      if (!ReadCopyFile(rowBuffer, bandBytes)) {
        std::fputs("ERROR: Reading raster data from temporary file failed!\n", stderr);
        status = 1;
      }
    } else {
      const size_t got = ReadInput(options->input, rowBuffer, bandBytes);
      if (got == 0) {
        std::fputs("ERROR:   Reading pixels failed\n", stderr);
        return status;
      }
      // A page cut short by the end of the input prints its missing rows
      // as white paper rather than as the previous page's pixels.
      if (got < bandBytes) std::memset(rowBuffer + got, 0xFF, bandBytes - got);
      if (tempFd >= 0 && WriteCopyFile(rowBuffer, bandBytes) < bandBytes) {
        std::fputs(
            "ERROR: Writing raster data to temporary file failed,just ONE copy will be "
            "printed!\n",
            stderr);
        RemoveCopyFile();
      }
    }
    if (status != 0) return status;
    PollTermination();
    status = gDriverOps.pfnSendBandData(options, job);
    FreeRowBuffer();
    ++job->bandIndex;
    rowsDone += job->bandRows;
  } while (rowsDone < options->rowsPerPage && job->bandRows > 0);
  return status;
}

int FinishPage(JobState* job) {
  const uint16_t status = gDriverOps.pfnEndPage(job);
  if (status != 0) return status;
  StdoutFlush();
  // A request that came while the sheet was printed ends the job now.
  PollTermination();
  IgnoreSigterm();
  return 0;
}

int PrintJob(FilterOptions* options) {
  InstallDriverOps();
  DeviceSettings* device = testFailJobRecords ? nullptr : new (std::nothrow) DeviceSettings{};
  PrintContext* ctx = testFailJobRecords ? nullptr : AllocPrintContext();
  BandBuffer* band = testFailJobRecords ? nullptr : new (std::nothrow) BandBuffer{};
  if (device == nullptr || ctx == nullptr || band == nullptr) {
    // Without its records the job cannot print a thing: say so, rather
    // than let the spooler take the job for printed.
    delete device;
    FreePrintContext(ctx);
    delete band;
    ClearDriverOps();
    return ReportError(ERR_NO_MEMORY, nullptr);
  }
  JobState job{};
  job.device = device;
  job.context = ctx;
  job.band = band;
  SetCurrentJob(&job);

  int pageCount = 0;
  bool morePages = true;
  bool stop = false;
  while (!stop) {
    const int header = ReadPpmHeader(options->input);
    if (header == 1) morePages = false;
    if (header == -1) {
      ReportError(ERR_PRINT_PHASE, nullptr);
      break;
    }
    if (!morePages) break;
    ++pageCount;
    if (pageCount == 1) {
      copyCount = (options->collate == 1 || options->copies <= 1) ? 1 : options->copies;
    }
    const bool useCopyFile = options->collate == 0 && copyCount > 1;
    for (copyIndex = 0; copyIndex < copyCount; ++copyIndex) {
      if (useCopyFile) {
        if (copyIndex == 0) {
          tempFd = CreateTempFile(tempPath, sizeof tempPath);
          if (tempFd == -1) std::fputs("ERROR: Unable to create a temporay file\n", stderr);
        } else if (tempFd >= 0) {
          ::lseek(tempFd, 0, SEEK_SET);
        } else {
          // The copy file is gone ("just ONE copy"): the page's other
          // copies are skipped and the job goes on with the next page.
          break;
        }
      }
      const int sheet = copyIndex + (pageCount - 1) * copyCount + 1;
      if (BeginPage(options, sheet, &job) != 0) {
        stop = true;
        break;
      }
      const int status = TransferPageBands(options, &job);
      (void)FinishPage(&job);
      if (useCopyFile && copyIndex == copyCount - 1) RemoveCopyFile();
      if (status != 0) {
        stop = true;
        break;
      }
    }
    if (!morePages) break;
  }
  RemoveCopyFile();
  IgnoreSigterm();

  if (pageCount > 0) {
    EndJobCommands(ctx);
    (void)gDriverOps.pfnEndJob();
    ctx->outputFlags = 0;
    StdoutFlush();
  }
  FreeBandMemory(&job);
  ReleaseRowBlock();
  SetCurrentJob(nullptr);
  delete device;
  FreePrintContext(ctx);
  delete band;
  ClearDriverOps();

  if (pageCount > 0) {
    std::fputs("INFO: The printer is ready to print.\n", stderr);
    return 0;
  }
  std::fputs("ERROR: No pages found!\n", stderr);
  return 1;
}
