// Pinned checksums of the command streams of a few pages in each print
// mode family. They guard speed work: an optimisation must leave every
// byte of the stream as it was. After a deliberate change of the output,
// run with KX_PRINT_CHECKSUMS=1 to see the new values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command/capture_test_support.h"
#include "base/process_test_support.h"

namespace {

// A busy page: smooth colour gradients with fine detail, a grey ramp and
// white margins, two pages so that state carried between pages counts.
std::string Pages(int w, int h) {
  std::string out;
  for (int n = 0; n < 2; ++n) {
    out += "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool margin = x < 3 || y < 2 || x >= w - 4;
        const int r = (x * 255 / w + n * 40 + ((x * y) % 7) * 3) % 256;
        const int g = (y * 255 / h + ((x + 3 * y) % 11) * 2) % 256;
        const int b = ((x + y) * 255 / (w + h) + n * 90) % 256;
        const bool grey = y > h * 3 / 4;
        out.push_back(static_cast<char>(margin ? 255 : grey ? x * 255 / w : r));
        out.push_back(static_cast<char>(margin ? 255 : grey ? x * 255 / w : g));
        out.push_back(static_cast<char>(margin ? 255 : grey ? x * 255 / w : b));
      }
    }
  }
  return out;
}

struct ChecksumCase {
  const char* name;
  const char* settings;
  int scale;  // raster divisor at the resolution
  uint64_t checksum;
  uint64_t busyChecksum;  // the same job on two busy photograph-like pages
};

// Two busy photograph-like pages (ppmgen's busy page, seeded): almost no
// two neighbouring pixels are equal, so every pixel is converted.
std::string BusyPages(int w, int h) {
  const ProcessResult r =
      RunProcess(BuiltProgram("ppmgen"), {std::to_string(w), std::to_string(h), "2", "busy"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  return std::string(r.out.begin(), r.out.end());
}

// The checksum of the job's stream on `pages` (w x h at 600 dpi, divided
// by the case's scale).
uint64_t StreamChecksum(const ChecksumCase& c, const char* tag,
                        std::string (*pages)(int w, int h)) {
  const std::string dir = MakeTempDir(std::string("checksum_") + tag + c.name);
  const std::string paper = dir + "/paperinf", rc = dir + "/job.rc";
  const int w = 400, h = 240;
  WriteFile(paper, "A4:test\t" + std::to_string(w) + "\t" + std::to_string(h) + "\nEnvDL:test\t" +
                       std::to_string(w) + "\t" + std::to_string(h) + "\n");
  WriteFile(rc, std::string("[KESTRIN-J530]\nPaperType=A4\n") + c.settings);
  const ProcessResult r =
      RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc}, pages(w / c.scale, h / c.scale));
  EXPECT_EQ(r.status, 0) << r.err;
  const uint64_t sum = Fnv1a(r.out);
  if (std::getenv("KX_PRINT_CHECKSUMS") != nullptr) {
    std::printf("%s%s 0x%016llxull\n", tag, c.name, static_cast<unsigned long long>(sum));
  }
  return sum;
}

class StreamChecksumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(StreamChecksumTest, StreamIsUnchanged) {
  const ChecksumCase& c = GetParam();
  EXPECT_EQ(StreamChecksum(c, "", Pages), c.checksum) << c.name;
}

TEST_P(StreamChecksumTest, BusyStreamIsUnchanged) {
  const ChecksumCase& c = GetParam();
  EXPECT_EQ(StreamChecksum(c, "busy_", BusyPages), c.busyChecksum) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Families, StreamChecksumTest,
    testing::Values(
        ChecksumCase{"diffusion_600_colour", "ColorOrMono=Color\n", 1, 0x2e72520beae1a004ull, 0xc3ee1313daa202cbull},
        ChecksumCase{"diffusion_600_vivid", "ColorOrMono=Color\nColorMatch=Vivid\n", 1, 0xc27600a1f145f6c6ull, 0x911d0658ac492538ull},
        ChecksumCase{"diffusion_600_mono", "ColorOrMono=Mono\n", 1, 0x58f415a6a978a886ull, 0x8ccd3e9deefbe976ull},
        ChecksumCase{"diffusion_600_mono_inkjet", "ColorOrMono=Mono\nMedia=Inkjet\n", 1, 0xfe96f2e56ca76860ull, 0x6d68e91da69360f1ull},
        ChecksumCase{"diffusion_300_colour", "ColorOrMono=Color\nRResolution=300x300dpi\n", 2, 0x280bc040910081b0ull, 0x7fd2bbac376314e4ull},
        ChecksumCase{"diffusion_150_colour_held", "ColorOrMono=Color\nRResolution=150x150dpi\n", 4, 0x9818f7ed7e3f7b7bull, 0x8c858d8346f94900ull},
        ChecksumCase{"diffusion_1200_colour", "ColorOrMono=Color\nRResolution=1200x1200dpi\n", 1, 0xbcf8da51369631b0ull, 0x525e5627fed56f50ull},
        ChecksumCase{"diffusion_1200_glossy", "ColorOrMono=Color\nRResolution=1200x1200dpi\nMedia=Glossy\nJpegPrinting=QualityPrior\n", 1, 0x6aa0d2d9a111b041ull, 0xa4296d551117b968ull},
        ChecksumCase{"diffusion_2400_colour", "ColorOrMono=Color\nRResolution=1200x2400dpi\n", 1, 0x8c78ff54dfa00d9bull, 0x04d76028618de022ull},
        ChecksumCase{"diffusion_6000_colour", "ColorOrMono=Color\nRResolution=1200x6000dpi\n", 1, 0x946c68a7edfe5f3aull, 0x64b08ad44f1ddee1ull},
        ChecksumCase{"dither_600_colour", "ColorOrMono=Color\nHalfTone=Dither\n", 1, 0x6c2d19829bed1f32ull, 0x887199c127eab61bull},
        ChecksumCase{"dither_150_mono", "ColorOrMono=Mono\nHalfTone=Dither\nRResolution=150x150dpi\n", 4, 0xfdbd132766e87b90ull, 0xee5d0c38bbc02ab1ull},
        ChecksumCase{"mirror_reverse_600", "ColorOrMono=Color\nMirrorPrint=True\nReversePrinting=ON\nColorEnhance=ON\nBrightness=20\nContrast=-10\nRedKey=15\n", 1, 0xba1406733d31b572ull, 0x0b8e9d570a7e2badull},
        ChecksumCase{"envelope_600", "ColorOrMono=Color\nPaperType=EnvDL\n", 1, 0x077768ecc1058448ull, 0x17be132e9f8c0a09ull},
        ChecksumCase{"jpeg_600", "ColorOrMono=Color\nJpegPrinting=SpeedPrior\n", 1, 0xe7b58905adc58cdcull, 0x0b40ca6c3a1e9b2full}),
    [](const testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

}  // namespace
