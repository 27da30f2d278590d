#pragma once
// What a job owns beside its stage records: the driver operations it
// renders through, the copy file of uncollated copies, the row buffer, and
// where its messages and output go. The job object (job/filter_job.h) holds
// one; the driver operations reach it through JobState::resources.
#include <cstdint>

#include "base/errors.h"
#include "job/copy_file.h"
#include "job/driver.h"
#include "job/row_buffer.h"

struct OutputWriter;
struct TerminationState;

struct JobResources {
  DriverOps ops{};
  CopyFile copyFile;
  RowBuffer rowBuffer;
  const MessageSink* messages = nullptr;  // null: standard error
  TerminationState* termination = nullptr;
  OutputWriter* output = nullptr;
  // Bytes of a streamed JPEG band (StreamedBandBytes of the page input).
  int32_t streamedBandBytes = 1 << 20;
  // Told when a sheet starts (true) and when it is over (false): kxfilter
  // catches SIGTERM only while a sheet prints. Null: nothing to tell.
  void (*sheetGuard)(void* context, bool printing) = nullptr;
  void* sheetGuardContext = nullptr;
};
