#include "papp/kestrin_driver.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/job_request.h"
#include "papp/kestrin_catalog.h"
#include "papp/kestrin_job.h"
#include "src_header/kxfiletool/kxfiletool.h"

#ifndef KX_PAPERINF_PATH
#define KX_PAPERINF_PATH "/usr/local/share/kestrin/paperinf"
#endif

namespace {

// The papers, read once from the paper information file.
const std::vector<CatalogPaper>& Papers() {
  static const std::vector<CatalogPaper> papers = [] {
    std::vector<CatalogPaper> list;
    std::string error;
    if (!LoadCatalogPapers(PaperInfoPath(), &list, &error)) {
      std::fprintf(stderr, "kestrin-printer-app: %s\n", error.c_str());
      list.clear();
    }
    return list;
  }();
  return papers;
}

// One job of a printer prints at a time. PAPPL 1.3 can start a
// job twice, or a second job of a printer while one prints (Cancel-Job or
// Release-Job racing the end of a job); the second shares the printer's
// device, which the first job's end then closes. So a job that finds
// another of its printer printing waits for it, then opens a device of its
// own for its stream; a job already printed once is not printed again. The
// lock is taken when a job starts (KestrinBeginJob) and let go when its
// end-job callback is done.
struct PrinterLock {
  std::mutex mutex;
};
std::mutex gLocksGuard;
std::map<std::string, PrinterLock> gPrinterLocks;
std::set<std::string> gJobsStarted;  // "printer/job-id"
thread_local std::mutex* gHeldLock = nullptr;
thread_local pappl_device_t* gOwnDevice = nullptr;

void LogDeviceError(const char* message, void* job) {
  papplLogJob(static_cast<pappl_job_t*>(job), PAPPL_LOGLEVEL_ERROR, "%s", message);
}

KestrinJob* JobOf(pappl_job_t* job) { return static_cast<KestrinJob*>(papplJobGetData(job)); }

// The rc keyword of one vendor setting: the job's value, else the
// printer's default (PAPPL 1.3 does not copy a changed vendor default into
// the job), else the option table's default.
std::string VendorRcValue(const VendorSetting& s, const pappl_pr_options_t* options,
                          ipp_t* printerAttrs) {
  const char* value = cupsGetOption(s.ippName, options->num_vendor, options->vendor);
  char text[256];
  if (value == nullptr && printerAttrs != nullptr) {
    const std::string name = std::string(s.ippName) + "-default";
    if (ipp_attribute_t* attr = ippFindAttribute(printerAttrs, name.c_str(), IPP_TAG_ZERO)) {
      ippAttributeString(attr, text, sizeof text);
      value = text;
    }
  }
  const std::vector<std::string> rc = OptionRcKeywords(s.optionId);
  const int def = OptionDefaultIndex(s.optionId);
  switch (s.kind) {
    case VendorKind::kKeyword: {
      const std::vector<std::string> ipp = OptionIppKeywords(s.optionId);
      for (size_t i = 0; value != nullptr && i < ipp.size(); ++i) {
        if (ipp[i] == value) return rc[i];
      }
      return rc.at(static_cast<size_t>(def));
    }
    case VendorKind::kBoolean:
      if (value == nullptr) return rc.at(static_cast<size_t>(def));
      return rc.at(std::strcmp(value, "true") == 0 ? 1 : 0);
    case VendorKind::kInteger: {
      int n = value != nullptr ? std::atoi(value) : def;
      n = std::clamp(n, -100, 100);
      return std::to_string(n);
    }
  }
  return {};
}

const CatalogPaper* PaperForMedia(const pappl_media_col_t& media) {
  for (const CatalogPaper& p : Papers()) {
    if (p.pwgName == media.size_name) return &p;
  }
  for (const CatalogPaper& p : Papers()) {
    if (std::abs(p.widthHmm - media.size_width) < 100 && std::abs(p.lengthHmm - media.size_length) < 100) {
      return &p;
    }
  }
  return nullptr;
}

PrintQuality QualityOf(ipp_quality_t quality) {
  switch (quality) {
    case IPP_QUALITY_DRAFT: return PrintQuality::kDraft;
    case IPP_QUALITY_HIGH: return PrintQuality::kHigh;
    default: return PrintQuality::kNormal;
  }
}

// What the job asks, from PAPPL's options for it: false, with `error`
// saying why, when the printer is no Kestrin model or the media no paper
// of it. The resolution follows from the page's raster and the quality
// (JobResolution): the raster is rendered at the resolution PAPPL chose
// for the quality from the driver's list.
bool RequestOf(pappl_job_t* job, const pappl_pr_options_t* options, PrintRequest* request,
               std::string* error) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const char* driverName = papplPrinterGetDriverName(printer);
  const CatalogModel* model = FindCatalogModel(driverName != nullptr ? driverName : "");
  if (model == nullptr) {
    *error = "The printer's driver is no Kestrin model";
    return false;
  }
  const CatalogPaper* paper = PaperForMedia(options->media);
  if (paper == nullptr) {
    *error = std::string("The media ") + options->media.size_name + " is not a paper of this printer";
    return false;
  }
  request->model = model->section;
  const pappl_media_col_t& media = options->media;
  const bool borderless = media.left_margin == 0 && media.right_margin == 0 &&
                          media.top_margin == 0 && media.bottom_margin == 0 &&
                          !paper->borderlessKeyword.empty();
  request->paperType = borderless ? paper->borderlessKeyword : paper->keyword;
  request->rasterDpi = static_cast<int>(options->header.HWResolution[0]);
  request->quality = QualityOf(options->print_quality);
  request->mono = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ||
                  options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL;
  for (const CatalogMediaType& t : CatalogMediaTypes()) {
    if (std::strcmp(t.ippKeyword, media.type) == 0) request->values[OPT_MEDIA] = t.rcKeyword;
  }
  // The job makes the copies, except of images: PAPPL sends an image's
  // page once for every copy.
  const char* format = papplJobGetFormat(job);
  const bool image = format != nullptr && (std::strcmp(format, "image/jpeg") == 0 ||
                                           std::strcmp(format, "image/png") == 0);
  request->copies = image ? 1 : std::max(1, options->copies);
  ipp_attribute_t* mdh = papplJobGetAttribute(job, "multiple-document-handling");
  const char* mdhValue = mdh != nullptr ? ippGetString(mdh, 0, nullptr) : nullptr;
  request->collate =
      mdhValue != nullptr && std::strcmp(mdhValue, "separate-documents-collated-copies") == 0;
  ipp_t* printerAttrs = papplPrinterGetDriverAttributes(printer);
  for (const VendorSetting& s : VendorSettings()) {
    request->values[static_cast<size_t>(s.optionId)] = VendorRcValue(s, options, printerAttrs);
  }
  ippDelete(printerAttrs);
  return true;
}

