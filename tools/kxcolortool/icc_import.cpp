// Colour tables from an ICC profile of the printer, with Little-CMS.
#include "tools/kxcolortool/icc_import.h"

#include <lcms2.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "color/builtin_tables.h"
#include "color/color_tables.h"

namespace kxcolor {
namespace {

// The last message of Little-CMS, for the sentence that refuses a profile.
std::string& LcmsMessage() {
  // The log handler gets no pointer to the caller's data, so the text has to pass through shared
  // state. Callers clear it before a Little-CMS call and read it straight after; it is not kept
  // per thread.
  static std::string message;
  return message;
}

void KeepLcmsMessage(cmsContext, cmsUInt32Number, const char* text) { LcmsMessage() = text; }

// Owns the handle and closes it on every return path. Copying is disabled because two owners would
// close the same profile twice. A null handle is allowed, so the result of a failed open can be
// wrapped before it is tested.
struct Profile {
  cmsHPROFILE handle = nullptr;
  explicit Profile(cmsHPROFILE h) : handle(h) {}
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
};

// Takes the bytes from the highest down and drops padding spaces: 0x52474220 becomes "RGB".
std::string FourCc(uint32_t sig) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((sig >> shift) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ICC numbers are stored high byte first. The casts come before the shifts because a byte of 0x80
// or more, promoted to int, would not fit after a shift by 24.
uint32_t Big32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Checks what Little-CMS does not check before its first use of a tag: the
// file is an ICC profile (signature "acsp") and as long as its header says.
// Opens it; the problem sentence otherwise.
cmsHPROFILE OpenComplete(const std::string& path, std::string* problem) {
  struct stat st{};
  FILE* f = std::fopen(path.c_str(), "rb");
  // fopen can succeed on a directory, so the file type is tested as well.
  if (f == nullptr || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (f != nullptr) std::fclose(f);
    *problem = "cannot read the file";
    return nullptr;
  }
  unsigned char header[128] = {};
  size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (got < sizeof header || Big32(header + 36) != 0x61637370) {  // "acsp"
    *problem = got < sizeof header ? "is too short to be an ICC profile" : "is not an ICC profile";
    return nullptr;
  }
  uint32_t declared = Big32(header);
  // Only a file shorter than its declared size is refused; extra bytes at the end are accepted.
  if (static_cast<uint64_t>(st.st_size) < declared) {
    *problem = "is truncated: its header gives " + std::to_string(declared) + " bytes, the file has " +
               std::to_string(st.st_size);
    return nullptr;
  }
  LcmsMessage().clear();
  // The handler is installed for the whole process and stays in place, so later transform calls
  // report through it as well.
  cmsSetLogErrorHandler(KeepLcmsMessage);
  cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
  if (h == nullptr) *problem = "cannot be read as an ICC profile (" + LcmsMessage() + ")";
  return h;
}

void ReadFacts(cmsHPROFILE h, ProfileFacts* facts) {
  char text[256] = {};
  if (cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text) > 0) facts->description = text;
  // One line in the note, whatever the profile holds.
  for (char& c : facts->description)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  struct tm when{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below. A header date left at
  // zero gives a negative year and is reported as unknown.
  if (cmsGetHeaderCreationDateTime(h, &when) && when.tm_year > 0) {
    char date[80];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    facts->created = date;
  } else {
    facts->created = "unknown";
  }
}

// A transform from the source (sRGB when empty) to the printer, doubles
// 0..1 on both sides; null with the problem sentence otherwise.
cmsHTRANSFORM MakeTransform(cmsHPROFILE printer, const std::string& source, int intent, std::string* problem) {
  // The source profile is opened and closed here, while the printer profile still belongs to the
  // caller. When the source cannot be opened, OpenComplete has already set the problem sentence.
  cmsHPROFILE src = source.empty() ? cmsCreate_sRGBProfile() : OpenComplete(source, problem);
  if (src == nullptr) return nullptr;
  LcmsMessage().clear();
  cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_DBL, printer, TYPE_RGB_DBL,
                                       static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE);
  // A finished transform no longer needs its profiles. Closing before the null test covers success
  // and failure alike.
  cmsCloseProfile(src);
  if (t == nullptr) *problem = "gives no transform from the source colours to the printer (" + LcmsMessage() + ")";
  return t;
}

}  // namespace

int IntentOfName(const std::string& name) {
  for (const IntentName& i : kIntents)
    if (name == i.name) return i.intent;
  // ICC intents are numbered from 0, so -1 cannot be mistaken for one.
  return -1;
}

const char* NameOfIntent(int intent) {
  for (const IntentName& i : kIntents)
    if (intent == i.intent) return i.name;
  return "unknown";
}

// The tests run from cheap to costly, and each refusal returns at once with its sentence. The
// usable flag is set only at the very end, while the description and date are filled in even for a
// profile that is then refused.
ProfileFacts CheckPrinterProfile(const std::string& path, int intent) {
  ProfileFacts facts;
  Profile p(OpenComplete(path, &facts.problem));
  if (p.handle == nullptr) return facts;
  ReadFacts(p.handle, &facts);
  cmsProfileClassSignature cls = cmsGetDeviceClass(p.handle);
  if (cls != cmsSigOutputClass && cls != cmsSigDisplayClass) {
    facts.problem = "is a profile of class '" + FourCc(cls) +
                    "'; a printer profile is of the output class ('prtr') for an RGB device";
    return facts;
  }
  if (cmsGetColorSpace(p.handle) != cmsSigRgbData) {
    facts.problem = "describes a device in colour space '" + FourCc(cmsGetColorSpace(p.handle)) +
                    "'; the printer printing with colour matching off is an RGB device";
    return facts;
  }
  // A profile without a table of its own for the intent is used through its
  // perceptual table, as colour management systems do; without that either
  // (and without a matrix) it cannot take colours to the device.
  if (!cmsIsIntentSupported(p.handle, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT)) {
    facts.problem = "has no table from the profile connection space to the device (BToA)";
    return facts;
  }
  // A missing table for the chosen intent is recorded but does not refuse the profile.
  facts.ownTable = cmsIsIntentSupported(p.handle, static_cast<cmsUInt32Number>(intent), LCMS_USED_AS_OUTPUT);
  cmsHTRANSFORM t = MakeTransform(p.handle, "", intent, &facts.problem);
  if (t == nullptr) return facts;
  // Every table must be readable: one colour through the transform.
  double in[3] = {0.5, 0.5, 0.5}, out[3] = {};
  // cmsDoTransform returns nothing, so a message that appears after this clearing is the only sign
  // that a table failed to load.
  LcmsMessage().clear();
  cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  if (!LcmsMessage().empty()) {
    facts.problem = "has a table that cannot be read (" + LcmsMessage() + ")";
    return facts;
  }
  facts.usable = true;
  return facts;
}

ProfileFacts CheckSourceProfile(const std::string& path) {
  ProfileFacts facts;
  Profile p(OpenComplete(path, &facts.problem));
  if (p.handle == nullptr) return facts;
  ReadFacts(p.handle, &facts);
  cmsProfileClassSignature cls = cmsGetDeviceClass(p.handle);
  // These classes describe a fixed conversion, an effect or a list of named colours, and not a
  // device or colour space that pages could be in.
  if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass) {
    facts.problem = "is a profile of class '" + FourCc(cls) + "', which cannot describe source colours";
    return facts;
  }
  if (cmsGetColorSpace(p.handle) != cmsSigRgbData) {
    facts.problem = "describes colour space '" + FourCc(cmsGetColorSpace(p.handle)) +
                    "'; the filter's pages are RGB";
    return facts;
  }
  facts.usable = true;
  return facts;
}

