#include "papp/kestrin_job.h"

#include <cerrno>
#include <cstring>

#include "settings/settings.h"

namespace {

pappl_loglevel_t LogLevelOf(MessageLevel level) {
  switch (level) {
    case MessageLevel::kDebug: return PAPPL_LOGLEVEL_DEBUG;
    case MessageLevel::kInfo: return PAPPL_LOGLEVEL_INFO;
    case MessageLevel::kWarning: return PAPPL_LOGLEVEL_WARN;
    case MessageLevel::kError: return PAPPL_LOGLEVEL_ERROR;
  }
  return PAPPL_LOGLEVEL_ERROR;
}

size_t DeviceBytesWritten(pappl_device_t* device) {
  pappl_devmetrics_t metrics{};
  papplDeviceGetMetrics(device, &metrics);
  return metrics.write_bytes;
}

}  // namespace

KestrinJob::KestrinJob(pappl_job_t* job, pappl_device_t* device)
    : job_(job),
      device_(device),
      filter_(JobCallbacks{
          .output = OutputSink{Write, Flush, this, false},
          .messages = MessageSink{Message, this},
          .cancel = CancelCheck{Canceled, this},
          // Signals are PAPPL's: a cancel comes through the cancel check.
          .sheetGuard = nullptr,
          .sheetGuardContext = nullptr,
          .sheetPrinted = SheetPrinted,
          .sheetPrintedContext = this,
      }) {
  // Whatever the device holds from before is written out, so that its
  // count of written bytes is where this job's stream starts.
  papplDeviceFlush(device_);
  deviceBase_ = DeviceBytesWritten(device_);
}

KestrinJob::~KestrinJob() = default;

bool KestrinJob::Start(const PrintRequest& request, const char* paperInfoPath) {
  // Both report a refused setting to the job's messages.
  FilterOptions* options = filter_.options();
  options->paperInfoPath = paperInfoPath;
  if (FillJobOptions(request, &options->rcInfo) != 0 || ApplySettings(options) != 0 ||
      !filter_.Start()) {
    // Refused settings are reported already; records that cannot be had
    // are reported by Finish.
    failed_ = stopping_ = true;
    return false;
  }
  started_ = true;
  return true;
}

bool KestrinJob::StartPage(const cups_page_header2_t& header, unsigned page) {
  RasterPageFormat format{};
  std::string error;
  if (!PageFormatOf(header, &format, &error)) {
    Fail("Page " + std::to_string(page) + ": " + error);
    return false;
  }
  if (!filter_.BeginPage()) return false;
  const FilterOptions* options = filter_.options();
  page_.emplace(&filter_, format, options->pixelsPerRow, options->rowsPerPage);
  pageHeight_ = format.height;
  return true;
}

bool KestrinJob::WriteLine(const unsigned char* line) {
  return page_.has_value() && page_->WriteLine(line);
}

bool KestrinJob::EndPage(unsigned page) {
  if (!page_.has_value()) return false;
  const uint32_t lines = page_->lines();
  if (lines < pageHeight_) {
    page_.reset();
    Fail("The document ended inside page " + std::to_string(page) + " (after " +
         std::to_string(lines) + " of its " + std::to_string(pageHeight_) + " lines)");
    return false;
  }
  const bool finished = page_->Finish();
  page_.reset();
  return finished && filter_.EndPage();
}

bool KestrinJob::Finish() {
  if (finished_) return false;
  finished_ = true;
  page_.reset();
  const int status = filter_.Finish();
  return status == 0 && !failed_ && deviceError_ == 0;
}

void KestrinJob::ReportError(const char* text) {
  failed_ = true;
  if (!messageSet_) {
    messageSet_ = true;
    papplJobSetMessage(job_, "%s", text);
  }
}

void KestrinJob::Fail(const std::string& text) {
  papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", text.c_str());
  ReportError(text.c_str());
  stopping_ = true;
}

void KestrinJob::DeviceFailed(int errnum) {
  if (deviceError_ != 0) return;
  deviceError_ = errnum != 0 ? errnum : EIO;
  const std::string text = std::string("Unable to write to the printer: ") + std::strerror(deviceError_);
  papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", text.c_str());
  ReportError(text.c_str());
}

int KestrinJob::Write(void* self, const uint8_t* data, size_t length) {
  auto* kx = static_cast<KestrinJob*>(self);
  // A failure the device kept to itself at the last flush fails this write.
  if (kx->deviceError_ != 0) return kx->deviceError_;
  errno = 0;
  // PAPPL's devices write all they are given or fail: a short count fails.
  if (papplDeviceWrite(kx->device_, data, length) != static_cast<ssize_t>(length)) {
    kx->DeviceFailed(errno);
    return kx->deviceError_;
  }
  kx->handed_ += length;
  return 0;
}

void KestrinJob::Flush(void* self) {
  auto* kx = static_cast<KestrinJob*>(self);
  if (kx->deviceError_ != 0) return;
  errno = 0;
  papplDeviceFlush(kx->device_);
  // PAPPL's device keeps small writes in a buffer of its own, and its
  // flush says nothing of a failure: the bytes it wrote tell.
  if (DeviceBytesWritten(kx->device_) - kx->deviceBase_ < kx->handed_) kx->DeviceFailed(errno);
}

void KestrinJob::Message(void* self, const FilterMessage& message) {
  auto* kx = static_cast<KestrinJob*>(self);
  papplLogJob(kx->job_, LogLevelOf(message.level), "%s", message.text);
  if (message.level == MessageLevel::kError) kx->ReportError(message.text);
}

bool KestrinJob::Canceled(void* self) {
  auto* kx = static_cast<KestrinJob*>(self);
  return kx->stopping_ || papplJobIsCanceled(kx->job_);
}

void KestrinJob::SheetPrinted(void* self, int sheet, int page, int copyIndex) {
  auto* kx = static_cast<KestrinJob*>(self);
  ++kx->sheets_;
  papplLogJob(kx->job_, PAPPL_LOGLEVEL_DEBUG, "Sheet printed (sheet page copy: %d %d %d)", sheet,
              page, copyIndex + 1);
}
