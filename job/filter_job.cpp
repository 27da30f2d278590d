#include "job/filter_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/errors.h"
#include "base/termination.h"
#include "command/commands.h"
#include "command/output_writer.h"
#include "job/copy_file.h"
#include "job/driver.h"
#include "job/job_resources.h"
#include "job/ppm_header.h"
#include "job/print_context.h"
#include "job/termination.h"
#include "job/work_memory.h"
#include "settings/settings.h"

namespace {

// How one step of a sheet ended.
enum class SheetStatus {
  kOk,
  kFailed,        // the sheet failed; the job ends normally
  kTerminated,    // a termination request stopped the sheet
  kOutputFailed,  // a write to the printer failed: the job stops at once
};

// Reads up to `want` bytes from the page input. A read interrupted by a
// termination request stops short (the caller looks at the request);
// otherwise it goes on where it stopped.
size_t ReadInput(FILE* input, uint8_t* dest, size_t want, const FilterJob& job) {
  size_t got = 0;
  while (got < want) {
    // A request that came before the read starts is not left waiting for input.
    if (job.StopRequested()) break;
    errno = 0;
    const size_t n = std::fread(dest + got, 1, want - got, input);
    got += n;
    if (got == want) break;
    if (std::ferror(input) && (errno == EINTR || errno == EAGAIN)) {
      std::clearerr(input);
      if (job.StopRequested()) break;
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

}  // namespace


struct FilterJob::State {
  JobCallbacks callbacks;
  JobSeams seams;
  FilterOptions options{};
  TerminationState termination{};
  OutputWriter output{};
  JobResources resources;
  JobState job{};
  DeviceSettings* device = nullptr;
  PrintContext* ctx = nullptr;
  BandBuffer* band = nullptr;
  bool started = false;
  bool recordsFailed = false;

  // The job.
  int pageCount = 0;
  int copyCount = 1;
  int copyIndex = 0;
  bool useCopyFile = false;
  bool stop = false;
  bool terminated = false;
  bool sheetEnded = true;  // the last sheet begun has its page end

  // The sheet being printed from the caller's bytes.
  bool pageOpen = false;
  SheetStatus sent = SheetStatus::kOk;  // how its bands went
  bool pageDone = false;                // every band of the page went out (or failed)
  bool inputEnded = false;              // the page was cut short
  int32_t rowsDone = 0;
  uint8_t* rows = nullptr;              // the band being filled; null before its first byte
  size_t bandFill = 0;

  const MessageSink* messages() const { return &callbacks.messages; }
  SheetStatus Stopped() const {
    return OutputFailure(&termination) != 0 ? SheetStatus::kOutputFailed : SheetStatus::kTerminated;
  }
  bool StopRequested() const { return TerminationRequested(&termination); }

  int32_t CurrentBandRows() const {
    // The last band holds the rows that remain.
    return job.bandIndex + 1 == job.bandCount ? job.lastBandRows : job.bandRows;
  }
  size_t CurrentBandBytes() const {
    return static_cast<size_t>(options.bytesPerRow) * static_cast<size_t>(CurrentBandRows());
  }

  SheetStatus BeginSheet(int sheet);
  SheetStatus SendBand(uint8_t* bandRows);
  void BandSent();
  SheetStatus FillAndSendRemainingBands();
  SheetStatus TransferCopyBands();
  SheetStatus FinishSheet();
  // The sheet's bands went out (`sent`): its page end, the notice, and
  // whether the job goes on.
  bool CompleteSheet(SheetStatus sentStatus);
  void ReleaseRecords();
  void StopJob(SheetStatus status) {
    terminated = status == SheetStatus::kTerminated;
    stop = true;
  }
};

FilterJob::FilterJob(const JobCallbacks& callbacks, const JobSeams& seams)
    : s_(new State{}) {
  s_->callbacks = callbacks;
  s_->seams = seams;
  s_->termination.cancel = callbacks.cancel;
  s_->output.sink = callbacks.output;
  s_->output.termination = &s_->termination;
  JobResources& res = s_->resources;
  res.messages = s_->messages();
  res.termination = &s_->termination;
  res.output = &s_->output;
  res.sheetGuard = callbacks.sheetGuard;
  res.sheetGuardContext = callbacks.sheetGuardContext;
  // The settings readers report where the job's messages go.
  InitRcInfo(&s_->options.rcInfo, s_->messages());
}

FilterJob::~FilterJob() {
  // A job its caller never finished still releases what it holds, without
  // a further byte or message: the caller's sink may be gone by now.
  if (s_->started) s_->ReleaseRecords();
}

FilterOptions* FilterJob::options() { return &s_->options; }
const MessageSink* FilterJob::messages() const { return s_->messages(); }
bool FilterJob::StopRequested() const { return s_->StopRequested(); }
int FilterJob::pages() const { return s_->pageCount; }

bool FilterJob::Start(int32_t streamedBandBytes) {
  State& s = *s_;
  if (s.started) return true;
  InstallDriverOps(&s.resources.ops);
  const bool fail = s.seams.failJobRecords;
  s.device = fail ? nullptr : new (std::nothrow) DeviceSettings{};
  s.ctx = fail ? nullptr : AllocPrintContext();
  s.band = fail ? nullptr : new (std::nothrow) BandBuffer{};
  if (s.device == nullptr || s.ctx == nullptr || s.band == nullptr) {
    delete s.device;
    FreePrintContext(s.ctx);
    delete s.band;
    s.device = nullptr;
    s.ctx = nullptr;
    s.band = nullptr;
    ClearDriverOps(&s.resources.ops);
    s.recordsFailed = true;
    return false;
  }
  s.ctx->output = &s.output;
  s.resources.streamedBandBytes = streamedBandBytes;
  s.job.device = s.device;
  s.job.context = s.ctx;
  s.job.band = s.band;
  s.job.resources = &s.resources;
  s.started = true;
  return true;
}

SheetStatus FilterJob::State::BeginSheet(int sheet) {
  GuardSheet(&resources, true);
  job.bandIndex = 0;
  if (sheet == 1) {
    const uint16_t status = resources.ops.pfnStartJob(&options, &job);
    if (status != 0) {
      ReportJobMessage(messages(), MSG_START_JOB_FAILED);
      return SheetStatus::kFailed;
    }
  }
  const uint16_t status = resources.ops.pfnStartPage(&options, &job);
  if (status != 0) {
    ReportJobMessage(messages(), MSG_START_PAGE_FAILED);
    return SheetStatus::kFailed;
  }
  if (StopRequested()) return Stopped();
  return SheetStatus::kOk;
}

// Renders and sends one band whose rows are in `bandRows`; the band's rows
// were already kept in the copy file where there is one.
SheetStatus FilterJob::State::SendBand(uint8_t* bandRows) {
  if (StopRequested()) return Stopped();
  job.rowData = bandRows;
  const uint16_t status = resources.ops.pfnSendBandData(&options, &job);
  resources.rowBuffer.Free();
  if (status == kSendBandTerminated || OutputFailure(&termination) != 0) return Stopped();
  if (status != 0) return SheetStatus::kFailed;
  BandSent();
  return SheetStatus::kOk;
}

void FilterJob::State::BandSent() {
  ++job.bandIndex;
  rowsDone += job.bandRows;
  rows = nullptr;
  bandFill = 0;
  if (!(rowsDone < options.rowsPerPage && job.bandRows > 0)) pageDone = true;
}

// The page input ended before the page did: the missing rows print as
// white paper rather than as the previous page's pixels, in this band and
// in every band that follows.
SheetStatus FilterJob::State::FillAndSendRemainingBands() {
  while (!pageDone) {
    if (rows == nullptr) {
      if (resources.rowBuffer.Alloc(messages(), options.bytesPerRow, job.bandRows) != 0) {
        return SheetStatus::kFailed;
      }
      rows = resources.rowBuffer.Current();
      bandFill = 0;
    }
    const size_t bandBytes = CurrentBandBytes();
    std::memset(rows + bandFill, 0xFF, bandBytes - bandFill);
    inputEnded = true;
    if (HasCopyFile(&resources.copyFile) && !WriteCopyFile(&resources.copyFile, rows, bandBytes)) {
      ReportJobMessage(messages(), MSG_COPY_WRITE_FAILED);
      RemoveCopyFile(&resources.copyFile);
    }
    if (const SheetStatus st = SendBand(rows); st != SheetStatus::kOk) return st;
  }
  return SheetStatus::kOk;
}

// The bands of a later uncollated copy, read back from the copy file.
SheetStatus FilterJob::State::TransferCopyBands() {
  rowsDone = 0;
  pageDone = options.rowsPerPage == 0;
  while (!pageDone) {
    if (resources.rowBuffer.Alloc(messages(), options.bytesPerRow, job.bandRows) != 0) {
      return SheetStatus::kFailed;
    }
    uint8_t* bandRows = resources.rowBuffer.Current();
    if (!HasCopyFile(&resources.copyFile)) return SheetStatus::kFailed;
    if (!ReadCopyFile(&resources.copyFile, bandRows, CurrentBandBytes())) {
      ReportJobMessage(messages(), MSG_COPY_READ_FAILED);
      return SheetStatus::kFailed;
    }
    if (const SheetStatus st = SendBand(bandRows); st != SheetStatus::kOk) return st;
  }
  return SheetStatus::kOk;
}

SheetStatus FilterJob::State::FinishSheet() {
  if (resources.ops.pfnEndPage(&job) != 0) {
    return OutputFailure(&termination) != 0 ? SheetStatus::kOutputFailed : SheetStatus::kFailed;
  }
  SinkFlush(&output);
  // A request that came while the sheet was printed ends the job now; the
  // sheet itself is whole.
  if (StopRequested()) return Stopped();
  GuardSheet(&resources, false);
  return SheetStatus::kOk;
}

bool FilterJob::State::CompleteSheet(SheetStatus sentStatus) {
  // A sheet that stopped early gets no page end: the termination sequence
  // ends it, and a failed output takes no more bytes.
  if (sentStatus == SheetStatus::kTerminated || sentStatus == SheetStatus::kOutputFailed) {
    StopJob(sentStatus);
    return false;
  }
  const SheetStatus finished = FinishSheet();
  sheetEnded = finished != SheetStatus::kFailed && finished != SheetStatus::kOutputFailed;
  if (finished == SheetStatus::kTerminated || finished == SheetStatus::kOutputFailed) {
    StopJob(finished);
    return false;
  }
  if (finished == SheetStatus::kOk && callbacks.sheetPrinted != nullptr) {
    const int sheet = copyIndex + (pageCount - 1) * copyCount + 1;
    callbacks.sheetPrinted(callbacks.sheetPrintedContext, sheet, pageCount, copyIndex);
  }
  if (useCopyFile && copyIndex == copyCount - 1) RemoveCopyFile(&resources.copyFile);
  if (sentStatus != SheetStatus::kOk) {
    stop = true;
    return false;
  }
  return true;
}

void FilterJob::State::ReleaseRecords() {
  started = false;
  RemoveCopyFile(&resources.copyFile);
  FreeBandMemory(&job);
  FreeGrayMemory(&job);
  resources.rowBuffer.Release();
  delete device;
  FreePrintContext(ctx);
  delete band;
  device = nullptr;
  ctx = nullptr;
  band = nullptr;
  job = JobState{};
  ClearDriverOps(&resources.ops);
}

bool FilterJob::BeginPage() {
  State& s = *s_;
  if (!s.started || s.stop) return false;
  if (s.pageOpen && !EndPage()) return false;
  ++s.pageCount;
  if (s.pageCount == 1) {
    s.copyCount =
        (s.options.collate == 1 || s.options.copies <= 1) ? 1 : s.options.copies;
  }
  s.useCopyFile = s.options.collate == 0 && s.copyCount > 1;
  s.copyIndex = 0;
  if (s.useCopyFile) {
    // Armed before the copy file exists, so that no termination request
    // can end the process and leave the file behind.
    GuardSheet(&s.resources, true);
    if (!OpenCopyFile(&s.resources.copyFile)) ReportJobMessage(s.messages(), MSG_COPY_CREATE_FAILED);
  }
  const SheetStatus begun = s.BeginSheet((s.pageCount - 1) * s.copyCount + 1);
  s.sheetEnded = false;
  if (begun != SheetStatus::kOk) {
    s.StopJob(begun);
    return false;
  }
  s.pageOpen = true;
  s.sent = SheetStatus::kOk;
  s.rowsDone = 0;
  s.pageDone = s.options.rowsPerPage == 0;
  s.inputEnded = false;
  s.rows = nullptr;
  s.bandFill = 0;
  return true;
}

uint8_t* FilterJob::PageSpace(size_t* room) {
  State& s = *s_;
  *room = 0;
  if (!s.pageOpen || s.pageDone || s.sent != SheetStatus::kOk) return nullptr;
  if (s.rows == nullptr) {
    if (s.resources.rowBuffer.Alloc(s.messages(), s.options.bytesPerRow, s.job.bandRows) != 0) {
      s.sent = SheetStatus::kFailed;
      s.pageDone = true;
      return nullptr;
    }
    s.rows = s.resources.rowBuffer.Current();
    s.bandFill = 0;
  }
  *room = s.CurrentBandBytes() - s.bandFill;
  return s.rows + s.bandFill;
}

bool FilterJob::PageFilled(size_t bytes) {
  State& s = *s_;
  if (!s.pageOpen || s.rows == nullptr || s.sent != SheetStatus::kOk) return !s.stop;
  const size_t bandBytes = s.CurrentBandBytes();
  s.bandFill += bytes < bandBytes - s.bandFill ? bytes : bandBytes - s.bandFill;
  if (s.bandFill < bandBytes) return true;
  if (s.StopRequested()) {
    s.sent = s.Stopped();
  } else {
    if (HasCopyFile(&s.resources.copyFile) &&
        !WriteCopyFile(&s.resources.copyFile, s.rows, bandBytes)) {
      ReportJobMessage(s.messages(), MSG_COPY_WRITE_FAILED);
      RemoveCopyFile(&s.resources.copyFile);
    }
    s.sent = s.SendBand(s.rows);
  }
  if (s.sent == SheetStatus::kTerminated || s.sent == SheetStatus::kOutputFailed) {
    s.pageOpen = false;
    (void)s.CompleteSheet(s.sent);
    return false;
  }
  return true;
}

bool FilterJob::WritePage(const uint8_t* data, size_t length) {
  while (length > 0) {
    size_t room = 0;
    uint8_t* dest = PageSpace(&room);
    if (dest == nullptr) return !s_->stop;  // the page wants no more
    const size_t n = length < room ? length : room;
    std::memcpy(dest, data, n);
    data += n;
    length -= n;
    if (!PageFilled(n)) return false;
  }
  return true;
}

bool FilterJob::EndPage() {
  State& s = *s_;
  if (!s.pageOpen) return !s.stop;
  s.pageOpen = false;
  if (s.sent == SheetStatus::kOk && !s.pageDone) {
    // The input ended before the page: a request that stopped the input
    // ends the job; a page without a byte of its first band is reported;
    // any other prints white from where its rows stopped.
    if (s.StopRequested()) {
      s.sent = s.Stopped();
    } else if (s.bandFill == 0 && s.job.bandIndex == 0) {
      ReportJobMessage(s.messages(), MSG_READ_PIXELS_FAILED);
    } else {
      s.sent = s.FillAndSendRemainingBands();
    }
  }
  if (!s.CompleteSheet(s.sent)) return false;
  // The page's other uncollated copies, from the copy file.
  for (s.copyIndex = 1; s.copyIndex < s.copyCount; ++s.copyIndex) {
    if (s.useCopyFile) {
      if (HasCopyFile(&s.resources.copyFile)) {
        RewindCopyFile(&s.resources.copyFile);
      } else {
        // The copy file is gone ("just ONE copy"): the page's other copies
        // are skipped and the job goes on with the next page.
        break;
      }
    }
    const SheetStatus begun = s.BeginSheet(s.copyIndex + (s.pageCount - 1) * s.copyCount + 1);
    s.sheetEnded = false;
    if (begun != SheetStatus::kOk) {
      s.StopJob(begun);
      return false;
    }
    if (!s.CompleteSheet(s.TransferCopyBands())) return false;
  }
  return true;
}

int FilterJob::Finish() {
  State& s = *s_;
  // Without its records the job cannot print a thing: say so, rather than
  // let the spooler take the job for printed.
  if (s.recordsFailed) {
    s.recordsFailed = false;
    return ReportError(s.messages(), ERR_NO_MEMORY, nullptr);
  }
  if (!s.started) return 1;
  if (s.pageOpen) (void)EndPage();
  s.started = false;
  RemoveCopyFile(&s.resources.copyFile);
  GuardSheet(&s.resources, false);

  PrintContext* ctx = s.ctx;
  if (OutputFailure(&s.termination) != 0) {
    // A printer that takes no more bytes gets no job end either; the
    // end-job operation still releases the hold buffer.
    if (s.pageCount > 0) (void)s.resources.ops.pfnEndJob(&s.job);
  } else if (s.terminated) {
    EndTerminatedJob(&s.job, s.sheetEnded);
  } else if (s.pageCount > 0) {
    EndJobCommands(ctx);
    (void)s.resources.ops.pfnEndJob(&s.job);
    ctx->outputFlags = 0;
    SinkFlush(&s.output);
  }
  s.ReleaseRecords();

  // Lost output is never success, not even for a terminated job.
  if (OutputFailure(&s.termination) != 0) {
    return ReportOutputFailure(s.messages(), OutputFailure(&s.termination));
  }
  // A terminated job ends quietly with status 0.
  if (s.terminated) return 0;
  if (s.pageCount > 0) {
    ReportJobMessage(s.messages(), MSG_PRINTER_READY);
    return 0;
  }
  ReportJobMessage(s.messages(), MSG_NO_PAGES);
  return 1;
}

int FilterJob::Print(const RowSource& source, int32_t streamedBandBytes) {
  if (!Start(streamedBandBytes)) return Finish();
  for (;;) {
    const int next = source.nextPage(source.context);
    if (next == 0) break;
    if (next < 0) {
      ReportError(messages(), ERR_PRINT_PHASE, nullptr);
      break;
    }
    if (!BeginPage()) break;
    // The page's bytes, read a band at a time straight into the row buffer.
    size_t room = 0;
    bool going = true;
    for (uint8_t* dest = PageSpace(&room); dest != nullptr; dest = PageSpace(&room)) {
      const size_t got = source.readRows(source.context, dest, room);
      if (got < room && StopRequested()) break;
      if (!PageFilled(got)) {
        going = false;
        break;
      }
      if (got < room) break;
    }
    if (!going || !EndPage()) break;
  }
  return Finish();
}

namespace {

// The PPM pages of a stream: each page a strictly tokenised "P6" header
// (whose numbers the job does not use: its raster size comes from the
// settings), then the page's rows.
struct PpmSource {
  FILE* input;
  const FilterJob* job;
};

int NextPpmPage(void* context) {
  const int header = ReadPpmHeader(static_cast<PpmSource*>(context)->input);
  return header == 0 ? 1 : header == 1 ? 0 : -1;
}

size_t ReadPpmRows(void* context, uint8_t* dest, size_t length) {
  const auto* s = static_cast<PpmSource*>(context);
  return ReadInput(s->input, dest, length, *s->job);
}

}  // namespace

int FilterJob::PrintPpm(FILE* input) {
  WidenInputPipe(input);
  PpmSource source{input, this};
  return Print(RowSource{NextPpmPage, ReadPpmRows, &source}, StreamedBandBytes(input));
}
