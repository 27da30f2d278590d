// kestrin-printer-app: the Printer Application of the Kestrin printers.
// Every Kestrin model is offered as an IPP Everywhere printer; jobs are
// rendered by the filter core in the job's own thread and sent to the
// printer's device.
//
//   kestrin-printer-app server [-o server-port=N] [-o listen-hostname=H] ...
//   kestrin-printer-app add -d NAME -m DRIVER -v DEVICE-URI
//   kestrin-printer-app submit -d NAME FILE
//   kestrin-printer-app drivers | devices | jobs | cancel | options | ...
//
// The server listens on the loopback interface unless -o listen-hostname
// names another; opened to the network, its configuration pages require
// a login (PAM service "login" unless -o auth-service says otherwise).
// Its state is kept in $XDG_DATA_HOME when that is set, in
// ~/.local/share otherwise, and in /var/lib when run as root.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <pappl/pappl.h>

#include "base/program_info.h"
#include "papp/kestrin_catalog.h"
#include "papp/kestrin_driver.h"
#include "papp/pdf_filter.h"

namespace {

constexpr const char* kName = "kestrin-printer-app";

std::string gSubcommand;

bool IsLoopback(const char* host) {
  return std::strcmp(host, "localhost") == 0 || std::strncmp(host, "127.", 4) == 0 ||
         std::strcmp(host, "::1") == 0 || std::strcmp(host, "[::1]") == 0;
}

bool MakeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// The directory of the state file and, unless given, the spool: empty for
// the service (root without $XDG_DATA_HOME), which uses the system's.
std::string DataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  if (::getuid() == 0) return {};
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

// PAPPL 1.3 writes each printer's defaults to the state file but does not
// apply them when it loads the file: the colour mode, the quality and the
// printer's own settings are put back here, from the same lines.
void ApplyPrinterDefaults(pappl_system_t* system, const std::string& name, int numDefaults,
                          cups_option_t* defaults) {
  const std::string resource = "/ipp/print/" + name;
  pappl_printer_t* printer = papplSystemFindPrinter(system, resource.c_str(), 0, nullptr);
  if (printer == nullptr) return;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  if (const char* v = cupsGetOption("print-color-mode-default", numDefaults, defaults)) {
    if (std::strcmp(v, "monochrome") == 0) data.color_default = PAPPL_COLOR_MODE_MONOCHROME;
    else if (std::strcmp(v, "color") == 0) data.color_default = PAPPL_COLOR_MODE_COLOR;
    else if (std::strcmp(v, "auto") == 0) data.color_default = PAPPL_COLOR_MODE_AUTO;
  }
  if (const char* v = cupsGetOption("print-quality-default", numDefaults, defaults)) {
    if (std::strcmp(v, "draft") == 0) data.quality_default = IPP_QUALITY_DRAFT;
    else if (std::strcmp(v, "normal") == 0) data.quality_default = IPP_QUALITY_NORMAL;
    else if (std::strcmp(v, "high") == 0) data.quality_default = IPP_QUALITY_HIGH;
  }
  int numVendor = 0;
  cups_option_t* vendor = nullptr;
  for (const VendorSetting& setting : VendorSettings()) {
    const std::string key = std::string(setting.ippName) + "-default";
    if (const char* v = cupsGetOption(key.c_str(), numDefaults, defaults)) {
      numVendor = cupsAddOption(setting.ippName, v, numVendor, &vendor);
    }
  }
  papplPrinterSetDriverDefaults(printer, &data, numVendor, vendor);
  cupsFreeOptions(numVendor, vendor);
}

void RestorePrinterDefaults(pappl_system_t* system, const char* stateFile) {
  FILE* f = std::fopen(stateFile, "r");
  if (f == nullptr) return;
  char line[2048];
  std::string printer;
  int numDefaults = 0;
  cups_option_t* defaults = nullptr;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strncmp(line, "<Printer ", 9) == 0) {
      const char* name = std::strstr(line, " name=\"");
      printer.clear();
      if (name != nullptr) {
        name += 7;
        const char* end = std::strchr(name, '"');
        if (end != nullptr) printer.assign(name, static_cast<size_t>(end - name));
      }
    } else if (std::strcmp(line, "</Printer>") == 0) {
      if (!printer.empty()) ApplyPrinterDefaults(system, printer, numDefaults, defaults);
      cupsFreeOptions(numDefaults, defaults);
      numDefaults = 0;
      defaults = nullptr;
      printer.clear();
    } else if (!printer.empty()) {
      char* space = std::strchr(line, ' ');
      const size_t length = std::strlen(line);
      if (space != nullptr && length > 8 && std::strstr(line, "-default ") == space - 8) {
        *space = '\0';
        numDefaults = cupsAddOption(line, space + 1, numDefaults, &defaults);
      }
    }
  }
  cupsFreeOptions(numDefaults, defaults);
  std::fclose(f);
}

