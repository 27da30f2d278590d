#pragma once
// One PAPPL job of a Kestrin printer, printed by a FilterJob in the job's
// own thread. The job's command stream goes to the printer's device, its
// messages to the job's log (the first error also becomes the job's
// message), and a cancel of the job is seen through papplJobIsCanceled at
// the job's safe points. Pages come as PAPPL's raster lines, each centred
// on the paper's raster by RasterPage, as the CUPS driver places them.
#include <cstdint>
#include <optional>
#include <string>

#include <pappl/pappl.h>

#include "frontend/job_request.h"
#include "frontend/raster_page.h"
#include "job/filter_job.h"

class KestrinJob {
 public:
  KestrinJob(pappl_job_t* job, pappl_device_t* device);
  ~KestrinJob();
  KestrinJob(const KestrinJob&) = delete;
  KestrinJob& operator=(const KestrinJob&) = delete;

  // The job's settings from `request` (the paper information file at
  // `paperInfoPath`), then the job's records. False, with the error
  // reported, when the settings are refused or the records cannot be had.
  [[nodiscard]] bool Start(const PrintRequest& request, const char* paperInfoPath);
  [[nodiscard]] bool started() const { return started_; }
  // Begins page `page`, laid out as `header` says. False when the page
  // cannot be printed or the job stops.
  [[nodiscard]] bool StartPage(const cups_page_header2_t& header, unsigned page);
  // The page's next line; false when the job stops.
  [[nodiscard]] bool WriteLine(const unsigned char* line);
  // Ends the page: the rest of the paper's raster white, the page end and
  // its copies. False, with the error set, when fewer lines came than the
  // page has (a document cut short), or when the job stops.
  [[nodiscard]] bool EndPage(unsigned page);
  // Ends the job: its end commands, or the termination sequence of a
  // cancelled one. True when every byte reached the device and no error
  // was reported.
  [[nodiscard]] bool Finish();

  // A write to the device failed.
  [[nodiscard]] bool deviceFailed() const { return deviceError_ != 0; }
  // Sheets whose page end went out.
  [[nodiscard]] int sheets() const { return sheets_; }
  // Fail was called, or the job's settings were refused: no further page.
  [[nodiscard]] bool stopped() const { return stopping_; }
  // Reports an error of the Printer Application's own that fails the job:
  // logged, the job's message when it is the first, and the job stops as
  // a cancelled one does (a sheet that prints ends with the termination
  // sequence).
  void Fail(const std::string& text);

 private:
  static int Write(void* self, const uint8_t* data, size_t length);
  static void Flush(void* self);
  static void Message(void* self, const FilterMessage& message);
  static bool Canceled(void* self);
  static void SheetPrinted(void* self, int sheet, int page, int copyIndex);
  void ReportError(const char* text);
  void DeviceFailed(int errnum);

  pappl_job_t* job_;
  pappl_device_t* device_;
  FilterJob filter_;
  std::optional<RasterPage> page_;
  uint32_t pageHeight_ = 0;  // lines of the page begun
  bool started_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool stopping_ = false;  // the job's cancel check says so from now on
  bool messageSet_ = false;
  int deviceError_ = 0;  // errno of the first failed device write; 0 while none
  // Bytes the device has written (its metrics) when the job began, and the
  // bytes the job has handed to it since.
  size_t deviceBase_ = 0;
  size_t handed_ = 0;
  int sheets_ = 0;
};
