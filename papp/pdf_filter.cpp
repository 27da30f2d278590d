/*
 * Turns a PDF or PostScript document into raster pages by running Ghostscript as a child process
 * and reading its PPM or PGM output from a pipe. GhostscriptFilter takes the job with
 * KestrinBeginJob, spawns the child, then drives the start-job, start-page, write-line, end-page
 * and end-job callbacks itself, one line at a time, so no whole page is held in memory. The print
 * options are shared state: their header is rewritten for each page before the page starts.
 * KestrinBeginJob must be matched by a release on every way out.
 */
#include "papp/pdf_filter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "papp/kestrin_driver.h"

extern char** environ;

namespace {

// Reads one binary PPM/PGM header: false at the end of the input or on a
// header that is not one.
bool ReadNetpbmHeader(FILE* in, bool* rgb, int* width, int* height) {
  int c = std::fgetc(in);
  if (c == EOF) return false;
  if (c != 'P') return false;
  c = std::fgetc(in);
  if (c != '6' && c != '5') return false;
  *rgb = c == '6';
  int values[3];
  for (int& v : values) {
    c = std::fgetc(in);
    // Skips whitespace and '#' comments, which run to the end of their line, before each number.
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
      if (c == '#') {
        while (c != '\n' && c != EOF) c = std::fgetc(in);
      }
      c = std::fgetc(in);
    }
    v = 0;
    if (c < '0' || c > '9') return false;
    while (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      // Checked at each digit, so v * 10 cannot overflow an int.
      if (v > 1000000) return false;
      // Also consumes the one whitespace byte after the last number, which leaves the stream at
      // the first pixel byte.
      c = std::fgetc(in);
    }
  }
  *width = values[0];
  *height = values[1];
  // A maximum of 255 means one byte per sample, which the line size and the 8 bits per colour set
  // by GhostscriptFilter rely on.
  return values[2] == 255 && *width > 0 && *height > 0;
}

}  // namespace

bool GhostscriptAvailable() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/gs";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    // The last entry sets end to dirs.size(), so this steps past it and ends the loop.
    at = end + 1;
  }
  return false;
}

bool GhostscriptFilter(pappl_job_t* job, pappl_device_t* device, void*) {
  // A job started a second time has nothing left to do.
  if (!KestrinBeginJob(job)) return true;
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  if (options == nullptr) {
    KestrinReleaseJob();
    return false;
  }
  const bool mono = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ||
                    options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL;
  const int dpi = options->printer_resolution[0] > 0 ? options->printer_resolution[0] : 600;
  // The whole sheet at the job's resolution; the raster interface crops it
  // to the paper's raster as it does every page.
  const int width = static_cast<int>(options->media.size_width * static_cast<double>(dpi) / 2540.0 + 0.5);
  // Media sizes are in hundredths of a millimetre, 2540 to the inch: A4 (21000 x 29700) at 600 dpi
  // gives 4961 x 7016 after rounding.
  const int height = static_cast<int>(options->media.size_length * static_cast<double>(dpi) / 2540.0 + 0.5);
  const std::string device_arg = mono ? "-sDEVICE=pgmraw" : "-sDEVICE=ppmraw";
  const std::string res_arg = "-r" + std::to_string(dpi);
  const std::string size_arg = "-g" + std::to_string(width) + "x" + std::to_string(height);
  const char* filename = papplJobGetFilename(job);
  if (filename == nullptr) {
    // A job that lost its document (cancelled while it was sent).
    papplJobSetMessage(job, "The job has no document");
    papplJobDeletePrintOptions(options);
    KestrinReleaseJob();
    return false;
  }
  // Standard output carries the pixels, so -q keeps Ghostscript's own messages out of them.
  std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFIXEDMEDIA",
                                   "-dPDFFitPage", device_arg, res_arg, size_arg,
                                   "-sOutputFile=-", "-f", filename};
  std::vector<char*> argv;
  // The pointers refer into args, which must stay alive and unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile; a stray copy of
  // the write end would hold back the end of input. The child's copy on descriptor 1, made by
  // dup2, stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    papplJobDeletePrintOptions(options);
    KestrinReleaseJob();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Returns the error number itself rather than setting errno.
  const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    papplJobSetMessage(job, "Unable to run Ghostscript: %s", std::strerror(spawned));
    papplJobDeletePrintOptions(options);
    KestrinReleaseJob();
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Ghostscript (process %d): %s %s %s %s", static_cast<int>(pid),
              device_arg.c_str(), res_arg.c_str(), size_arg.c_str(), filename);

  FILE* in = ::fdopen(out[0], "rb");
  bool ok = KestrinStartJob(job, options, device);
  unsigned page = 0;
  bool rgb = true;
  int w = 0;
  int h = 0;
  std::vector<unsigned char> line;
  while (ok && ReadNetpbmHeader(in, &rgb, &w, &h)) {
    ++page;
    options->header.cupsWidth = static_cast<unsigned>(w);
    options->header.cupsHeight = static_cast<unsigned>(h);
    options->header.HWResolution[0] = options->header.HWResolution[1] = static_cast<unsigned>(dpi);
    options->header.cupsBitsPerPixel = rgb ? 24 : 8;
    options->header.cupsBitsPerColor = 8;
    options->header.cupsColorSpace = rgb ? CUPS_CSPACE_SRGB : CUPS_CSPACE_SW;
    // A 4961-pixel line takes 14883 bytes in RGB and 4961 in grey.
    options->header.cupsBytesPerLine = static_cast<unsigned>(w) * (rgb ? 3 : 1);
    line.resize(options->header.cupsBytesPerLine);
    ok = KestrinStartPage(job, options, device, page);
    // PAPPL counts the pages of raster documents itself, not of filtered ones.
    if (ok) papplJobSetImpressionsCompleted(job, 1);
    for (int y = 0; ok && y < h; ++y) {
      if (std::fread(line.data(), 1, line.size(), in) != line.size()) {
        papplJobSetMessage(job, "Ghostscript's page %u ended early", page);
        ok = false;
        break;
      }
      ok = KestrinWriteLine(job, options, device, static_cast<unsigned>(y), line.data());
    }
    if (ok) ok = KestrinEndPage(job, options, device, page);
    if (papplJobIsCanceled(job)) break;
  }
  // Ghostscript's stderr is discarded, so a run without a single page is the sign of failure here.
  if (ok && page == 0) {
    papplJobSetMessage(job, "Ghostscript could not render the document");
    ok = false;
  }
  ::kill(pid, SIGTERM);  // nothing more is read; a finished Ghostscript has gone already
  // Closed before the wait, so that a child blocked on a full pipe cannot hold up waitpid.
  std::fclose(in);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Reached after failed and cancelled pages too, so the job is still ended; ok keeps the earlier
  // failure in the result.
  const bool ended = KestrinEndJob(job, options, device);
  KestrinReleaseJob();  // when no page began: the end-job callback let go otherwise
  papplJobDeletePrintOptions(options);
  return ok && ended;
}