// A document that is already the printer's command stream (saved from
// kxfilter or from a file device) goes to the device unchanged.
constexpr const char* kStreamFormat = "application/vnd.kestrin-stream";

bool KestrinPrintStream(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  const int fd = ::open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    papplJobSetMessage(job, "Unable to open the document: %s", std::strerror(errno));
    return false;
  }
  std::vector<unsigned char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (papplDeviceWrite(device, buffer.data(), static_cast<size_t>(n)) < 0) {
      papplJobSetMessage(job, "Unable to write to the printer");
      ok = false;
      break;
    }
  }
  ::close(fd);
  papplDeviceFlush(device);
  return ok;
}

// Identify-Printer: the printer has no way to show it; the request is logged.
void KestrinIdentify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                  message != nullptr ? message : "");
}

}  // namespace

const char* PaperInfoPath() {
  const char* path = std::getenv("KESTRIN_PAPERINF");
  return path != nullptr && path[0] != '\0' ? path : KX_PAPERINF_PATH;
}

std::vector<pappl_pr_driver_t>& DriverList() {
  static std::vector<pappl_pr_driver_t> drivers = [] {
    std::vector<pappl_pr_driver_t> list;
    for (const CatalogModel& m : CatalogModels()) {
      list.push_back({m.driverName.c_str(), m.makeModel.c_str(), m.deviceId.c_str(), nullptr});
    }
    return list;
  }();
  return drivers;
}

