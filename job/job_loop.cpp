#include "job/job_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/errors.h"
#include "base/termination.h"
#include "command/commands.h"
#include "command/stdout_sink.h"
#include "job/copy_file.h"
#include "job/driver.h"
#include "job/ppm_header.h"
#include "job/row_buffer.h"
#include "job/termination.h"
#include "job/work_memory.h"
#include "job/print_context.h"
#include "settings/settings.h"

namespace {

// Job-wide state; one job per process.
int copyCount = 1;
int copyIndex = 0;

bool testFailJobRecords = false;
SheetPrintedHook sheetPrinted = nullptr;

// Reads up to `want` bytes from the page input. A read interrupted by a
// termination request stops short (the caller looks at the request);
// otherwise it goes on where it stopped.
size_t ReadInput(FILE* input, uint8_t* dest, size_t want) {
  size_t got = 0;
  while (got < want) {
    // A request that came before the read starts is not left waiting for input.
    if (TerminationRequested()) break;
    errno = 0;
    const size_t n = std::fread(dest + got, 1, want - got, input);
    got += n;
    if (got == want) break;
    if (std::ferror(input) && (errno == EINTR || errno == EAGAIN)) {
      std::clearerr(input);
      if (TerminationRequested()) break;
      continue;
    }
    break;
  }
  return got;
}

// Bytes the input pipe may hold: about one streamed band, so that the
// program writing the pages runs ahead while a band is encoded.
constexpr int kInputPipeBytes = 1 << 20;

// Widens the input's buffer when it is a pipe (Linux); on any other input,
// or when the system refuses, the input stays as it is.
void WidenInputPipe(FILE* input) {
#ifdef F_SETPIPE_SZ
  const int fd = input != nullptr ? ::fileno(input) : -1;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    (void)::fcntl(fd, F_SETPIPE_SZ, kInputPipeBytes);
  }
#else
  (void)input;
#endif
}

// Why a sheet stopped early: the printer's output failed, or the job was
// terminated.
SheetStatus Stopped() {
  return OutputFailure() != 0 ? SheetStatus::kOutputFailed : SheetStatus::kTerminated;
}

}  // namespace

void SetJobRecordAllocFailureForTesting(bool fail) { testFailJobRecords = fail; }
void SetSheetPrintedHook(SheetPrintedHook hook) { sheetPrinted = hook; }

SheetStatus BeginPage(FilterOptions* options, int sheet, JobState* job) {
  InstallSigtermHandler();
  job->bandIndex = 0;
  if (sheet == 1) {
    const uint16_t status = gDriverOps.pfnStartJob(options, job);
    if (status != 0) {
      ReportJobMessage(nullptr, MSG_START_JOB_FAILED);
      return SheetStatus::kFailed;
    }
  }
  const uint16_t status = gDriverOps.pfnStartPage(options, job);
  if (status != 0) {
    ReportJobMessage(nullptr, MSG_START_PAGE_FAILED);
    return SheetStatus::kFailed;
  }
  if (TerminationRequested()) return Stopped();
  return SheetStatus::kOk;
}

SheetStatus TransferPageBands(FilterOptions* options, JobState* job) {
  if (options->rowsPerPage == 0) return SheetStatus::kOk;
  int32_t rowsDone = 0;
  bool inputEnded = false;  // the page was cut short by the end of the input
  do {
    if (AllocRowBuffer(options->bytesPerRow, job->bandRows) != 0) return SheetStatus::kFailed;
    uint8_t* rows = CurrentRowBuffer();
    // The last band holds the rows that remain.
    const int32_t bandRows = job->bandIndex + 1 == job->bandCount ? job->lastBandRows : job->bandRows;
    const size_t bandBytes = static_cast<size_t>(options->bytesPerRow) * static_cast<size_t>(bandRows);
    if (copyIndex != 0) {
      if (!HasCopyFile()) return SheetStatus::kFailed;
      if (!ReadCopyFile(rows, bandBytes)) {
        ReportJobMessage(nullptr, MSG_COPY_READ_FAILED);
        return SheetStatus::kFailed;
      }
    } else {
      const size_t got = inputEnded ? 0 : ReadInput(options->input, rows, bandBytes);
      if (TerminationRequested()) return Stopped();
      if (got == 0 && job->bandIndex == 0) {
        ReportJobMessage(nullptr, MSG_READ_PIXELS_FAILED);
        return SheetStatus::kOk;
      }
      // A page cut short by the end of the input prints its missing rows
      // as white paper rather than as the previous page's pixels, in this
      // band and in every band that follows.
      if (got < bandBytes) {
        std::memset(rows + got, 0xFF, bandBytes - got);
        inputEnded = true;
      }
      if (HasCopyFile() && !WriteCopyFile(rows, bandBytes)) {
        ReportJobMessage(nullptr, MSG_COPY_WRITE_FAILED);
        RemoveCopyFile();
      }
    }
    if (TerminationRequested()) return Stopped();
    job->rowData = rows;
    const uint16_t status = gDriverOps.pfnSendBandData(options, job);
    FreeRowBuffer();
    if (status == kSendBandTerminated || OutputFailure() != 0) return Stopped();
    if (status != 0) return SheetStatus::kFailed;
    ++job->bandIndex;
    rowsDone += job->bandRows;
  } while (rowsDone < options->rowsPerPage && job->bandRows > 0);
  return SheetStatus::kOk;
}

