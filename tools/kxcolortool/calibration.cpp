// kxcolortool's calibration commands.
#include "tools/kxcolortool/calibration.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "color/color_tables.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"
#include "tools/kxcolortool/chart.h"
#include "tools/kxcolortool/table_file.h"
#ifdef KX_HAVE_LCMS2
#include "tools/kxcolortool/icc_import.h"
#endif

namespace kxcolor {
namespace {

// Options of the form --name VALUE (or --name alone for flags), after
// `positional` leading arguments.
struct Arguments {
  // Arguments that are neither an option nor an option's value, in the order given.
  std::vector<std::string> positional;
  // Keyed by the name without its dashes. A flag is stored as "1", so callers test for it by
  // asking whether its value is empty.
  std::map<std::string, std::string> options;
  // Turns false on an unknown option or a missing value. Parsing still goes on, so one run reports
  // each bad option, and the commands return 2 afterwards.
  bool ok = true;
};

// Starts at index 1 because argv[0] holds the command name. For example, "from-icc p.icc --model X
// --slow-drying" gives positional {p.icc} and options model=X, slow-drying=1.
Arguments ParseArguments(int argc, char** argv, const std::vector<std::string>& valued,
                         const std::vector<std::string>& flags) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool isValued = false, isFlag = false;
    for (const std::string& v : valued) isValued = isValued || arg == "--" + v;
    for (const std::string& f : flags) isFlag = isFlag || arg == "--" + f;
    if (isFlag) {
      // A repeated option replaces the earlier one, so the last on the line wins.
      a.options.insert_or_assign(arg.substr(2), std::string("1"));
    } else if (isValued && i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, even if it starts with two
      // dashes, and the increment keeps the loop from reading it again.
      a.options.insert_or_assign(arg.substr(2), std::string(argv[++i]));
    } else if (arg.rfind("--", 0) == 0) {
      // A known option that needs a value but stands last on the line also ends up here, as there
      // is nothing left to take.
      std::fprintf(stderr, "kxcolortool: unknown option or missing value: %s\n", arg.c_str());
      a.ok = false;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// The fallback is used only when the option is absent. An option given with an empty value returns
// the empty string, which callers that test with empty() treat as not given.
std::string Option(const Arguments& a, const std::string& name, const std::string& fallback = "") {
  auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// The lower-case model name (the directory of its tables), or empty.
std::string ModelDirectoryName(const std::string& model) {
  // The comparison ignores case, so the user may type the model either way, while the result is
  // always the list's own lower-case spelling that the table paths are built from.
  for (int i = 0; i < ModelCount(); ++i)
    if (strcasecmp(model.c_str(), kModelList[i].upper) == 0) return kModelList[i].lower;
  return "";
}

// The model and table index of the command line, with messages.
bool ModelAndMedia(const Arguments& a, std::string* model, int* tableIndex) {
  *model = ModelDirectoryName(Option(a, "model"));
  if (model->empty()) {
    std::fprintf(stderr, "kxcolortool: --model names no supported model (for example KESTRIN-J530)\n");
    return false;
  }
  // ListModel passes no index because it goes through all the tables of the model; --media is then
  // not looked at.
  if (tableIndex == nullptr) return true;
  *tableIndex = TableIndexOfMedia(Option(a, "media", "Plain"), !Option(a, "slow-drying").empty());
  // A negative index is how an unknown media name is reported.
  if (*tableIndex < 0) {
    std::fprintf(stderr,
                 "kxcolortool: --media is one of Plain, Inkjet, KestrinGlossyR, KestrinGlossy, Glossy, "
                 "Transparencies\n");
    return false;
  }
  return true;
}

// Where the filter looks for the tables of a model, or --out/--dir.
std::string TableDirectory(const std::string& model, const std::string& chosen) {
  // A directory from the command line is used as it stands, without the model name added to it.
  if (!chosen.empty()) return chosen;
  char path[kColorTablePathBytes] = {};
  (void)BuildColorTablePath(path, model.c_str(), 0);
  std::string p = path;
  // Table 0 serves only to get a full path from the filter's own path builder; cutting at the last
  // slash leaves the directory.
  return p.substr(0, p.find_last_of('/'));
}

bool Exists(const std::string& path) {
  struct stat st{};
  // True for anything that has the name, directories included. A stat that fails for whatever
  // reason counts as absent.
  return stat(path.c_str(), &st) == 0;
}

// mkdir -p
bool MakeDirectories(const std::string& dir, std::string* problem) {
  // Holds the path built so far, with a slash at its end. For "/a//b" the calls are mkdir "/a/"
  // and then "/a/b/". An empty dir creates nothing and succeeds.
  std::string sofar;
  std::stringstream parts(dir);
  std::string part;
  if (!dir.empty() && dir[0] == '/') sofar = "/";
  while (std::getline(parts, part, '/')) {
    // A leading slash or a doubled one yields an empty part, which names no directory.
    if (part.empty()) continue;
    sofar += part + "/";
    // The upper levels usually exist already, so EEXIST is no failure; any other error stops at
    // the level named in the message.
    if (mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) {
      *problem = "cannot create " + sofar + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Reads the name=value lines that FromIcc writes beside a table. A file that cannot be opened
// gives an empty map, so callers need no separate check for it.
std::map<std::string, std::string> ReadNote(const std::string& path) {
  std::map<std::string, std::string> note;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    // Splits at the first equals sign, so a value such as a file path may contain more of them.
    note[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return note;
}

#ifdef KX_HAVE_LCMS2
// Formats the current time in UTC, so neither backup names nor notes depend on the local time
// zone. The result must fit in 64 bytes with its end mark.
std::string Now(const char* format) {
  char text[64];
  std::time_t t = std::time(nullptr);
  struct tm utc{};
  gmtime_r(&t, &utc);
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

// Writes `bytes` to `path` through a file beside it and a rename, so that a
// reader never sees half a file.
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file must lie in the same directory: rename replaces a file in one step only
  // within one file system.
  std::string temporary = path + ".new";
  if (!WriteBytes(temporary, bytes)) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Checks the profiles and computes both colour sets first, then writes the new table beside the
// target, verifies it, moves an existing table to a backup and renames the new one into place. The
// note comes last. Returns 2 for a bad command line, 1 for a refusal or failure and 0 when the
// table is installed.
int FromIcc(int argc, char** argv) {
  Arguments a = ParseArguments(argc, argv, {"model", "media", "intent", "vivid-intent", "source", "out"},
                               {"slow-drying"});
  if (!a.ok || a.positional.size() != 1) return 2;
  const std::string profile = a.positional[0];
  std::string model;
  int index = -1;
  if (!ModelAndMedia(a, &model, &index)) return 2;
  // Each of the two tables has its own rendering intent, perceptual for Natural and saturation for
  // Vivid unless the options say otherwise. A negative result means an unknown name.
  int naturalIntent = IntentOfName(Option(a, "intent", "perceptual"));
  int vividIntent = IntentOfName(Option(a, "vivid-intent", "saturation"));
  if (naturalIntent < 0 || vividIntent < 0) {
    std::fprintf(stderr, "kxcolortool: an intent is perceptual, relative or saturation\n");
    return 2;
  }
  const std::string source = Option(a, "source");

  // Every check before anything is written.
  auto refuse = [](const std::string& what, const std::string& problem) {
    // Returns the exit status, so that a caller can report and leave in one statement. An empty
    // first argument also drops the space after it.
    std::fprintf(stderr, "kxcolortool: %s%s%s; nothing written\n", what.c_str(), what.empty() ? "" : " ",
                 problem.c_str());
    return 1;
  };
  const char* kNeedsRoot = " (installing for the filter needs root; --out DIR writes elsewhere)";
  ProfileFacts facts = CheckPrinterProfile(profile, naturalIntent);
  if (!facts.usable) return refuse(profile, facts.problem);
  ProfileFacts vividFacts = CheckPrinterProfile(profile, vividIntent);
  if (!vividFacts.usable) return refuse(profile, vividFacts.problem);
  for (const auto& [intent, checked] : {std::pair{naturalIntent, &facts}, std::pair{vividIntent, &vividFacts}})
    if (!checked->ownTable)
      std::fprintf(stderr, "kxcolortool: %s has no %s table; its perceptual table is used instead\n",
                   profile.c_str(), NameOfIntent(intent));
  ProfileFacts sourceFacts;
  // Without --source no source profile is checked, and the note records built-in sRGB.
  if (!source.empty()) {
    sourceFacts = CheckSourceProfile(source);
    if (!sourceFacts.usable) return refuse(source, sourceFacts.problem);
  }
  std::vector<double> naturalRgb, vividRgb;
  std::string problem;
  if (!DeviceRgbOfNodes(profile, source, naturalIntent, &naturalRgb, &problem) ||
      !DeviceRgbOfNodes(profile, source, vividIntent, &vividRgb, &problem))
    return refuse(profile, problem);

  const std::string dir = TableDirectory(model, Option(a, "out"));
  const std::string target = dir + "/" + ColorTableFileName(index);
  if (!MakeDirectories(dir, &problem)) return refuse("", problem + kNeedsRoot);
  TableFile file = ImportedTableFile(index, target, naturalRgb, vividRgb);
  const std::string fresh = target + ".new";
  if (!WriteBytes(fresh, EncodeTableFile(file))) {
    // The reason is copied before the remove, which may itself change errno.
    const std::string why = std::strerror(errno);
    std::remove(fresh.c_str());
    return refuse("", "cannot write " + fresh + ": " + why + kNeedsRoot);
  }
  // Reads the new file back from disk while the installed table is still untouched; one rejected
  // result is enough to give up.
  for (const VerifyResult& r : VerifyTableFile(fresh, index))
    if (!r.accepted) {
      std::remove(fresh.c_str());
      return refuse("", "the tables made are not accepted by the filter's reader");
    }

  // The file replaced is kept beside the new one.
  std::string backup;
  if (Exists(target)) {
    // One backup per replacement, never overwritten.
    const std::string stamp = target + "." + Now("%Y%m%d-%H%M%S");
    backup = stamp + ".bak";
    // The stamp counts whole seconds, so two replacements within one second would share a name.
    // The second then becomes STAMP-2.bak, the next STAMP-3.bak.
    for (int n = 2; Exists(backup); ++n) backup = stamp + "-" + std::to_string(n) + ".bak";
    if (std::rename(target.c_str(), backup.c_str()) != 0) {
      std::remove(fresh.c_str());
      return refuse("", "cannot keep a backup of " + target + ": " + std::strerror(errno));
    }
    // The old note moves along with its table, so the backup keeps its own description and the new
    // note does not overwrite it.
    std::string oldNote = NotePath(target);
    if (Exists(oldNote)) std::rename(oldNote.c_str(), NotePath(backup).c_str());
  }
  if (std::rename(fresh.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "kxcolortool: cannot install %s: %s\n", target.c_str(), std::strerror(errno));
    return 1;
  }
  // ListModel looks these names up again through ReadNote, so a renamed key must change in both
  // places. The heading starts with # and is skipped there.
  std::string note = "# Natural and Vivid tables made by kxcolortool from-icc\n";
  note += "profile=" + profile + "\n";
  note += "description=" + facts.description + "\n";
  note += "profile-created=" + facts.created + "\n";
  note += "imported=" + Now("%Y-%m-%d %H:%M:%S UTC") + "\n";
  // Records when the profile lacked a table for the intent, so the list does not suggest that the
  // intent's own table was used.
  auto intentNote = [](int intent, const ProfileFacts& f) {
    return std::string(NameOfIntent(intent)) + (f.ownTable ? "" : " (through the perceptual table)");
  };
  note += "natural-intent=" + intentNote(naturalIntent, facts) + "\n";
  note += "vivid-intent=" + intentNote(vividIntent, vividFacts) + "\n";
  note += "source=" + (source.empty() ? std::string("sRGB (built in)") : source + " (" + sourceFacts.description + ")") +
          "\n";
  note += "media=" + std::string(TableMediaName(index)) + "\n";
  if (!backup.empty()) note += "replaced=" + backup + "\n";
  // A missing note is only a warning, since the tables are already in place and work without it;
  // the command still returns 0.
  if (!WriteReplacing(NotePath(target), std::vector<uint8_t>(note.begin(), note.end())))
    std::fprintf(stderr, "kxcolortool: cannot write %s\n", NotePath(target).c_str());
  std::printf("%s: Natural (%s) and Vivid (%s) tables from \"%s\" for %s, %s\n", target.c_str(),
              NameOfIntent(naturalIntent), NameOfIntent(vividIntent), facts.description.c_str(), model.c_str(),
              TableMediaName(index));
  if (!backup.empty()) std::printf("the file replaced is kept as %s\n", backup.c_str());
  return 0;
}
#else
// Returns 1 rather than 2, as the command line is not at fault.
int FromIcc(int, char**) {
  std::fprintf(stderr, "kxcolortool: built without Little-CMS (liblcms2-dev): from-icc is not available\n");
  return 1;
}
#endif

int ListModel(int argc, char** argv) {
  Arguments a = ParseArguments(argc, argv, {"model", "dir"}, {});
  std::string model;
  if (!a.ok || !a.positional.empty() || !ModelAndMedia(a, &model, nullptr)) return 2;
  const std::string dir = TableDirectory(model, Option(a, "dir"));
  std::printf("%s: colour tables in %s\n", model.c_str(), dir.c_str());
  for (int index = 0; index < kTableFileCount; ++index) {
    // Some indices have no file name and therefore nothing to list.
    if (ColorTableFileName(index) == nullptr) continue;
    const std::string path = dir + "/" + ColorTableFileName(index);
    std::printf("  %-13s %-25s ", ColorTableFileName(index), TableMediaName(index));
    if (!Exists(path)) {
      std::printf("none: built-in tables\n");
      continue;
    }
    std::map<std::string, std::string> note = ReadNote(NotePath(path));
    // The profile key tells an imported table from one installed another way. Without a note the
    // map is empty and the table counts as the latter.
    if (note.count("profile") == 0) {
      std::printf("installed, not from a profile\n");
      continue;
    }
    // Looking up a key that the note lacks yields an empty string, so an incomplete note still
    // prints.
    std::printf("Natural and Vivid from \"%s\" (%s, created %s), imported %s, intents %s/%s, source %s\n",
                note["description"].c_str(), note["profile"].c_str(), note["profile-created"].c_str(),
                note["imported"].c_str(), note["natural-intent"].c_str(), note["vivid-intent"].c_str(),
                note["source"].c_str());
  }
  return 0;
}

// Resolutions of the rc file and the dots per inch of their page image.
struct ChartResolution {
  // Must match --resolution exactly; it is also written unchanged into the rc file.
  const char* rc;
  uint32_t pageDpi;
};
// Each page value must divide 600, because Chart scales the paper size by the whole number 600 /
// pageDpi. The 1200 dpi modes all take a 600 dpi page.
constexpr ChartResolution kChartResolutions[] = {
    {"600x600dpi", 600},   {"150x150dpi", 150},   {"300x300dpi", 300},
    {"1200x1200dpi", 600}, {"1200x2400dpi", 600}, {"1200x6000dpi", 600},
};

// Places the chart image on a page of the paper's raster size, writes it as chart.ppm with a
// matching chart.rc, and runs the filter on them if --kxfilter names one.
int Chart(int argc, char** argv) {
  Arguments a = ParseArguments(
      argc, argv, {"model", "media", "paper", "paperinf", "resolution", "halftone", "dpi", "out", "kxfilter"},
      {"slow-drying"});
  if (!a.ok || a.positional.size() != 1 || Option(a, "paper").empty() || Option(a, "paperinf").empty()) return 2;
  std::string model;
  int index = -1;
  if (!ModelAndMedia(a, &model, &index)) return 2;
  const std::string resolution = Option(a, "resolution", "600x600dpi");
  const std::string halftone = Option(a, "halftone", "Diffusion");
  uint32_t pageDpi = 0;
  for (const ChartResolution& r : kChartResolutions)
    if (resolution == r.rc) pageDpi = r.pageDpi;
  if (pageDpi == 0 || (halftone != "Diffusion" && halftone != "Dither")) {
    std::fprintf(stderr, "kxcolortool: --resolution is an RResolution value of the rc file (600x600dpi ...), "
                         "--halftone Diffusion or Dither\n");
    return 2;
  }
  const std::string paper = Option(a, "paper"), paperinf = Option(a, "paperinf");
  FILE* f = std::fopen(paperinf.c_str(), "r");
  int32_t width600 = 0, height600 = 0;
  // Zero means found. A file that could not be opened is given 1, so both cases share the message
  // below.
  int found = f != nullptr ? FindPaperSize(f, paper.c_str(), &width600, &height600) : 1;
  if (f != nullptr) std::fclose(f);
  if (found != 0) {
    std::fprintf(stderr, "kxcolortool: no raster size for paper %s in %s\n", paper.c_str(), paperinf.c_str());
    return 1;
  }
  // The sizes found are in 600 dpi pixels. At 150 dpi the scale is 4, so a width of 4800 becomes
  // 1200.
  const uint32_t scale = 600 / pageDpi;
  RgbImage chart, page;
  std::string problem;
  // atof gives 0 for text that is no number, and then the resolution stored in the image is used,
  // as when --dpi is left out.
  double chartDpi = std::atof(Option(a, "dpi", "0").c_str());
  if (!ReadChartImage(a.positional[0], &chart, &problem) ||
      !PlaceChart(chart, chartDpi > 0 ? chartDpi : chart.dpi, static_cast<uint32_t>(width600) / scale,
                  static_cast<uint32_t>(height600) / scale, pageDpi, &page, &problem)) {
    std::fprintf(stderr, "kxcolortool: %s %s\n", a.positional[0].c_str(), problem.c_str());
    return 1;
  }
  const std::string dir = Option(a, "out", ".");
  if (!MakeDirectories(dir, &problem)) {
    std::fprintf(stderr, "kxcolortool: %s\n", problem.c_str());
    return 1;
  }
  // Binary PPM: a text header with the size and the highest sample value, followed directly by the
  // RGB bytes.
  std::string header = "P6\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), page.rgb.begin(), page.rgb.end());
  // Colour matching off, no colour adjustments, never JPEG: the printer as
  // the fixed RGB device that the profile describes.
  std::string rc = "# Prints a measuring chart with colour matching off (kxcolortool chart)\n[";
  // The section name is the model in capitals, while the variable holds the lower-case form. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  for (char c : model) rc += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  rc += "]\nMedia=" + Option(a, "media", "Plain") + "\nSlowDrying=" + (Option(a, "slow-drying").empty() ? "OFF" : "ON") +
        "\nRResolution=" + resolution + "\nColorOrMono=Color\nColorMatch=None\nHalfTone=" + halftone +
        "\nPaperType=" + paper + "\nColorEnhance=OFF\nJpegPrinting=QualityPrior\nCopies=1\n";
  const std::string rcPath = dir + "/chart.rc", pagePath = dir + "/chart.ppm", outPath = dir + "/chart.kx";
  if (!WriteBytes(pagePath, ppm) || !WriteBytes(rcPath, std::vector<uint8_t>(rc.begin(), rc.end()))) {
    std::fprintf(stderr, "kxcolortool: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s: the chart on a %s page, %u x %u pixels at %u dpi\n%s: the settings to print it with\n",
              pagePath.c_str(), paper.c_str(), page.width, page.height, pageDpi, rcPath.c_str());
  const std::string filter = Option(a, "kxfilter");
  // Without a filter to run, the two files are the result, and the user gets the commands for the
  // remaining steps.
  if (filter.empty()) {
    std::printf("print it with:\n  kxfilter -pi %s -rc %s %s > %s\n  lp -d QUEUE -o raw %s\n", paperinf.c_str(),
                rcPath.c_str(), pagePath.c_str(), outPath.c_str(), outPath.c_str());
    return 0;
  }
  // Text still buffered would be copied into the child by fork and written a second time when
  // freopen flushes the stream there.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // The filter writes its command stream to standard output, which the child points at chart.kx
    // before the exec; the open descriptor carries over.
    FILE* out = std::freopen(outPath.c_str(), "wb", stdout);
    if (out == nullptr) _exit(127);
    // execl does not search PATH, so --kxfilter has to be a path to the program.
    execl(filter.c_str(), filter.c_str(), "-pi", paperinf.c_str(), "-rc", rcPath.c_str(), pagePath.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit leaves without running the parent's exit handlers in the
    // child, and 127 makes the parent report the failure.
    _exit(127);
  }
  int status = 0;
  // Only a normal exit with status 0 counts as success; a failed fork or a filter ended by a
  // signal is reported in the same way.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kxcolortool: %s did not print the chart\n", filter.c_str());
    return 1;
  }
  std::printf("%s: the command stream; send it with: lp -d QUEUE -o raw %s\n", outPath.c_str(), outPath.c_str());
  return 0;
}

}  // namespace

// The one place that forms the note's name, so FromIcc and ListModel agree on it, for backups too.
std::string NotePath(const std::string& tablePath) { return tablePath + ".note"; }

// Expects the command name in argv[0], so argc must be at least 1. An unknown command returns 2,
// the same status the commands give for wrong arguments.
int RunCalibrationCommand(int argc, char** argv) {
  std::string command = argv[0];
  if (command == "from-icc") return FromIcc(argc, argv);
  if (command == "list") return ListModel(argc, argv);
  if (command == "chart") return Chart(argc, argv);
  return 2;
}

}  // namespace kxcolor
