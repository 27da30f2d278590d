// Calibration from an ICC profile: identity, a synthetic printer printed
// through the real filter, the whole ArgyllCMS round in simulation, and
// refused profiles.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color/builtin_tables.h"
#include "color/color_test_support.h"
#include "base/process_test_support.h"
#include "tools/kxcolortool/icc_import.h"
#include "tools/kxcolortool/table_file.h"
#include "unprint/render.h"

namespace kxcolor {
namespace {

// The intent of the test's own transforms. It must match the "relative" that ImportInto passes to
// the tool, or the predictions and the imported tables would differ by intent.
constexpr int kRelative = INTENT_RELATIVE_COLORIMETRIC;
// The lower-case form is used for the directory under /opt; the tool and the rc section take
// KESTRIN-J530.
constexpr const char* kModel = "kestrin-j530";
constexpr int kPlainIndex = 0;  // kxio08b.bcm

// Takes over the handle and closes it whether or not the save succeeds, so callers can pass a
// newly created profile directly and must not use the handle afterwards.
bool SaveProfile(cmsHPROFILE h, const std::string& path) {
  bool ok = cmsSaveProfileToFile(h, path.c_str()) != 0;
  cmsCloseProfile(h);
  return ok;
}

// The synthetic printer: an RGB output device whose primaries are turned
// away from sRGB's (a slightly wider gamut) and whose channels have tone
// curves of their own, so that equal device values do not print grey.
cmsHPROFILE SyntheticPrinter() {
  // The same D65 white point as sRGB, so that only the primaries and the tone curves set this
  // device apart.
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.66, 0.32, 1.0}, {0.27, 0.64, 1.0}, {0.145, 0.05, 1.0}};
  cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, 2.0), cmsBuildGamma(nullptr, 2.6), cmsBuildGamma(nullptr, 1.8)};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  // The profile keeps its own copies of the curves, so they can be freed before it is saved.
  for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
  // cmsCreateRGBProfile makes a display profile; this turns it into a printer's.
  cmsSetDeviceClass(h, cmsSigOutputClass);
  cmsSetProfileVersion(h, 2.4);
  // ReplacingKeepsTheOldFileAndListNamesTheProfile looks for this text in the output of the list
  // command, so the two must change together.
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Synthetic shifted printer");
  cmsWriteTag(h, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  return h;
}

// A table profile of the printer that behaves as sRGB: RGB to Lab (AToB0)
// and, when `withBToA`, Lab to RGB (BToA0) as 17-point tables, and no
// tables for the other intents.
int SampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
  // Little CMS calls this for every node of the table with the node's 16-bit coordinates, and
  // stores what the transform gives as the node's value. A return value of 0 would stop the
  // sampling.
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
  return 1;
}

// The profile starts empty, so its class, colour space and connection space have to be set by
// hand. The caller owns the returned handle; the tests pass it to SaveProfile, which closes it.
cmsHPROFILE TableProfile(bool withBToA) {
  cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(h, 2.4);  // 16-bit tables (lut16) with Lab in the version 2 encoding
  cmsSetDeviceClass(h, cmsSigOutputClass);
  cmsSetColorSpace(h, cmsSigRgbData);
  cmsSetPCS(h, cmsSigLabData);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  // Samples one transform into a table of 17 x 17 x 17 = 4913 nodes with three outputs and stores
  // it under the tag. The pixel types fix the encoding of the table's inputs and outputs.
  auto table = [&](cmsHPROFILE from, cmsUInt32Number fromType, cmsHPROFILE to, cmsUInt32Number toType,
                   cmsTagSignature tag) {
    cmsHTRANSFORM t = cmsCreateTransform(from, fromType, to, toType, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, SampleThrough, t, 0);
    // The pipeline owns the stage from here on, so freeing the pipeline frees both. The profile
    // keeps a copy of its own when the tag is written.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    cmsWriteTag(h, tag, lut);
    cmsPipelineFree(lut);
    cmsDeleteTransform(t);
  };
  // Lab uses the version 2 encoding, in which L* 100 is 0xFF00 and not 0xFFFF. With the version 4
  // type the numbers in the table would not match the profile version set above.
  table(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, cmsSigAToB0Tag);
  if (withBToA) table(lab, TYPE_LabV2_16, srgb, TYPE_RGB_16, cmsSigBToA0Tag);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return h;
}

// A fresh directory for one test, removed with everything in it at the end.
struct TestDir {
  explicit TestDir(const std::string& name) : path(MakeTempDir(name)) {}
  // Runs on every way out of a test, including the early returns of a failed ASSERT and of
  // GTEST_SKIP.
  ~TestDir() { std::filesystem::remove_all(path); }
  // A copy would delete the directory at the end of its own life, while the first object still
  // uses it.
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
  const std::string path;
};

