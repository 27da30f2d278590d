// rastertokestrin: the CUPS filter for the Kestrin printers.
//
//   rastertokestrin job user title copies options [file]
//
// Reads CUPS raster (8-bit RGB or grey) from the file or standard input and
// writes the printer command stream to standard output. The job's settings
// come from the queue's PPD ($PPD) with the job's options; they are handed
// to the filter core as an rc file held in memory, and the pages reach the
// core through a pipe, fed by a producer thread at the paper's raster size.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "base/errors.h"
#include "base/program_info.h"
#include "cups/job_settings.h"
#include "cups/raster_pump.h"
#include "job/filter_main.h"
#include "job/standard_streams.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"

#ifndef KX_PAPERINF_PATH
#define KX_PAPERINF_PATH "/usr/local/share/kestrin/paperinf"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rastertokestrin job user title copies options [file]\n"
    "The CUPS filter for the Kestrin printers: CUPS raster in, the printer's\n"
    "command stream out, with the settings of the queue's PPD ($PPD).\n";

// The pages of one document when its collated copies are replayed to the
// core, which then counts the replayed pages on as pages of their own.
std::atomic<int> gDocumentPages{0};

void CupsSheetPrinted(void*, int sheet, int page, int copyIndex) {
  std::fprintf(stderr, "PAGE: %d 1\n", page);
  // A page of a replayed copy is the same page of the document, one copy on.
  const int pages = gDocumentPages.load(std::memory_order_acquire);
  int documentPage = page;
  int copy = copyIndex + 1;
  if (pages > 0 && page > pages) {
    documentPage = (page - 1) % pages + 1;
    copy = (page - 1) / pages + 1;
  }
  std::fprintf(stderr, "DEBUG: sheet %d printed (page %d, copy %d)\n", sheet, documentPage, copy);
}

// A descriptor holding `text` that the core can open by its /dev/fd name:
// an anonymous memory file, or an unlinked temporary file where memory
// files are not offered. Nothing of it remains in the file system.
int SettingsDescriptor(const std::string& text) {
  int fd = ::memfd_create("kestrin-rc", 0);
  if (fd < 0) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/kestrin-rc-XXXXXX";
    fd = ::mkstemp(path.data());
    if (fd < 0) return -1;
    ::unlink(path.c_str());
  }
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Producer {
  PumpConfig config;
  PumpResult result;
};

void* RunProducer(void* arg) {
  Producer* p = static_cast<Producer*>(arg);
  p->result = RunRasterPump(p->config);
  return nullptr;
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
  for (size_t at = 0; at < settings.rcText.size();) {
    const size_t end = settings.rcText.find('\n', at);
    std::fprintf(stderr, "DEBUG: rc: %s\n", settings.rcText.substr(at, end - at).c_str());
    at = end + 1;
  }

  const int rcFd = SettingsDescriptor(settings.rcText);
  if (rcFd < 0) {
    std::fprintf(stderr, "ERROR: Unable to hold the job settings: %s\n", std::strerror(errno));
    return 1;
  }
  const char* paperinf = std::getenv("KESTRIN_PAPERINF");
  if (paperinf == nullptr || paperinf[0] == '\0') paperinf = KX_PAPERINF_PATH;
  if (FILE* f = OpenFileForReading(paperinf, "r")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr,
                 "ERROR: Unable to read the paper information file, which gives the raster "
                 "size of each paper, at %s: %s\n",
                 paperinf, std::strerror(errno));
    return 1;
  }

  // Without the paper's raster size the core is still run: it reports what
  // is wrong with the paper information file before it reads any page.
  int width = 0;
  int height = 0;
  const bool havePaper =
      PaperRasterSize(paperinf, settings.paperType.c_str(), settings.resolution.c_str(), &width, &height);

  int pipeFds[2] = {-1, -1};
  const int stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (::pipe2(pipeFds, O_CLOEXEC) != 0 || stopFd < 0) {
    std::fprintf(stderr, "ERROR: Unable to create the page pipe: %s\n", std::strerror(errno));
    return 1;
  }
  ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);
  // The producer's writes never block: a full pipe sends it back to poll,
  // where the stop descriptor reaches it once the core has ended (a
  // cancelled job stops reading pages).
  ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);

  Producer producer;
  producer.config.inputFd = inputFd;
  producer.config.outputFd = pipeFds[1];
  producer.config.stopFd = stopFd;
  producer.config.width = width;
  producer.config.height = height;
  producer.config.collatedCopies = settings.collate ? settings.copies : 1;
  if (producer.config.collatedCopies > 1) producer.config.documentPages = &gDocumentPages;
  pthread_t thread{};
  bool threadRunning = false;
  if (havePaper) {
    // SIGTERM (cancel) must reach the core's handler in this thread: the
    // producer starts with it blocked, and with SIGPIPE blocked as well.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    threadRunning = pthread_create(&thread, nullptr, RunProducer, &producer) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!threadRunning) {
      std::fputs("ERROR: Unable to start the raster reader\n", stderr);
      return 1;
    }
  } else {
    ::close(pipeFds[1]);
  }

  JobCallbacks callbacks = StandardCallbacks(streams);
  callbacks.sheetPrinted = CupsSheetPrinted;
  std::string rcName = "/dev/fd/" + std::to_string(rcFd);
  std::string pageName = "/dev/fd/" + std::to_string(pipeFds[0]);
  char arg0[] = "rastertokestrin";
  char argPi[] = "-pi";
  char argRc[] = "-rc";
  char* coreArgv[] = {arg0, argPi, const_cast<char*>(paperinf), argRc, rcName.data(),
                      pageName.data(), nullptr};
  const int status = RunFilter(6, coreArgv, callbacks);

  // The core is done: stop the producer wherever it waits, then collect it.
  const uint64_t one = 1;
  if (::write(stopFd, &one, sizeof one) < 0) std::perror("DEBUG: eventfd");
  if (threadRunning) pthread_join(thread, nullptr);
  ::close(rcFd);
  if (status != 0) return status;
  return producer.result.failed ? 1 : 0;
}