bool DeviceRgbOfNodes(const std::string& printer, const std::string& source, int intent,
                      std::vector<double>* rgb, std::string* problem) {
  Profile p(OpenComplete(printer, problem));
  if (p.handle == nullptr) return false;
  cmsHTRANSFORM t = MakeTransform(p.handle, source, intent, problem);
  if (t == nullptr) return false;
  std::vector<double> in(3 * kNodeCount);
  for (int r = 0; r < kGridNodes; ++r)
    for (int g = 0; g < kGridNodes; ++g)
      for (int b = 0; b < kGridNodes; ++b) {
        // Red varies slowest and blue fastest, the order that InterpolateGrid's strides and
        // ComposeGrid's node numbers rely on. With 17 nodes an axis, node (1, 0, 2) has number 289
        // + 2 = 291.
        double* node = &in[3 * ((r * kGridNodes + g) * kGridNodes + b)];
        node[0] = NodeValue(r) / 255.0;
        node[1] = NodeValue(g) / 255.0;
        node[2] = NodeValue(b) / 255.0;
      }
  // The vector gets its full size first because Little-CMS writes straight into its memory.
  rgb->assign(3 * kNodeCount, 0.0);
  cmsDoTransform(t, in.data(), rgb->data(), kNodeCount);
  cmsDeleteTransform(t);
  // Colours outside the printer's gamut may land outside 0..1.
  for (double& v : *rgb) v = std::clamp(v, 0.0, 1.0) * 255.0;
  return true;
}