const char* KestrinAutoAdd(const char*, const char*, const char* deviceId, void*) {
  if (deviceId == nullptr) return nullptr;
  // The model named by the device ID's MDL (or MODEL) key, maker Kestrin.
  int numPairs = 0;
  cups_option_t* pairs = nullptr;
  numPairs = papplDeviceParseID(deviceId, &pairs);
  const char* mfg = cupsGetOption("MFG", numPairs, pairs);
  if (mfg == nullptr) mfg = cupsGetOption("MANUFACTURER", numPairs, pairs);
  const char* mdl = cupsGetOption("MDL", numPairs, pairs);
  if (mdl == nullptr) mdl = cupsGetOption("MODEL", numPairs, pairs);
  const char* found = nullptr;
  if (mfg != nullptr && mdl != nullptr && strcasecmp(mfg, "Kestrin") == 0) {
    for (const CatalogModel& m : CatalogModels()) {
      if (strcasecmp(m.section.c_str() + 8, mdl) == 0 || strcasecmp(m.section.c_str(), mdl) == 0) {
        found = m.driverName.c_str();
        break;
      }
    }
  }
  cupsFreeOptions(numPairs, pairs);
  return found;
}

bool KestrinDriverCallback(pappl_system_t* system, const char* driverName, const char*,
                           const char*, pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
  const CatalogModel* model = FindCatalogModel(driverName != nullptr ? driverName : "");
  if (model == nullptr) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No Kestrin model is called '%s'", driverName);
    return false;
  }
  const std::vector<CatalogPaper>& papers = Papers();
  if (papers.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The paper information file %s cannot be read",
             PaperInfoPath());
    return false;
  }
  data->extension = const_cast<CatalogModel*>(model);
  data->format = kStreamFormat;
  data->printfile_cb = KestrinPrintStream;
  data->rstartjob_cb = KestrinStartJob;
  data->rstartpage_cb = KestrinStartPage;
  data->rwriteline_cb = KestrinWriteLine;
  data->rendpage_cb = KestrinEndPage;
  data->rendjob_cb = KestrinEndJob;
  papplCopyString(data->make_and_model, model->makeModel.c_str(), sizeof data->make_and_model);
  data->ppm = 10;
  data->ppm_color = 8;
  data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO | PAPPL_KIND_ENVELOPE | PAPPL_KIND_POSTCARD;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->identify_cb = KestrinIdentify;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->has_supplies = true;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_COLOR;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types =
      PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_SRGB_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  // PAPPL 1.3 renders a job without printer-resolution at the first
  // resolution of this list for draft quality, at the middle one (the
  // count halved) for normal and at the last for high: draft prints in the
  // 150-dpi mode from a 150-dpi page and high in the 1200-dpi mode from a
  // 600-dpi page (JobResolution), as the CUPS driver prints them, and
  // normal at 600 dpi. So the list is 150 and 600 dpi: with 300 between
  // them normal would print at 300, and a resolution listed twice would be
  // offered twice to every client (and twice in the PPD CUPS makes).
  static constexpr int kResolutions[] = {150, 600};
  data->num_resolution = 0;
  for (const int dpi : kResolutions) {
    data->x_resolution[data->num_resolution] = data->y_resolution[data->num_resolution] = dpi;
    ++data->num_resolution;
  }
  data->x_default = data->y_default = 600;

  // One margin for all papers: the largest of any paper, so that no page is
  // cut; the raster of each paper is centred on the sheet.
  data->borderless = true;
  data->left_right = 0;
  data->bottom_top = 0;
  for (const CatalogPaper& p : papers) {
    data->left_right = std::max(data->left_right, p.marginXHmm);
    data->bottom_top = std::max(data->bottom_top, p.marginYHmm);
  }
  data->num_media = 0;
  for (const CatalogPaper& p : papers) {
    if (data->num_media < PAPPL_MAX_MEDIA) data->media[data->num_media++] = p.pwgName.c_str();
  }
  data->num_source = 1;
  data->source[0] = "auto";
  const CatalogPaper& def = papers.front();  // the PPDs' default paper comes first
  pappl_media_col_t& media = data->media_default;
  std::memset(&media, 0, sizeof media);
  papplCopyString(media.size_name, def.pwgName.c_str(), sizeof media.size_name);
  media.size_width = def.widthHmm;
  media.size_length = def.lengthHmm;
  media.left_margin = media.right_margin = data->left_right;
  media.top_margin = media.bottom_margin = data->bottom_top;
  papplCopyString(media.source, "auto", sizeof media.source);
  papplCopyString(media.type, "stationery", sizeof media.type);
  data->media_ready[0] = media;
  data->num_type = 0;
  for (const CatalogMediaType& t : CatalogMediaTypes()) data->type[data->num_type++] = t.ippKeyword;

  // The printer's own settings.
  ipp_t* vendor = ippNew();
  data->num_vendor = 0;
  for (const VendorSetting& s : VendorSettings()) {
    data->vendor[data->num_vendor++] = s.ippName;
    const std::string supported = std::string(s.ippName) + "-supported";
    const std::string defName = std::string(s.ippName) + "-default";
    const int def = OptionDefaultIndex(s.optionId);
    switch (s.kind) {
      case VendorKind::kKeyword: {
        const std::vector<std::string> keys = OptionIppKeywords(s.optionId);
        std::vector<const char*> values;
        for (const std::string& k : keys) values.push_back(k.c_str());
        ippAddStrings(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(),
                      static_cast<int>(values.size()), nullptr, values.data());
        ippAddString(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, defName.c_str(), nullptr,
                     keys.at(static_cast<size_t>(def)).c_str());
        break;
      }
      case VendorKind::kBoolean:
        ippAddBoolean(vendor, IPP_TAG_PRINTER, supported.c_str(), 1);
        ippAddBoolean(vendor, IPP_TAG_PRINTER, defName.c_str(), def == 1);
        break;
      case VendorKind::kInteger:
        ippAddRange(vendor, IPP_TAG_PRINTER, supported.c_str(), -100, 100);
        ippAddInteger(vendor, IPP_TAG_PRINTER, IPP_TAG_INTEGER, defName.c_str(), def);
        break;
    }
  }
  // IPP Everywhere attributes PAPPL leaves to the driver. The core has one
  // way to render colour: rendering intent "auto". PAPPL accepts the
  // "overrides" of a job but prints every page with the job's settings.
  ippAddString(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
               "auto");
  ippAddString(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr,
               "auto");
  ippAddBoolean(vendor, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
               "normal");
  static const char* const kOverrides[] = {"document-number", "pages"};
  ippAddStrings(vendor, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                kOverrides);
  *attrs = vendor;
  return true;
}

