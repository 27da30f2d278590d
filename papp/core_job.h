#pragma once
// One job of the filter core for the Printer Application. The core runs in
// a child process forked from the job's thread (its option table, SIGTERM
// handling and standard output are process-wide); pages go to it as binary
// PPM pages of the paper's raster size through a pipe, and its command
// stream comes back through another pipe to the printer's device.
#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <pappl/pappl.h>

// How the lines of a page are laid out.
enum class LineFormat { kBlack1, kGray8, kRgb8 };

struct CoreJobSetup {
  std::string rcText;     // the whole rc file
  std::string paperinf;   // path of the paper information file
  int rasterWidth = 0;    // the paper's raster size at the job's resolution
  int rasterHeight = 0;
};

class CoreJob {
 public:
  CoreJob(pappl_job_t* job, pappl_device_t* device) : job_(job), device_(device) {}
  ~CoreJob();
  CoreJob(const CoreJob&) = delete;
  CoreJob& operator=(const CoreJob&) = delete;

  // Forks the core. False with the job's message set when it cannot start.
  bool Start(const CoreJobSetup& setup);
  bool started() const { return child_ > 0; }
  // A page of `width` x `height` lines in `format`, centred on the paper's
  // raster: cropped where larger, padded with white where smaller.
  bool StartPage(int width, int height, LineFormat format);
  bool WriteLine(int y, const unsigned char* line);
  // Pads the page to its end. False when fewer lines came than the page
  // has (a stream cut short), with the error set.
  bool EndPage();
  bool deviceFailed() const { return deviceFailed_; }
  int sheets() const { return sheets_; }
  int pages() const { return pages_; }
  // Ends the input; waits for the core. A cancelled job is stopped with
  // SIGTERM first, so the core ends its sheet and the job. True when the core
  // finished cleanly and every byte reached the device.
  bool Finish(bool cancel);
  const std::string& error() const { return error_; }
  void SetError(const std::string& message);

 private:
  static void* RelayMain(void* self);
  void Relay();
  bool WriteAll(const unsigned char* data, size_t length);

  pappl_job_t* job_;
  pappl_device_t* device_;
  pid_t child_ = -1;
  int pageFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  pthread_t relay_{};
  bool relayRunning_ = false;
  bool deviceFailed_ = false;
  bool pipeFailed_ = false;
  bool finished_ = false;
  std::string error_;
  int rasterWidth_ = 0;
  int rasterHeight_ = 0;
  // The current page.
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  int offsetX_ = 0;  // page column of the raster's column 0 (negative: padding)
  int offsetY_ = 0;
  int rowsOut_ = 0;
  int linesIn_ = 0;  // lines of the page received
  int pages_ = 0;    // pages started
  int sheets_ = 0;   // sheets the core reported printed
  LineFormat format_ = LineFormat::kRgb8;
  std::vector<unsigned char> row_;
  std::vector<unsigned char> white_;
};