// Every save, PAPPL's own and ours, comes here. papplSystemSaveState
// truncates the file and writes it anew, so a server killed during a save
// would find a cut-short state at its next start and come up without its
// printers. The state is written to a file beside it, flushed to the disk
// and renamed over the old one: whenever the server stops, the state file
// is either the last state or the one before, whole.
bool SaveState(pappl_system_t* system, void* file) {
  const std::string stateFile = static_cast<const char*>(file);
  const std::string temporary = stateFile + ".new";
  if (!papplSystemSaveState(system, temporary.c_str())) {
    std::remove(temporary.c_str());
    return false;
  }
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (std::rename(temporary.c_str(), stateFile.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in %s: %s", stateFile.c_str(),
             std::strerror(errno));
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// PAPPL 1.3 saves its state when its main loop next wakes, which with no
// client and no job can be half a minute after a change: a default changed
// through Set-Printer-Attributes or the web page was lost if the server was
// killed before that. A change of configuration is noted here (on the
// client's thread) and the state saved by a one-second timer on the main
// loop, the thread where PAPPL saves too.
std::atomic<bool> gConfigChanged{false};
constexpr unsigned kConfigEvents =
    PAPPL_EVENT_PRINTER_CONFIG_ALL | PAPPL_EVENT_PRINTER_CREATED | PAPPL_EVENT_PRINTER_DELETED |
    PAPPL_EVENT_SYSTEM_CONFIG_CHANGED;

void OnEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
             pappl_event_t event, void* data) {
  if ((static_cast<unsigned>(event) & kConfigEvents) != 0) gConfigChanged.store(true);
  KestrinJobEvent(system, printer, job, event, data);
}

bool SaveChangedState(pappl_system_t* system, void* file) {
  if (gConfigChanged.exchange(false)) SaveState(system, file);
  return true;  // keep the timer
}

pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void*) {
  pappl_loglevel_t level = PAPPL_LOGLEVEL_WARN;
  if (const char* v = cupsGetOption("log-level", numOptions, options)) {
    if (std::strcmp(v, "fatal") == 0) level = PAPPL_LOGLEVEL_FATAL;
    else if (std::strcmp(v, "error") == 0) level = PAPPL_LOGLEVEL_ERROR;
    else if (std::strcmp(v, "info") == 0) level = PAPPL_LOGLEVEL_INFO;
    else if (std::strcmp(v, "debug") == 0) level = PAPPL_LOGLEVEL_DEBUG;
  }
  int port = 0;
  if (const char* v = cupsGetOption("server-port", numOptions, options)) {
    char* end = nullptr;
    port = static_cast<int>(std::strtol(v, &end, 10));
    if (port < 0 || port > 65535 || *end != '\0') {
      std::fprintf(stderr, "%s: Bad 'server-port' value.\n", kName);
      return nullptr;
    }
  }
  const char* listen = cupsGetOption("listen-hostname", numOptions, options);
  if (listen == nullptr) listen = "localhost";
  const bool network = !IsLoopback(listen);
  const char* auth = cupsGetOption("auth-service", numOptions, options);
  if (auth == nullptr && network) auth = "login";

  std::string spool;
  if (const char* v = cupsGetOption("spool-directory", numOptions, options)) {
    spool = v;
  } else if (const std::string dir = DataDirectory(); !dir.empty()) {
    spool = dir + "/" + kName + ".d";
  } else if (::getuid() == 0) {
    spool = std::string("/var/spool/") + kName;
  } else {
    spool = std::string(papplGetTempDir()) + "/" + kName + std::to_string(::getuid()) + ".d";
  }
  MakeDirectories(spool);

  pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
  soptions |= network ? PAPPL_SOPTIONS_WEB_TLS | PAPPL_SOPTIONS_WEB_SECURITY : PAPPL_SOPTIONS_NO_TLS;
  pappl_system_t* system =
      papplSystemCreate(soptions, kName, port, "_print,_universal", spool.c_str(),
                        cupsGetOption("log-file", numOptions, options), level, auth, false);
  if (system == nullptr) return nullptr;
  // The log is started afresh (the old one kept as LOG.O) once it reaches
  // PAPPL's limit (1 MB), or the size given here; 0 never.
  if (const char* v = cupsGetOption("log-max-size", numOptions, options)) {
    char* end = nullptr;
    const long long bytes = std::strtoll(v, &end, 10);
    if (bytes < 0 || *end != '\0' || end == v) {
      std::fprintf(stderr, "%s: Bad 'log-max-size' value.\n", kName);
      papplSystemDelete(system);
      return nullptr;
    }
    papplSystemSetMaxLogSize(system, static_cast<size_t>(bytes));
  }
  if (const char* v = cupsGetOption("admin-group", numOptions, options)) papplSystemSetAdminGroup(system, v);
  if (const char* v = cupsGetOption("server-hostname", numOptions, options)) papplSystemSetHostName(system, v);

  std::vector<pappl_pr_driver_t>& drivers = DriverList();
  papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(),
                               KestrinAutoAdd, KestrinPrinterCreated, KestrinDriverCallback,
                               nullptr);
  if (GhostscriptAvailable()) {
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", GhostscriptFilter, nullptr);
    papplSystemAddMIMEFilter(system, "application/postscript", "image/pwg-raster", GhostscriptFilter,
                             nullptr);
  }
  papplSystemSetEventCallback(system, OnEvent, nullptr);
  // Only the server listens on TCP; a server started privately by a client
  // command, and the commands that only list drivers, do not.
  if (gSubcommand == "server" && cupsGetOption("private-server", numOptions, options) == nullptr) {
    if (!papplSystemAddListeners(system, listen)) {
      std::fprintf(stderr, "%s: Unable to listen on %s.\n", kName, listen);
      papplSystemDelete(system);
      return nullptr;
    }
  }
  if (gSubcommand == "server") {
    // The state: printers, their defaults and settings, saved within a
    // second of any change; loaded here, after the drivers are known.
    static std::string stateFile;
    const std::string dir = DataDirectory();
    if (!dir.empty() && MakeDirectories(dir)) {
      stateFile = dir + "/" + kName + ".state";
    } else if (::getuid() == 0) {
      stateFile = std::string("/var/lib/") + kName + ".state";
    } else {
      stateFile = spool + "/" + kName + ".state";
    }
    if (papplSystemLoadState(system, stateFile.c_str())) {
      RestorePrinterDefaults(system, stateFile.c_str());
    }
    papplSystemSetSaveCallback(system, SaveState, stateFile.data());
    papplSystemAddTimerCallback(system, 0, 1, SaveChangedState, stateFile.data());
  }
  return system;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      gSubcommand = argv[i];
      break;
    }
    if (std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "-d") == 0 ||
        std::strcmp(argv[i], "-m") == 0 || std::strcmp(argv[i], "-v") == 0 ||
        std::strcmp(argv[i], "-u") == 0) {
      ++i;
    }
  }
  std::vector<pappl_pr_driver_t>& drivers = DriverList();
  // A footer is needed: PAPPL 1.3 crashes rendering printer pages without one.
  return papplMainloop(argc, argv, KxVersion(), "Kestrin Printer Application",
                       static_cast<int>(drivers.size()), drivers.data(), KestrinAutoAdd, KestrinDriverCallback, nullptr, nullptr,
                       CreateSystem, nullptr, nullptr);
}
