// rastertokestrin: the CUPS filter for the Kestrin printers.
//
//   rastertokestrin job user title copies options [file]
//
// Reads CUPS raster (8-bit RGB or grey, 1-bit black) from the file or
// standard input and writes the printer command stream to standard output.
// The job's settings come from the queue's PPD ($PPD) with the job's
// options; the job runs in this process (cups/raster_job.h), each raster
// line going where it lands on the paper's raster.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "base/errors.h"
#include "base/program_info.h"
#include "cups/job_settings.h"
#include "cups/raster_job.h"
#include "job/filter_main.h"
#include "job/standard_streams.h"

#ifndef KX_PAPERINF_PATH
#define KX_PAPERINF_PATH "/usr/local/share/kestrin/paperinf"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rastertokestrin job user title copies options [file]\n"
    "The CUPS filter for the Kestrin printers: CUPS raster in, the printer's\n"
    "command stream out, with the settings of the queue's PPD ($PPD).\n";

// "PAGE: n 1" for the scheduler's page count, and which page of the
// document and which copy the sheet was.
void CupsSheetPrinted(void* context, int sheet, int page, int copyIndex) {
  std::fprintf(stderr, "PAGE: %d 1\n", page);
  const auto* document = static_cast<const RasterDocument*>(context);
  const RasterDocument::Sheet s = document->SheetOf(page, copyIndex);
  std::fprintf(stderr, "DEBUG: sheet %d printed (page %d, copy %d)\n", sheet, s.page, s.copy);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened (the raster file, the PPD, the settings): no
  // file of the job may become standard output.
  StandardStreams streams;
  if (!SecureStandardDescriptors(&streams)) return ReportOutputFailure(nullptr, errno);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (AnswerProgramInfo(argc, argv, "rastertokestrin", kUsage)) return 0;
  if (argc < 6 || argc > 7) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  int inputFd = 0;
  if (argc == 7) {
    inputFd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (inputFd < 0) {
      std::fprintf(stderr, "ERROR: Unable to open the raster file %s: %s\n", argv[6],
                   std::strerror(errno));
      return 1;
    }
  }

  const char* ppdPath = std::getenv("PPD");
  ppd_file_t* ppd = ppdPath != nullptr ? ppdOpenFile(ppdPath) : nullptr;
  if (ppd == nullptr) {
    std::fprintf(stderr, "ERROR: Unable to open the PPD file %s\n",
                 ppdPath != nullptr ? ppdPath : "(PPD is not set)");
    return 1;
  }
  JobSettings settings;
  std::string error;
  const bool settingsOk = SettingsForJob(ppd, std::atoi(argv[4]), argv[5], &settings, &error);
  ppdClose(ppd);
  if (!settingsOk) {
    std::fprintf(stderr, "ERROR: %s\n", error.c_str());
    return 1;
  }
  if (!settings.unsupportedSize.empty()) {
    if (settings.fidelity) {
      std::fprintf(stderr,
                   "ERROR: The paper size %s is not offered by this printer; the job asks for "
                   "its attributes to be met exactly (ipp-attribute-fidelity), so it is not "
                   "printed\n",
                   settings.unsupportedSize.c_str());
      return 1;
    }
    // A warning stays the job's state message; the page lines that follow
    // are informational and do not replace it.
    std::fprintf(stderr,
                 "WARNING: The paper size %s is not offered by this printer: printed on %s "
                 "instead\n",
                 settings.unsupportedSize.c_str(), settings.paperText.c_str());
  }
  const char* paperinf = std::getenv("KESTRIN_PAPERINF");
  if (paperinf == nullptr || paperinf[0] == '\0') paperinf = KX_PAPERINF_PATH;

  const PrintRequest& request = settings.request;
  RasterDocument document(inputFd, request.collate ? request.copies : 1);
  JobCallbacks callbacks = StandardCallbacks(streams);
  callbacks.messages = MessageSink{WriteCupsLine, nullptr};
  callbacks.sheetPrinted = CupsSheetPrinted;
  callbacks.sheetPrintedContext = &document;
  return PrintRasterJob(&document, request, paperinf, callbacks);
}