SheetStatus FinishPage(JobState* job) {
  if (gDriverOps.pfnEndPage(job) != 0) {
    return OutputFailure() != 0 ? SheetStatus::kOutputFailed : SheetStatus::kFailed;
  }
  StdoutFlush();
  // A request that came while the sheet was printed ends the job now; the
  // sheet itself is whole.
  if (TerminationRequested()) return Stopped();
  IgnoreSigterm();
  return SheetStatus::kOk;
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
    return ReportError(nullptr, ERR_NO_MEMORY, nullptr);
  }
  WidenInputPipe(options->input);
  JobState job{};
  job.device = device;
  job.context = ctx;
  job.band = band;
  SetCurrentJob(&job);

  int pageCount = 0;
  bool morePages = true;
  bool stop = false;
  bool terminated = false;
  bool sheetEnded = true;  // the last sheet begun has its page end
  while (!stop) {
    const int header = ReadPpmHeader(options->input);
    if (header == 1) morePages = false;
    if (header == -1) {
      ReportError(nullptr, ERR_PRINT_PHASE, nullptr);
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
          // Armed before the copy file exists, so that no termination
          // request can end the process and leave the file behind.
          InstallSigtermHandler();
          if (!OpenCopyFile()) ReportJobMessage(nullptr, MSG_COPY_CREATE_FAILED);
        } else if (HasCopyFile()) {
          RewindCopyFile();
        } else {
          // The copy file is gone ("just ONE copy"): the page's other
          // copies are skipped and the job goes on with the next page.
          break;
        }
      }
      const int sheet = copyIndex + (pageCount - 1) * copyCount + 1;
      const SheetStatus begun = BeginPage(options, sheet, &job);
      sheetEnded = false;
      if (begun != SheetStatus::kOk) {
        terminated = begun == SheetStatus::kTerminated;
        stop = true;
        break;
      }
      const SheetStatus sent = TransferPageBands(options, &job);
      // A sheet that stopped early gets no page end: the termination
      // sequence ends it, and a failed output takes no more bytes.
      if (sent == SheetStatus::kTerminated || sent == SheetStatus::kOutputFailed) {
        terminated = sent == SheetStatus::kTerminated;
        stop = true;
        break;
      }
      const SheetStatus finished = FinishPage(&job);
      sheetEnded = finished != SheetStatus::kFailed && finished != SheetStatus::kOutputFailed;
      if (finished == SheetStatus::kTerminated || finished == SheetStatus::kOutputFailed) {
        terminated = finished == SheetStatus::kTerminated;
        stop = true;
        break;
      }
      if (finished == SheetStatus::kOk && sheetPrinted != nullptr) {
        sheetPrinted(sheet, pageCount, copyIndex);
      }
      if (useCopyFile && copyIndex == copyCount - 1) RemoveCopyFile();
      if (sent != SheetStatus::kOk) {
        stop = true;
        break;
      }
    }
    if (!morePages) break;
  }
  RemoveCopyFile();
  IgnoreSigterm();

  if (OutputFailure() != 0) {
    // A printer that takes no more bytes gets no job end either; the
    // end-job operation still releases the hold buffer.
    if (pageCount > 0) (void)gDriverOps.pfnEndJob();
  } else if (terminated) {
    EndTerminatedJob(ctx, sheetEnded);
  } else if (pageCount > 0) {
    EndJobCommands(ctx);
    (void)gDriverOps.pfnEndJob();
    ctx->outputFlags = 0;
    StdoutFlush();
  }
  FreeBandMemory(&job);
  FreeGrayMemory(&job);
  ReleaseRowBlock();
  SetCurrentJob(nullptr);
  delete device;
  FreePrintContext(ctx);
  delete band;
  ClearDriverOps();

  // Lost output is never success, not even for a terminated job.
  if (OutputFailure() != 0) return ReportOutputFailure(nullptr, OutputFailure());
  // A terminated job ends quietly with status 0.
  if (terminated) return 0;
  if (pageCount > 0) {
    ReportJobMessage(nullptr, MSG_PRINTER_READY);
    return 0;
  }
  ReportJobMessage(nullptr, MSG_NO_PAGES);
  return 1;
}
