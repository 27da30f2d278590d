#pragma once
// FilterJob: one print job of the filter, called in-process. The object
// owns everything the job needs: its settings (FilterOptions with the option
// values), the device settings, the rendering context with the stage
// records, the band records, the row buffer, the copy file, the driver
// operations, the output writer and the termination state. Nothing of a job
// lives outside it, so jobs on different threads of one process print side
// by side, each exactly as it prints alone.
//
// The caller supplies the edges (JobCallbacks): where the command stream
// goes, where messages go, how a cancel is seen. Pages are pulled from a
// row source (Print; PrintPpm for the PPM stream kxfilter reads) or pushed
// by the caller one page at a time (Start, BeginPage, PageSpace/PageFilled
// or WritePage, EndPage, Finish), each page as rows of the paper's raster
// size (options()->pixelsPerRow x rowsPerPage, 3 bytes a pixel).
//
// A job is used from one thread at a time; its helpers are its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/errors.h"
#include "base/termination.h"
#include "command/output_writer.h"
#include "job/driver.h"
#include "settings/settings.h"

struct JobCallbacks {
  OutputSink output;     // the command stream
  MessageSink messages;  // null emit: standard error, as kxfilter writes them
  CancelCheck cancel;    // polled at the safe points while a sheet prints
  // Told when a sheet starts (true) and when it is over (false); kxfilter
  // catches SIGTERM only while a sheet prints. Optional.
  void (*sheetGuard)(void* context, bool printing);
  void* sheetGuardContext;
  // Called once for every sheet whose page end went out: its running sheet
  // number (1 for the first of the job), the page number and the copy index
  // (0 for the first copy of the page). Optional.
  void (*sheetPrinted)(void* context, int sheet, int page, int copyIndex);
  void* sheetPrintedContext;
};

// Where a job pulls its pages from (Print): the pages one after another,
// each as the bytes of its rows of the paper's raster.
struct RowSource {
  // Moves to the next page: 1 a page follows, 0 no more pages, -1 the input
  // is broken (reported by the job as a print-phase error).
  int (*nextPage)(void* context);
  // Reads up to `length` bytes of the page's rows into `dest`; fewer only
  // at the end of the input or when the job's StopRequested() turned true
  // while it waited.
  size_t (*readRows)(void* context, uint8_t* dest, size_t length);
  void* context;
};

// What tests may make a job do that no real job does.
struct JobSeams {
  bool failJobRecords = false;  // the job's records cannot be allocated
};

class FilterJob {
 public:
  explicit FilterJob(const JobCallbacks& callbacks, const JobSeams& seams = {});
  ~FilterJob();
  FilterJob(const FilterJob&) = delete;
  FilterJob& operator=(const FilterJob&) = delete;

  // The job's settings, to be filled before the first page: by the command
  // line and ReadSettings (files), or typed through ApplySettings.
  [[nodiscard]] FilterOptions* options();
  [[nodiscard]] const MessageSink* messages() const;

  // Prints every page of `source` (Start to Finish); the exit status (0 when
  // at least one page was read, 1 when none, 9 without memory, 13 when the
  // output failed).
  [[nodiscard]] int Print(const RowSource& source, int32_t streamedBandBytes = kPipedBandBytes);
  // Print of the binary PPM pages of `input` (kxfilter's input).
  [[nodiscard]] int PrintPpm(FILE* input);

  // Pages pushed by the caller. Start prepares the job (false: its records
  // cannot be had; Finish then gives the status). `streamedBandBytes` is the
  // size of the bands a JPEG page is encoded in.
  [[nodiscard]] bool Start(int32_t streamedBandBytes = kPipedBandBytes);
  // Begins the next page and its first sheet; false when the job stops
  // (Finish tells why).
  [[nodiscard]] bool BeginPage();
  // Where the page's next bytes go, and how many fit before the band is
  // full (`*room`); null when the page wants no more.
  [[nodiscard]] uint8_t* PageSpace(size_t* room);
  // `bytes` were written at PageSpace; a full band is rendered and sent.
  // False when the job stops.
  [[nodiscard]] bool PageFilled(size_t bytes);
  // Copies `length` bytes of the page through PageSpace and PageFilled.
  [[nodiscard]] bool WritePage(const uint8_t* data, size_t length);
  // Ends the page: rows that did not come print white, the page end goes
  // out, and the page's other uncollated copies print from the copy file.
  // False when the job stops.
  [[nodiscard]] bool EndPage();
  // Ends the job (its end commands, or the termination sequence of a
  // cancelled one) and releases everything; the exit status, as kxfilter's.
  [[nodiscard]] int Finish();

  // A cancel came while a sheet printed, or a write to the printer failed.
  [[nodiscard]] bool StopRequested() const;
  // Pages begun so far.
  [[nodiscard]] int pages() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};
