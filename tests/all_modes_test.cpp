// Every combination of the settings that choose a print mode prints a small
// page: exit status 0, no message but the ready line, and a command stream
// that kxunprint's checker finds complete and well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_test_support.h"
#include "unprint/report.h"

namespace {

// Both sides divide by 4, so the kScale divisors leave no remainder: 120 x 88 becomes 60 x 44 at
// 300x300dpi and 30 x 22 at 150x150dpi.
constexpr int kWidth600 = 120, kHeight600 = 88;

const char* const kMedia[] = {"Plain", "Inkjet", "KestrinGlossyR", "KestrinGlossy", "Glossy",
                              "Transparencies"};
const char* const kResolutions[] = {"150x150dpi",   "300x300dpi",   "600x600dpi",
                                    "1200x1200dpi", "1200x2400dpi", "1200x6000dpi"};
// Read with the same index as kResolutions, so the two arrays must keep the same order. The 1200
// dpi modes have divisor 1 and take the same 120 x 88 page as 600x600dpi.
const int kScale[] = {4, 2, 1, 1, 1, 1};

// A page with a grey ramp, colour patches and white margins.
std::string TestPage(int w, int h) {
  std::string page = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t r = 255, g = 255, b = 255;
      // Leaves the two outermost rows and columns on every side white.
      if (y > 1 && y < h - 2 && x > 1 && x < w - 2) {
        // Grows with x and stays below 255 because x is less than w, so the casts to uint8_t lose
        // nothing. At w = 120 it runs from 4 at x = 2 to 248 at x = 117.
        const int v = 255 * x / w;
        // Cuts the height into four bands even when h is not a multiple of 4: with h = 22 they
        // start at rows 0, 6, 11 and 17.
        switch ((y * 4 / h) % 4) {
          case 0: r = g = b = static_cast<uint8_t>(v); break;
          case 1: r = static_cast<uint8_t>(v); g = 40; b = static_cast<uint8_t>(255 - v); break;
          case 2: r = 0; g = static_cast<uint8_t>(v); b = 255; break;
          default: r = 250; g = 200; b = static_cast<uint8_t>(v); break;
        }
      }
      page.push_back(static_cast<char>(r));
      page.push_back(static_cast<char>(g));
      page.push_back(static_cast<char>(b));
    }
  }
  return page;
}

struct ModeCase {
  int media;
  int resolution;
};

class AllModesTest : public testing::TestWithParam<ModeCase> {};

// One instance covers one media and resolution pair and runs the filter 24 times, for 2 colour, 3
// matching, 2 halftone and 2 paper settings. The first failed assertion ends the instance and
// prints the settings that caused it.
TEST_P(AllModesTest, EverySettingPrintsAWellFormedStream) {
  const ModeCase& c = GetParam();
  const std::string dir = MakeTempDir("modes");
  const std::string paper = dir + "/paperinf", rc = dir + "/job.rc";
  // Both papers get the same size, so one page serves both. The size written here is not divided
  // by the scale, although the page is.
  WriteFile(paper, "A6:test\t" + std::to_string(kWidth600) + "\t" + std::to_string(kHeight600) +
                       "\nEnvDL:test\t" + std::to_string(kWidth600) + "\t" +
                       std::to_string(kHeight600) + "\n");
  const int scale = kScale[c.resolution];
  const std::string page = TestPage(kWidth600 / scale, kHeight600 / scale);
  for (const char* colour : {"Color", "Mono"}) {
    for (const char* match : {"Natural", "Vivid", "None"}) {
      for (const char* halftone : {"Diffusion", "Dither"}) {
        for (const char* paperType : {"A6", "EnvDL"}) {
          const std::string settings = std::string("Media=") + kMedia[c.media] +
                                       "\nRResolution=" + kResolutions[c.resolution] +
                                       "\nColorOrMono=" + colour + "\nColorMatch=" + match +
                                       "\nHalfTone=" + halftone + "\nPaperType=" + paperType +
                                       "\nJpegPrinting=SpeedPrior\n";
          WriteFile(rc, "[KESTRIN-J530]\n" + settings);
          const ProcessResult r = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc}, page);
          ASSERT_EQ(r.status, 0) << settings << r.err;
          // Compares the whole message text, so an extra warning fails the test even when the exit
          // status is 0.
          ASSERT_EQ(r.err, "INFO: The printer is ready to print.\n") << settings;
          unprint::DecodeSummary summary;
          const auto faults = unprint::CollectFaults(r.out.data(), r.out.size(), &summary);
          // The message is built only when the assertion fails, so faults[0] is read only when
          // there is a fault.
          ASSERT_TRUE(faults.empty()) << settings << "first fault at offset " << faults[0].offset
                                      << ": " << faults[0].message;
          ASSERT_EQ(summary.pages, 1u) << settings;
        }
      }
    }
  }
}

std::vector<ModeCase> AllCases() {
  std::vector<ModeCase> cases;
  // The bounds are the lengths of kMedia and of kResolutions with kScale. An entry added to those
  // arrays is not tested until the bound is raised too.
  for (int m = 0; m < 6; ++m) {
    for (int r = 0; r < 6; ++r) cases.push_back({m, r});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MediaAndResolution, AllModesTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores, as
                           // in Plain_150x150dpi. A new media or resolution string must keep to
                           // these characters.
                           std::string name = std::string(kMedia[info.param.media]) + "_" +
                                              kResolutions[info.param.resolution];
                           return name;
                         });

}  // namespace