void KestrinPrinterCreated(pappl_printer_t* printer, void*) {
  // The inks; their levels are not known (the printer is never asked).
  static const struct {
    pappl_supply_color_t color;
    const char* name;
  } kInks[] = {{PAPPL_SUPPLY_COLOR_CYAN, "Cyan Ink"},
               {PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta Ink"},
               {PAPPL_SUPPLY_COLOR_YELLOW, "Yellow Ink"},
               {PAPPL_SUPPLY_COLOR_BLACK, "Black Ink"}};
  pappl_supply_t supplies[4]{};
  for (int i = 0; i < 4; ++i) {
    supplies[i].color = kInks[i].color;
    papplCopyString(supplies[i].description, kInks[i].name, sizeof supplies[i].description);
    supplies[i].is_consumed = true;
    supplies[i].level = -1;
    supplies[i].type = PAPPL_SUPPLY_TYPE_INK;
  }
  papplPrinterSetSupplies(printer, 4, supplies);
}

// The job's record is made at its first page: PAPPL may end a job between
// the start of the job and its first page without calling the end-job
// callback.
bool KestrinStartJob(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*) { return true; }

bool KestrinBeginJob(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const char* name = papplPrinterGetName(printer);
  const std::string printerName = name != nullptr ? name : "";
  std::mutex* lock;
  {
    std::lock_guard<std::mutex> guard(gLocksGuard);
    lock = &gPrinterLocks[printerName].mutex;
  }
  const bool waited = !lock->try_lock();
  if (waited) lock->lock();
  gHeldLock = lock;
  bool started;
  {
    std::lock_guard<std::mutex> guard(gLocksGuard);
    started = !gJobsStarted.insert(printerName + "/" + std::to_string(papplJobGetID(job))).second;
  }
  if (papplJobIsCanceled(job) || started) {
    // Cancelled while it waited, or printed already: nothing of it reaches
    // the device (PAPPL may start such a job).
    if (started) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started a second time");
    KestrinReleaseJob();
    return false;
  }
  // PAPPL closes a file: device at the end of every job, also while
  // another job of the printer it has started early still writes to it;
  // so a job printing to a file always writes through a device of its own.
  const char* uri = papplPrinterGetDeviceURI(printer);
  const bool fileDevice = uri != nullptr && std::strncmp(uri, "file:", 5) == 0;
  if (waited || fileDevice) {
    if (waited) {
      papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                  "Started while another job of the printer printed; using a device of its own");
    }
    gOwnDevice = papplDeviceOpen(papplPrinterGetDeviceURI(printer), papplJobGetName(job),
                                 LogDeviceError, job);
    if (gOwnDevice == nullptr) {
      papplJobSetMessage(job, "Unable to open the printer's device");
      KestrinReleaseJob();
      return false;
    }
  }
  return true;
}