// Interpolates within a tetrahedron: of the eight corners of the cell around the colour, only the
// four on one path from its lowest to its highest corner are mixed.
void InterpolateGrid(const uint16_t* grid, const double rgb[3], double ink[4]) {
  int cell[3];
  double fraction[3];
  for (int k = 0; k < 3; ++k) {
    double v = std::clamp(rgb[k], 0.0, 255.0);
    // Nodes lie 16 apart, so 40 gives 2.5: cell 2, fraction 0.5. The last step from 254 to 255
    // covers the remaining 0.125, so that 255 lands exactly on node 16.
    double position = v <= 254.0 ? v / 16.0 : 15.875 + (v - 254.0) * 0.125;
    // For 255 the position is 16, which would start a cell beyond the grid. Held at 15, it becomes
    // the last cell with fraction 1.
    cell[k] = std::min(static_cast<int>(position), 15);
    fraction[k] = position - cell[k];
  }
  // Axes by falling fraction; the path from the cell's corner (0,0,0)
  // along them reaches (1,1,1).
  int axis[3] = {0, 1, 2};
  std::sort(axis, axis + 3, [&](int a, int b) { return fraction[a] > fraction[b]; });
  const int stride[3] = {kGridNodes * kGridNodes * 4, kGridNodes * 4, 4};
  int corner = cell[0] * stride[0] + cell[1] * stride[1] + cell[2] * stride[2];
  // Sorting makes every share zero or more, and together they add up to 1. Fractions 0.5, 0.25 and
  // 0 give 0.5, 0.25, 0.25 and 0. With equal fractions the corner between them gets no weight, so
  // their order does not matter.
  const double share[4] = {1.0 - fraction[axis[0]], fraction[axis[0]] - fraction[axis[1]],
                           fraction[axis[1]] - fraction[axis[2]], fraction[axis[2]]};
  for (int c = 0; c < 4; ++c) ink[c] = 0.0;
  for (int step = 0; step < 4; ++step) {
    for (int c = 0; c < 4; ++c) ink[c] += share[step] * grid[corner + c];
    // Moves to the next corner by one node along the next axis. After the fourth corner there is
    // no axis left to follow.
    if (step < 3) corner += stride[axis[step]];
  }
}

// Chains the profile and the printer's behaviour: each node's device RGB is looked up in the grid
// used with matching off, and the ink found there becomes the node's value. The input needs three
// numbers a node, 0..255, in the order DeviceRgbOfNodes writes.
std::vector<uint16_t> ComposeGrid(const std::vector<double>& deviceRgb, const uint16_t* offGrid) {
  std::vector<uint16_t> grid(kGridValues);
  for (int node = 0; node < kNodeCount; ++node) {
    double ink[4];
    InterpolateGrid(offGrid, &deviceRgb[3 * node], ink);
    for (int c = 0; c < 4; ++c)
      grid[4 * node + c] = static_cast<uint16_t>(std::clamp(std::lround(ink[c]), 0L, long{kMaxGridValue}));
  }
  return grid;
}

TableFile ImportedTableFile(int tableIndex, const std::string& currentPath,
                            const std::vector<double>& naturalRgb, const std::vector<double>& vividRgb) {
  // The tables the filter uses now for each tag pair.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<TableBlock, TableBlock>> current;
  // The current tables are collected for all requests before any are built, because a matched
  // request needs those of its matching-off pair, which may come later in the list.
  const std::vector<TagRequest> requests = TagRequests(tableIndex);
  for (const TagRequest& r : requests) {
    std::pair<TableBlock, TableBlock> tables;
    if (!ReadTables(currentPath, r.gridTag, r.curveTag, &tables.first, &tables.second))
      tables = {BuiltInGridBlock(r.gridNumber), BuiltInCurveBlock(r.curveSetIndex)};
    current.emplace(std::make_pair(r.gridTag, r.curveTag), std::move(tables));
  }
  std::vector<std::pair<uint32_t, TableBlock>> tagged;
  for (const TagRequest& r : requests) {
    const auto& now = current.at({r.gridTag, r.curveTag});
    // Entries with matching off are copied unchanged, since the matched grids are composed on top
    // of them.
    if (r.matching == 0) {
      tagged.emplace_back(r.gridTag, now.first);
      tagged.emplace_back(r.curveTag, now.second);
      continue;
    }
    // The matching-off pair must itself be among the requests; at() throws when it is not.
    const auto& off = current.at({r.offGridTag, r.offCurveTag});
    const std::vector<double>& rgb = r.matching == kNatural ? naturalRgb : vividRgb;
    tagged.emplace_back(r.gridTag, TableBlock{BlockKind::kGrid, ComposeGrid(rgb, off.first.values.data()), 0});
    // The composed grid holds ink values taken from the matching-off grid, so it needs the curves
    // and ink limit that belong to that grid and not the ones this tag had before.
    tagged.emplace_back(r.curveTag, off.second);
  }
  return AssembleTableFile(tagged);
}

}  // namespace kxcolor