// Collects absolute errors. The maximum starts at 0, so Add must be given values that are not
// negative; Mean gives 0 instead of dividing by zero when nothing was added.
struct Stats {
  double sum = 0, max = 0;
  int n = 0;
  void Add(double e) {
    sum += e;
    max = std::max(max, e);
    ++n;
  }
  double Mean() const { return n ? sum / n : 0; }
};

// Gives the result back unchecked, because some tests expect the tool to refuse its input with
// status 1.
ProcessResult Tool(const std::vector<std::string>& args) { return RunProcess(BuiltProgram("kxcolortool"), args, ""); }

// Fixes both intents to relative so that the tables can be compared with kRelative transforms. The
// returned path is worked out from the media and not read from the tool's output; after a failed
// run it is still returned, and reading the tables from it is left to the caller's assertions.
std::string ImportInto(const std::string& dir, const std::string& profile, const std::string& media = "Plain") {
  ProcessResult run = Tool({"from-icc", profile, "--model", "KESTRIN-J530", "--media", media, "--intent", "relative",
                            "--vivid-intent", "relative", "--out", dir});
  EXPECT_EQ(run.status, 0) << run.err;
  return dir + "/" + ColorTableFileName(TableIndexOfMedia(media, false));
}

// The device RGB (0..255) of sRGB colours, by a 16-bit Little-CMS transform
// of the test's own.
std::vector<double> DeviceRgb(const std::string& printer, const std::vector<std::array<uint8_t, 3>>& colours) {
  cmsHPROFILE src = cmsCreate_sRGBProfile();
  cmsHPROFILE dst = cmsOpenProfileFromFile(printer.c_str(), "r");
  cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_16, dst, TYPE_RGB_16, kRelative, 0);
  // A flat list with three values for each colour: colour i is at 3 * i, 3 * i + 1 and 3 * i + 2.
  // PrintedLab takes the same layout.
  std::vector<double> out;
  for (const auto& c : colours) {
    // Multiplying by 257 spreads 0..255 over the full 16 bits, as 255 * 257 = 65535. The division
    // by 257 below undoes this and keeps the fraction, so the device values are not rounded to 8
    // bits.
    uint16_t in[3] = {static_cast<uint16_t>(c[0] * 257), static_cast<uint16_t>(c[1] * 257),
                      static_cast<uint16_t>(c[2] * 257)};
    uint16_t o[3];
    cmsDoTransform(t, in, o, 1);
    for (uint16_t v : o) out.push_back(v / 257.0);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(src);
  cmsCloseProfile(dst);
  return out;
}

// Lab of device RGB values (0..255) printed by the device of `profile`.
std::vector<cmsCIELab> PrintedLab(const std::string& profile, const std::vector<double>& rgb) {
  cmsHPROFILE dev = cmsOpenProfileFromFile(profile.c_str(), "r");
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // With the relative intent the device's white becomes L* 100 with a* and b* 0, so chroma is
  // measured against the paper and not against an absolute white.
  cmsHTRANSFORM t = cmsCreateTransform(dev, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, kRelative, 0);
  std::vector<cmsCIELab> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) {
    // The floating-point RGB type of Little CMS runs from 0 to 1.
    double in[3] = {rgb[3 * i] / 255, rgb[3 * i + 1] / 255, rgb[3 * i + 2] / 255};
    cmsDoTransform(t, in, &out[i], 1);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(dev);
  return out;
}

