#pragma once
// The CUPS filter's job, in-process: the raster document read with libcups
// from a descriptor (standard input or the job's file), each page placed
// on the paper's raster by RasterPage (frontend/raster_page.h) and pushed
// into a FilterJob, the whole document read again for collated copies;
// the job's messages written as the lines CUPS reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include <cups/raster.h>

#include "base/errors.h"
#include "frontend/job_request.h"
#include "job/filter_job.h"

// The line CUPS reads for a message of the job: "ERROR: ", "WARNING: ",
// "INFO: " or "DEBUG: " by its level, then its text ("Error: A4 :out of
// setting range !!" is "ERROR: A4 :out of setting range").
[[nodiscard]] std::string CupsLine(const FilterMessage& message);
// A MessageSink emit that writes CupsLine to standard error.
void WriteCupsLine(void* context, const FilterMessage& message);

// The raster document of a job on one descriptor. For collated copies its
// bytes are kept, while the first copy reads them, in an unlinked file of
// $TMPDIR, from which every further copy reads the document again.
class RasterDocument {
 public:
  // The stream on `fd` (left open), printed `collatedCopies` times.
  RasterDocument(int fd, int collatedCopies);
  ~RasterDocument();
  RasterDocument(const RasterDocument&) = delete;
  RasterDocument& operator=(const RasterDocument&) = delete;

  // Opens the stream and reads the first page's header: null when there is
  // no first page (Print reports why). Reports to `messages` when the file
  // for collated copies cannot be made (the document then prints once).
  [[nodiscard]] const cups_page_header2_t* FirstPage(const MessageSink* messages);
  // Prints every page into `job` (started, its settings applied), then the
  // further collated copies; reports to the job's messages. False when an
  // ERROR: line of the document's was reported; a job that stopped (a
  // cancel, a failed write) says so in its own status.
  [[nodiscard]] bool Print(FilterJob* job);

  // The document's page and its copy (from 1) of the job's page `page`
  // (as JobCallbacks::sheetPrinted counts them, replayed pages counted on)
  // and copy index.
  struct Sheet {
    int page;
    int copy;
  };
  [[nodiscard]] Sheet SheetOf(int page, int copyIndex) const;

 private:
  // Where a pass reads its bytes (the job's input or the file of the
  // copies), and what became of it.
  struct Source {
    int fd = -1;
    int teeFd = -1;                 // >= 0: every byte read is kept there too
    const FilterJob* job = nullptr; // a read waiting for input ends when it stops
    bool ended = false;             // a read found the end of the input
    bool stopped = false;           // a read gave up: the job stopped
    bool teeFailed = false;
  };
  // libcups' read callback over a Source.
  static ssize_t Read(void* context, unsigned char* buffer, size_t length);

  enum class Pass { kDone, kStopped, kFailed };
  // The pages of one pass, from the one in `header` (when `have`: the
  // caller read the first header) on.
  Pass PrintPass(FilterJob* job, cups_raster_t* raster, const Source& source,
                 cups_page_header2_t* header, bool have);
  Pass PrintPage(FilterJob* job, cups_raster_t* raster, const Source& source,
                 const cups_page_header2_t& header);
  bool HoldLine(uint32_t bytes);

  int fd_;
  int collatedCopies_;
  int replayFd_ = -1;
  bool opened_ = false;  // FirstPage ran
  bool failed_ = false;  // an ERROR: line before the first page
  Source source_;
  cups_raster_t* raster_ = nullptr;
  cups_page_header2_t first_{};
  bool haveFirst_ = false;
  int documentPages_ = 0;  // known once the first copy is printed
  std::unique_ptr<uint8_t[]> line_;
  uint32_t lineBytes_ = 0;
};

// The whole job after the PPD: the first page's resolution into `request`,
// the settings logged ("DEBUG: rc: KEY=VALUE"), the paper information file
// at `paperInfoPath` checked, then a FilterJob with `callbacks` gets the
// settings and the document. The exit status: the job's, or 1 after an
// ERROR: line of the document's.
[[nodiscard]] int PrintRasterJob(RasterDocument* document, PrintRequest request,
                                 const char* paperInfoPath, const JobCallbacks& callbacks);