void KestrinReleaseJob() {
  if (gOwnDevice != nullptr) {
    papplDeviceClose(gOwnDevice);
    gOwnDevice = nullptr;
  }
  if (gHeldLock == nullptr) return;
  std::mutex* lock = gHeldLock;
  gHeldLock = nullptr;
  lock->unlock();
}

bool KestrinStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                      unsigned page) {
  KestrinJob* kx = JobOf(job);
  if (kx == nullptr) {
    if (gHeldLock == nullptr && !KestrinBeginJob(job)) return false;
    kx = new KestrinJob(job, gOwnDevice != nullptr ? gOwnDevice : device);
    papplJobSetData(job, kx);
  }
  if (kx->stopped()) return false;
  if (!kx->started()) {
    PrintRequest request;
    std::string error;
    if (!RequestOf(job, options, &request, &error)) {
      kx->Fail(error);
      return false;
    }
    std::string rc;
    for (const std::string& line : RcLines(request)) rc += line + "\n";
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "rc settings:\n%s", rc.c_str());
    if (!kx->Start(request, PaperInfoPath())) return false;
  }
  return kx->StartPage(options->header, page);
}

bool KestrinWriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                      const unsigned char* line) {
  KestrinJob* kx = JobOf(job);
  return kx != nullptr && kx->WriteLine(line);
}

bool KestrinEndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned page) {
  KestrinJob* kx = JobOf(job);
  if (kx == nullptr || kx->stopped()) return false;
  // PAPPL stops sending the lines of a cancelled job: the page stays open
  // and the job's termination sequence ends its sheet.
  if (papplJobIsCanceled(job)) return true;
  return kx->EndPage(page);
}

void KestrinJobEvent(pappl_system_t*, pappl_printer_t*, pappl_job_t* job, pappl_event_t event,
                     void*) {
  if (job == nullptr || (event & PAPPL_EVENT_JOB_COMPLETED) == 0) return;
  // A job PAPPL gave up before any page reached the driver: a message that
  // says why. (Its job thread may still be running when a cancel completes
  // a job; nothing of the job's record is touched here.)
  if (papplJobGetState(job) != IPP_JSTATE_ABORTED) return;
  const char* message = papplJobGetMessage(job);
  if (message != nullptr && std::strcmp(message, "Job aborted.") != 0) return;
  const char* format = papplJobGetFormat(job);
  const bool raster = format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 ||
                                            std::strcmp(format, "image/urf") == 0);
  if ((papplJobGetReasons(job) & PAPPL_JREASON_DOCUMENT_FORMAT_ERROR) != 0) {
    papplJobSetMessage(job, "The raster document has a page header that cannot be printed");
  } else if (raster) {
    papplJobSetMessage(job, "The raster document's header cannot be read: it is cut short or broken");
  } else {
    papplJobSetMessage(job, "The document cannot be read as %s", format != nullptr ? format : "any known format");
  }
}

bool KestrinEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  KestrinJob* kx = JobOf(job);
  if (kx == nullptr) return true;
  papplJobSetData(job, nullptr);
  const bool ok = kx->Finish();
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "%d sheet(s) printed", kx->sheets());
  if (kx->deviceFailed()) {
    // Nothing reached the printer whole: no sheet counts as printed.
    papplJobSetImpressionsCompleted(job, -papplJobGetImpressionsCompleted(job));
    // Nothing more can be printed until someone sees to the device.
    pappl_printer_t* printer = papplJobGetPrinter(job);
    papplPrinterSetReasons(printer, PAPPL_PREASON_OTHER, PAPPL_PREASON_NONE);
    papplPrinterPause(printer);
  }
  delete kx;
  KestrinReleaseJob();
  return ok;
}