// For a printer that behaves as sRGB the conversion from sRGB to device RGB changes nothing.
// Natural and Vivid must then come out as the grids used with colour matching off, apart from
// rounding.
TEST(FromIcc, SrgbPrinterImportsTheColourMatchingOffGrids) {
  const TestDir scratch("calib_identity");
  const std::string& dir = scratch.path;
  ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), dir + "/srgb.icc"));
  const std::string file = ImportInto(dir + "/lut", dir + "/srgb.icc", "Inkjet");
  // Every Natural and Vivid grid of the file against the colour-matching-off
  // grid of the same settings, at every node.
  Stats error;
  int grids = 0;
  for (const TagRequest& r : TagRequests(TableIndexOfMedia("Inkjet", false))) {
    // The requests with matching 0 are the reference itself, so there is nothing to compare them
    // with.
    if (r.matching == 0) continue;
    TableBlock grid, off, curves, offCurves;
    ASSERT_TRUE(ReadTables(file, r.gridTag, r.curveTag, &grid, &curves)) << r.settings;
    ASSERT_TRUE(ReadTables(file, r.offGridTag, r.offCurveTag, &off, &offCurves)) << r.settings;
    // The profile may change the grids only, so the curves and the ink limit must be exactly those
    // of the matching-off tables.
    EXPECT_EQ(curves.values, offCurves.values) << r.settings;
    EXPECT_EQ(curves.inkLimit, offCurves.inkLimit) << r.settings;
    for (size_t i = 0; i < grid.values.size(); ++i) error.Add(std::abs(grid.values[i] - off.values[i]));
    ++grids;
  }
  std::printf("identity: %d grids, ink error mean %.4f max %.0f (units of 1023)\n", grids, error.Mean(), error.max);
  // Without this a loop that compared nothing would pass, since the error figures of an empty
  // Stats are 0.
  EXPECT_GT(grids, 0);
  EXPECT_LE(error.max, 1.0);
  // If every error is 0 or 1, a mean of 0.05 lets one value in twenty be off by one.
  EXPECT_LE(error.Mean(), 0.05);

  // --source naming sRGB gives the same tables; another source changes them.
  ASSERT_TRUE(SaveProfile(SyntheticPrinter(), dir + "/other.icc"));
  // Each source gets its own output directory, srgb.icc.lut or other.icc.lut, so neither import
  // replaces the other or the file made above.
  for (const char* source : {"srgb.icc", "other.icc"}) {
    ProcessResult run = Tool({"from-icc", dir + "/srgb.icc", "--model", "KESTRIN-J530", "--media", "Inkjet",
                              "--intent", "relative", "--vivid-intent", "relative", "--source", dir + "/" + source,
                              "--out", dir + "/" + source + ".lut"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  TableBlock builtIn, named, other;
  // The same pair of tags is read from all three files, so the grids are compared for the same
  // settings. The curves are not needed here, hence the null pointer.
  ASSERT_TRUE(ReadTables(file, 0x8122, 0xC122, &builtIn, nullptr));
  ASSERT_TRUE(ReadTables(dir + "/srgb.icc.lut/kxio08ba.bcm", 0x8122, 0xC122, &named, nullptr));
  ASSERT_TRUE(ReadTables(dir + "/other.icc.lut/kxio08ba.bcm", 0x8122, 0xC122, &other, nullptr));
  EXPECT_TRUE(named.values == builtIn.values);
  EXPECT_FALSE(other.values == builtIn.values);
}

// Pages of flat patches, one page each, 600 x 480 pixels at 600 dpi.
constexpr uint32_t kPatchWidth = 600, kPatchHeight = 480;

// Puts complete binary PPM images one after another, which the format allows, so a single filter
// run prints all the patches. One page holds 600 * 480 * 3 = 864000 bytes of pixels.
std::string PatchPages(const std::vector<std::array<uint8_t, 3>>& colours) {
  std::string pages;
  for (const auto& c : colours) {
    // The size is written out here and must agree with kPatchWidth and kPatchHeight, which set the
    // number of pixels that follow.
    pages += "P6\n600 480\n255\n";
    for (uint32_t i = 0; i < kPatchWidth * kPatchHeight; ++i) pages.append(reinterpret_cast<const char*>(c.data()), 3);
  }
  return pages;
}

// Prints the pages with kxfilter, with `tableFile` (when not empty) as the
// model's colour table file in a private /opt of a mount namespace, and
// returns the mean dot darkness of each ink of each page.
std::vector<std::array<double, 4>> PrintPatches(const std::string& dir, const std::string& colorMatch,
                                                 const std::vector<std::array<uint8_t, 3>>& colours,
                                                 const std::string& tableFile) {
  // Everything but ColorMatch is fixed, so two calls differ only by the matching, the colours and
  // the table file.
  WriteFile(dir + "/rc", "[KESTRIN-J530]\nMedia=Plain\nRResolution=600x600dpi\nColorOrMono=Color\nColorMatch=" +
                             colorMatch + "\nHalfTone=Diffusion\nPaperType=A4\nJpegPrinting=QualityPrior\n");
  // Gives the A4 entry the size of the patch pages, so a page fills its paper and the run stays
  // small.
  WriteFile(dir + "/paperinf", "A4:\t600\t480\n");
  WriteFile(dir + "/pages.ppm", PatchPages(colours));
  const std::string lut = std::string("/opt/kestrin/Printers/") + kModel + "/inf/lut";
  // sh -c takes the first argument after the script as $0, so $0 is the table file, $1 the filter,
  // and $2 to $4 the paper list, the rc file and the pages. An empty $0 skips the copy. The new
  // tmpfs hides whatever is installed under /opt, so the filter then finds no table file there.
  const std::string script = "mount -t tmpfs tmpfs /opt && mkdir -p " + lut +
                             " && { [ -z \"$0\" ] || cp \"$0\" " + lut + "/; } && exec \"$1\" -pi \"$2\" -rc \"$3\" \"$4\"";
  // The option -r makes the caller root in a new user namespace and -m gives it mounts of its own.
  // The mount therefore needs no real root rights and disappears when the process ends.
  ProcessResult run = RunProcess("/usr/bin/unshare", {"-rm", "sh", "-c", script, tableFile, BuiltProgram("kxfilter"),
                                                      dir + "/paperinf", dir + "/rc", dir + "/pages.ppm"},
                                 "");
  EXPECT_EQ(run.status, 0) << run.err;
  unprint::RenderOptions options;
  // The loop below reads the dot planes, so the renderer has to keep them.
  options.keepPixels = true;
  unprint::RenderSummary rendered;
  (void)unprint::RenderStream(run.out.data(), run.out.size(), options, nullptr, &rendered);
  std::vector<std::array<double, 4>> means;
  for (const unprint::RenderedPage& page : rendered.pages) {
    std::array<double, 4> m{};
    for (int k = 0; k < 4; ++k) {
      // The middle of the patch, clear of the page's edges.
      const std::vector<uint8_t>& plane = page.planes[k];
      // Averages the middle half of the rows and of the columns, a quarter of the area: of 480
      // rows it takes 120 to 359. The count n rises in the loop header together with x.
      uint64_t sum = 0, n = 0;
      for (uint32_t y = page.planeRows / 4; y < 3 * page.planeRows / 4; ++y)
        for (uint32_t x = page.widthDots / 4; x < 3 * page.widthDots / 4; ++x, ++n)
          sum += plane[static_cast<size_t>(y) * page.widthDots + x];
      // A plane too small to have a middle leaves n at 0 and gives a darkness of 0.
      m[k] = n ? static_cast<double>(sum) / n : 0;
    }
    means.push_back(m);
  }
  // Does not stop the test, so callers that index the result by patch assert its size themselves.
  EXPECT_EQ(means.size(), colours.size());
  return means;
}

// Tries the same unshare and tmpfs mount that PrintPatches depends on, since some systems and
// containers forbid them.
bool NamespacesWork() { return std::system("unshare -rm sh -c 'mount -t tmpfs tmpfs /opt' 2>/dev/null") == 0; }

// Checks one import at three depths: the inks of ColorJob against an independent Little CMS
// transform, the neutrality of grey in Lab, and the dots in the filter's output. Only the last
// needs namespaces, so the others run first.
TEST(FromIcc, SyntheticPrinterPrintsThePredictedInksAndNeutralGrey) {
  const TestDir scratch("calib_synthetic");
  const std::string& dir = scratch.path;
  const std::string profile = dir + "/printer.icc";
  ASSERT_TRUE(SaveProfile(SyntheticPrinter(), profile));
  const std::string file = ImportInto(dir + "/lut", profile);

  // Patches at grid nodes: primaries, secondaries, greys, a few others.
  std::vector<std::array<uint8_t, 3>> patches = {
      {255, 0, 0},   {0, 255, 0},    {0, 0, 255},     {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
      {32, 32, 32},  {96, 96, 96},   {160, 160, 160}, {224, 224, 224}, {128, 64, 32}, {48, 144, 208},
      {208, 112, 80}};
  // Kept with fractions: the ink prediction uses these values as they are, and only the printed
  // pages need them rounded.
  const std::vector<double> device = DeviceRgb(profile, patches);

  // The filter's own conversion with the imported file: each patch gives the
  // inks of the colour-matching-off grid at the patch's device RGB.
  ColorJob natural;
  ASSERT_EQ(natural.LoadFrom(file.c_str(), kNatural), 1);
  Stats inkError;
  bool shifted = false;
  for (size_t i = 0; i < patches.size(); ++i) {
    InkValues got = natural.Convert(patches[i][0], patches[i][1], patches[i][2]);
    double predicted[4];
    // Interpolates, because the device RGB of a patch usually falls between grid nodes even though
    // the patch itself lies on one. The tolerance of 2 ink units below leaves room for rounding.
    InterpolateGrid(kBuiltInGrids[0], &device[3 * i], predicted);
    for (int k = 0; k < 4; ++k) {
      inkError.Add(std::abs(got.ink[k] - predicted[k]));
      EXPECT_NEAR(got.ink[k], predicted[k], 2.0) << "patch " << i << " ink " << k;
    }
    // Records whether some channel moved by more than 8 of 255. If none did, an import that
    // ignored the profile could pass the comparison above.
    for (int c = 0; c < 3; ++c) shifted = shifted || std::abs(device[3 * i + c] - patches[i][c]) > 8;
  }
  std::printf("synthetic printer: grid inks against the composed transform: mean %.3f max %.3f\n", inkError.Mean(),
              inkError.max);
  EXPECT_TRUE(shifted) << "the synthetic printer should differ from sRGB";

  // Grey stays neutral: the device RGB of every grey node prints with
  // a* and b* near 0 on the synthetic printer, although it is not grey.
  std::vector<std::array<uint8_t, 3>> greys;
  // Gives the greys 16, 32 and so on up to 240, leaving out both black and white.
  for (int n = 1; n < 16; ++n)
    greys.push_back({static_cast<uint8_t>(16 * n), static_cast<uint8_t>(16 * n), static_cast<uint8_t>(16 * n)});
  const std::vector<double> greyDevice = DeviceRgb(profile, greys);
  const std::vector<cmsCIELab> greyLab = PrintedLab(profile, greyDevice);
  double worstChroma = 0, spread = 0;
  for (size_t i = 0; i < greys.size(); ++i) {
    // The distance from the neutral axis, the square root of a* squared plus b* squared.
    worstChroma = std::max(worstChroma, std::hypot(greyLab[i].a, greyLab[i].b));
    // The gap between the largest and the smallest device channel of one grey. Grey 128 is about
    // 0.216 in linear light, which the gammas 2.0, 2.6 and 1.8 turn into about 118, 141 and 109, a
    // spread of roughly 32.
    spread = std::max(spread, *std::max_element(&greyDevice[3 * i], &greyDevice[3 * i + 3]) -
                                  *std::min_element(&greyDevice[3 * i], &greyDevice[3 * i + 3]));
  }
  std::printf("synthetic printer: greys print with chroma at most %.3f; device RGB of grey spread up to %.1f\n",
              worstChroma, spread);
  EXPECT_LT(worstChroma, 0.5);
  // Shows that the neutral result was earned: the device values had to move apart to print grey on
  // this printer.
  EXPECT_GT(spread, 10.0);

  // The whole filter: flat patches printed with Natural and the imported
  // file give the dots of the patches' device RGB printed with colour
  // matching off; with the built-in Natural tables they would not.
  if (!NamespacesWork()) GTEST_SKIP() << "no user and mount namespaces: the printed part is skipped";
  // A PPM page holds 8-bit values, so the device RGB is rounded here. This is one reason why the
  // printed darkness is compared with a tolerance and not for equality.
  std::vector<std::array<uint8_t, 3>> deviceColours;
  for (size_t i = 0; i < patches.size(); ++i)
    deviceColours.push_back({static_cast<uint8_t>(std::lround(device[3 * i])),
                             static_cast<uint8_t>(std::lround(device[3 * i + 1])),
                             static_cast<uint8_t>(std::lround(device[3 * i + 2]))});
  // The runs must follow one another, as each call overwrites rc, paperinf and pages.ppm in the
  // same directory.
  const auto printed = PrintPatches(dir, "Natural", patches, file);
  const auto expected = PrintPatches(dir, "None", deviceColours, "");
  const auto builtIn = PrintPatches(dir, "Natural", patches, "");
  // The loop below indexes all three lists by patch, so a missing page has to end the test here.
  ASSERT_EQ(printed.size(), patches.size());
  ASSERT_EQ(expected.size(), patches.size());
  ASSERT_EQ(builtIn.size(), patches.size());
  Stats dots, builtInDots;
  for (size_t i = 0; i < patches.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      dots.Add(std::abs(printed[i][k] - expected[i][k]));
      builtInDots.Add(std::abs(builtIn[i][k] - expected[i][k]));
      EXPECT_NEAR(printed[i][k], expected[i][k], 3.0) << "patch " << i << " ink " << k;
    }
  std::printf("synthetic printer through kxfilter: mean dot darkness (0..255) off by mean %.3f max %.3f; "
              "built-in Natural tables: mean %.3f max %.3f\n",
              dots.Mean(), dots.max, builtInDots.Mean(), builtInDots.max);
  // Shows that the comparison can tell the tables apart. The built-in tables must miss by more
  // than three times the worst miss of the imported file, and by more than 3 in any case: a worst
  // miss of 0.4 asks for more than 3, one of 2 for more than 6.
  EXPECT_GT(builtInDots.max, 3 * std::max(dots.max, 1.0));
}

// Runs a shell command with its output in `log`; true on status 0.
bool Shell(const std::string& command, const std::string& log) {
  return std::system((command + " >>" + log + " 2>&1").c_str()) == 0;
}

// Treats the synthetic printer as unknown: a chart is measured through it, profiled and imported,
// and the outcome is compared with an import of the printer's own profile. That second import is
// the best result the round could reach.
TEST(FromIcc, ArgyllRoundReproducesTheSyntheticPrinter) {
  if (!Shell("command -v targen && command -v printtarg && command -v fakeread && command -v colprof", "/dev/null"))
    GTEST_SKIP() << "ArgyllCMS (targen, printtarg, fakeread, colprof) is not installed";
  const TestDir scratch("calib_round");
  const std::string& dir = scratch.path;
  const std::string log = dir + "/log";
  const std::string printer = dir + "/printer.icc";
  ASSERT_TRUE(SaveProfile(SyntheticPrinter(), printer));
  // The chart, placed on an A4 page and printed with colour matching off.
  ASSERT_TRUE(Shell("targen -d3 -f300 " + dir + "/chart", log)) << log;
  // Lays out the patches that targen chose and writes them as chart.tif, which the tool's chart
  // command takes next.
  ASSERT_TRUE(Shell("printtarg -ii1 -t150 -pA4 " + dir + "/chart", log)) << log;
  ProcessResult placed = Tool({"chart", dir + "/chart.tif", "--model", "KESTRIN-J530", "--paper", "A4", "--paperinf",
                               std::string(KX_SOURCE_DIR) + "/samples/paperinf", "--resolution", "300x300dpi",
                               "--out", dir + "/print", "--kxfilter", BuiltProgram("kxfilter")});
  ASSERT_EQ(placed.status, 0) << placed.err;
  std::ifstream rc(dir + "/print/chart.rc");
  const std::string settings((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
  // The profile has to describe the printer without correction. A chart printed with matching on
  // would carry one correction already, and the imported tables would add another.
  EXPECT_NE(settings.find("ColorMatch=None"), std::string::npos) << settings;
  struct stat st{};
  ASSERT_EQ(stat((dir + "/print/chart.kx").c_str(), &st), 0);
  // A coarse check that the stream holds a printed chart and not just a few commands.
  EXPECT_GT(st.st_size, 100000);
  // Measured through the synthetic printer, profiled, imported.
  ASSERT_TRUE(Shell("fakeread " + printer + " " + dir + "/chart", log)) << log;
  // Fits a profile to the simulated measurements that fakeread left beside the chart, and writes
  // chart.icc, which is imported next. The measurements come from the chart's patch values and
  // printer.icc; the printed stream chart.kx plays no part in them.
  ASSERT_TRUE(Shell("colprof -qm -D 'Simulated printer' " + dir + "/chart", log)) << log;
  const std::string measured = ImportInto(dir + "/measured", dir + "/chart.icc");
  const std::string exact = ImportInto(dir + "/exact", printer);

  // What the printer prints for every node with each import, and the inks.
  std::vector<double> measuredRgb, exactRgb;
  std::string problem;
  ASSERT_TRUE(DeviceRgbOfNodes(dir + "/chart.icc", "", kRelative, &measuredRgb, &problem)) << problem;
  ASSERT_TRUE(DeviceRgbOfNodes(printer, "", kRelative, &exactRgb, &problem)) << problem;
  // Both sets of device values go through the same true printer profile, so the error is the
  // colour difference on paper and not a difference in device numbers.
  const std::vector<cmsCIELab> measuredLab = PrintedLab(printer, measuredRgb);
  const std::vector<cmsCIELab> exactLab = PrintedLab(printer, exactRgb);
  Stats error;
  std::vector<double> errors;
  for (int node = 0; node < kNodeCount; ++node) {
    errors.push_back(cmsDeltaE(&measuredLab[node], &exactLab[node]));
    error.Add(errors.back());
  }
  std::sort(errors.begin(), errors.end());
  // Needs the sorted order. With 1000 errors this is index 950, which has 950 errors at or below
  // it before it in the list.
  const double p95 = errors[errors.size() * 95 / 100];
  TableBlock a, b;
  ASSERT_TRUE(ReadTables(measured, 0x8022, 0xC022, &a, nullptr));
  ASSERT_TRUE(ReadTables(exact, 0x8022, 0xC022, &b, nullptr));
  Stats ink;
  for (size_t i = 0; i < a.values.size(); ++i) ink.Add(std::abs(a.values[i] - b.values[i]));
  std::printf("argyll round: delta E76 against the synthetic printer over the %d nodes: mean %.2f, 95%% below %.2f, "
              "max %.2f; Natural grid inks: mean %.1f max %.0f (of 1023)\n",
              error.n, error.Mean(), p95, error.max, ink.Mean(), ink.max);
  // The stated tolerance of a 300-patch chart and colprof -qm.
  EXPECT_LT(error.Mean(), 1.5);
  EXPECT_LT(p95, 4.5);
  EXPECT_LT(error.max, 10.0);
  // A mean of 8 in 1023 is a little under 1 percent of the ink range.
  EXPECT_LT(ink.Mean(), 8.0);
}

// Runs the tool on one bad input at a time and expects three things: status 1, a message that
// names the reason, and no output directory.
TEST(FromIcc, BadProfilesAreRefusedAndNothingIsWritten) {
  const TestDir scratch("calib_refused");
  const std::string& dir = scratch.path;
  ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), dir + "/srgb.icc"));
  std::ifstream in(dir + "/srgb.icc", std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cuts only the tail, so the header is intact and still states the full size, which the file no
  // longer has.
  WriteFile(dir + "/truncated.icc", whole.substr(0, whole.size() - 40));
  // These 22 bytes are fewer than the 128 of an ICC header. The next file has 201 bytes, enough
  // for a header but without the ICC signature, so the two reach different messages.
  WriteFile(dir + "/short.icc", "this is not a profile\n");
  WriteFile(dir + "/text.icc", std::string(200, '#') + "\n");
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  // Gives the grey profile the class of a printer, so that the colour space is what gets it
  // refused.
  cmsSetDeviceClass(grey, cmsSigOutputClass);
  ASSERT_TRUE(SaveProfile(grey, dir + "/grey.icc"));
  ASSERT_TRUE(SaveProfile(cmsCreateLab4Profile(nullptr), dir + "/lab.icc"));
  // A valid RGB profile in everything but its class, which makes it a scanner's.
  cmsHPROFILE input = cmsCreate_sRGBProfile();
  cmsSetDeviceClass(input, cmsSigInputClass);
  ASSERT_TRUE(SaveProfile(input, dir + "/scanner.icc"));

  // The message is a fragment to be found in the error output. An empty source means that the case
  // runs without --source.
  struct Case {
    const char* profile;
    const char* source;
    const char* message;
  };
  // This profile converts from device to Lab only. An import needs the other direction, so it must
  // be refused although its table is valid.
  ASSERT_TRUE(SaveProfile(TableProfile(false), dir + "/measuring-only.icc"));
  // No file named missing.icc is ever created. The last two cases pair a good printer profile with
  // a bad source, to show that the source is checked as well.
  const Case cases[] = {
      {"measuring-only.icc", "", "has no table from the profile connection space to the device"},
      {"truncated.icc", "", "is truncated"},
      {"text.icc", "", "is not an ICC profile"},
      {"short.icc", "", "too short to be an ICC profile"},
      {"missing.icc", "", "cannot read the file"},
      {"grey.icc", "", "colour space 'GRAY'"},
      {"lab.icc", "", "class 'abst'"},
      {"scanner.icc", "", "class 'scnr'"},
      {"srgb.icc", "grey.icc", "colour space 'GRAY'"},
      {"srgb.icc", "truncated.icc", "is truncated"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"from-icc", dir + "/" + c.profile, "--model", "KESTRIN-J530", "--media",
                                     "Plain",    "--out",              dir + "/lut"};
    if (*c.source) args.insert(args.end(), {"--source", dir + "/" + c.source});
    ProcessResult run = Tool(args);
    EXPECT_EQ(run.status, 1) << c.profile;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.profile << ": " << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    struct stat st{};
    // All cases share this directory and the test itself must not create it, because its mere
    // existence counts as output.
    EXPECT_NE(stat((dir + "/lut").c_str(), &st), 0) << c.profile << ": something was written";
  }
}

// The profile has tables for the perceptual intent only. The import must succeed, say which table
// it used, and record that in the note beside the table file.
TEST(FromIcc, AnIntentWithoutItsOwnTableGoesThroughThePerceptualTable) {
  const TestDir scratch("calib_fallback");
  const std::string& dir = scratch.path;
  ASSERT_TRUE(SaveProfile(TableProfile(true), dir + "/printer.icc"));
  // No --vivid-intent is given here; the message about a missing saturation table, checked below,
  // comes from a run with that setting left at its default.
  ProcessResult run = Tool({"from-icc", dir + "/printer.icc", "--model", "KESTRIN-J530", "--media", "Plain",
                            "--intent", "relative", "--out", dir});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("has no relative table; its perceptual table is used instead"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("has no saturation table"), std::string::npos) << run.err;
  std::ifstream in(dir + "/kxio08b.bcm.note");
  const std::string note((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The note must name both the intent asked for and the table that stood in for it, so the
  // substitution can still be seen after the import.
  EXPECT_NE(note.find("natural-intent=relative (through the perceptual table)\n"), std::string::npos) << note;
  // Natural is what the perceptual intent gives.
  ProcessResult perceptual = Tool({"from-icc", dir + "/printer.icc", "--model", "KESTRIN-J530", "--media", "Plain",
                                   "--intent", "perceptual", "--out", dir + "/perceptual"});
  ASSERT_EQ(perceptual.status, 0) << perceptual.err;
  TableBlock relativeGrid, perceptualGrid;
  ASSERT_TRUE(ReadTables(dir + "/kxio08b.bcm", 0x8022, 0xC022, &relativeGrid, nullptr));
  ASSERT_TRUE(ReadTables(dir + "/perceptual/kxio08b.bcm", 0x8022, 0xC022, &perceptualGrid, nullptr));
  // Exact equality is right here, as both imports should read the same table of the profile.
  EXPECT_TRUE(relativeGrid.values == perceptualGrid.values);
}

TEST(FromIcc, ReplacingKeepsTheOldFileAndListNamesTheProfile) {
  const TestDir scratch("calib_install");
  const std::string& dir = scratch.path;
  ASSERT_TRUE(SaveProfile(SyntheticPrinter(), dir + "/printer.icc"));
  ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), dir + "/srgb.icc"));
  const std::string lut = dir + "/lut";
  // Lists a directory that does not exist yet; the command must still print something.
  ProcessResult before = Tool({"list", "--model", "KESTRIN-J530", "--dir", lut});
  EXPECT_NE(before.out.size(), 0u);
  const std::string file = ImportInto(lut, dir + "/srgb.icc");
  std::ifstream first(file, std::ios::binary);
  // Read before the next import, which replaces the file. These bytes identify the right backup
  // later.
  const std::string firstBytes((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  // The first of these two imports replaces the sRGB file and the second replaces the result of
  // the first, so two backups are due. They follow closely on each other, and the backups must
  // still get different names.
  ImportInto(lut, dir + "/printer.icc");
  ImportInto(lut, dir + "/printer.icc");

  // Two backups beside the file, the first holding the sRGB import, each with its note.
  std::vector<std::string> backups;
  ProcessResult ls = RunProcess("/bin/ls", {lut}, "");
  std::string names(ls.out.begin(), ls.out.end());
  // Splits the listing at line ends. The condition sets end before the body uses it, and the loop
  // stops when no further line end is found.
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string name = names.substr(at, end - at);
    // The length test keeps the subtraction from wrapping around on short names. Notes of backups
    // end in .bak.note and are not counted.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) backups.push_back(lut + "/" + name);
  }
  ASSERT_EQ(backups.size(), 2u) << names;
  int keptFirst = 0;
  for (const std::string& b : backups) {
    std::ifstream kept(b, std::ios::binary);
    // The comparison adds 1 for a backup that equals the first import byte for byte.
    keptFirst += std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()) == firstBytes;
    struct stat st{};
    EXPECT_EQ(stat((b + ".note").c_str(), &st), 0) << b;
  }
  // Exactly one: 0 would mean that the sRGB import was lost, 2 that the later file was not backed
  // up.
  EXPECT_EQ(keptFirst, 1) << "the sRGB import should be kept in one backup";

  ProcessResult list = Tool({"list", "--model", "KESTRIN-J530", "--dir", lut});
  EXPECT_EQ(list.status, 0) << list.err;
  const std::string text(list.out.begin(), list.out.end());
  // The spaces are the column padding of the list output, so a change in its column widths has to
  // be repeated in these strings.
  EXPECT_NE(text.find("kxio08b.bcm   plain paper"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Synthetic shifted printer\""), std::string::npos) << text;
  EXPECT_NE(text.find("intents relative/relative"), std::string::npos) << text;
  // Nothing was imported for inkjet paper in this directory, so its line must say that the
  // built-in tables apply.
  EXPECT_NE(text.find("kxio08ba.bcm  inkjet paper              none: built-in tables"), std::string::npos) << text;
}

}  // namespace
}  // namespace kxcolor
