/*
 * Checks how rc file text and paper file text turn into the job state and the device settings.
 * Each test loads the two texts, goes on only if the load returned 0, builds, and then compares
 * fields of job and device. The tables run many rc texts through one fixture, so each round resets
 * the rc info first; otherwise an option set by one row could still be in force in the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/job_state.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"

namespace {

using DeviceSettingsTest = SettingsTest;

// Letter needs a line here because rc texts that name no PaperType end up with it (paper code 1),
// and a paper without a line fails the load with code 7.
const char* const kLetterPaperInfo = "Letter:x\t4900\t6399\nA4:x\t4760\t6814\n"
                                     "KxHagaki_B:x\t2362\t3496\nKxA4_B:x\t4960\t7015\n";

TEST_F(DeviceSettingsTest, DefaultsOnly) {
  ASSERT_EQ(Load("", kLetterPaperInfo), 0) << messages;
  Build();
  EXPECT_EQ(job.resolutionIndex, 2);
  EXPECT_EQ(device.resolutionIndex, 2);
  EXPECT_EQ(job.isColor, 0);
  EXPECT_EQ(job.bandIsRgb, 1);
  EXPECT_EQ(device.paperFlags, 0x39);
  // 0x21C is PRINT_ALWAYS 0x0C, PRINT_BIDIRECTIONAL 0x10 and PRINT_DIFFUSION 0x200, so the last
  // two are on by default.
  EXPECT_EQ(device.printFlags, 0x21C);
  EXPECT_EQ(job.jpegMode, 0);
  EXPECT_EQ(device.toneAdjust, 0);
  EXPECT_EQ(device.redGreenKeys, 0);
  EXPECT_EQ(device.blueKeyWord, 0x200);
  EXPECT_EQ(device.paperCode, 1);
  EXPECT_EQ(device.mediaType, 0);
  EXPECT_EQ(device.marginUnits, 72);
  EXPECT_EQ(device.levelPercent, 100);
}

TEST_F(DeviceSettingsTest, SizesMarginsAndBands) {
  // The point sizes come from the 600-dpi raster: 4760 * 72 / 600 truncates to 571, plus 32 gives
  // 603; 6814 * 72 / 600 truncates to 817, plus 28 gives 845.
  ASSERT_EQ(Load("PaperType=A4\n"), 0) << messages;
  Build();
  // 845 x 603 points.
  EXPECT_EQ(device.pageHeight120, 1408);
  // A point is 1/72 inch, so 603 points are 603 * 120 / 72 = 1005 units, and 845 points are
  // 1408.33, kept as 1408.
  EXPECT_EQ(device.pageWidth120, 1005);
  EXPECT_EQ(job.pageHeight120, 1408);
  EXPECT_EQ(job.pageWidth120, 1005);
  EXPECT_EQ(device.verticalMargin, 14);
  EXPECT_EQ(device.horizontalMargin, 16);
  // The margin is taken off once, not once per side: 603 - 16 = 587 and 845 - 14 = 831.
  EXPECT_EQ(device.printableWidth, 587);
  EXPECT_EQ(device.printableHeight, 831);
  EXPECT_EQ(job.pixelsPerRow, 4760);
  EXPECT_EQ(job.bytesPerRow, 14280);
  EXPECT_EQ(job.bandRows, 6814);
  EXPECT_EQ(job.bandCount, 1);
  EXPECT_EQ(job.lastBandRows, 6814);
  EXPECT_EQ(device.paperCode, 9);
}

// Zero is a valid height in the paper file. No band height can lie in 1..0, so the page falls back
// to a single band, and the count stays 1 rather than 0.
TEST_F(DeviceSettingsTest, PageOfNoRowsIsOneEmptyBand) {
  ASSERT_EQ(Load("PaperType=A4\n", "A4:x\t4760\t0\n"), 0) << messages;
  Build();
  EXPECT_EQ(job.bandRows, 0);
  EXPECT_EQ(job.bandCount, 1);
  EXPECT_EQ(job.lastBandRows, 0);
}

TEST_F(DeviceSettingsTest, Flags) {
  struct Case {
    const char* rc;
    int16_t paperFlags;
    uint16_t printFlags;
  };
  // Each row gives the complete flag words, so a stray bit fails too. In the first, 0x824C is
  // reverse 0x8000, diffusion 0x200, mirror 0x40 and the constant 0x0C, with 0x10 gone because
  // BiDirPrint is off.
  const Case cases[] = {
      {"BiDirPrint=OFF\nMirrorPrint=True\nReversePrinting=ON\n", 0x39, 0x824C},
      {"BiDirPrint=OFF\nHalfTone=Dither\n", 0x39, 0x000C},
      {"ColorMatch=Vivid\n", 0x39, 0x029C},
      {"ColorMatch=None\n", 0x39, 0x031C},
      {"ColorMatch=None\nHalfTone=Dither\n", 0x39, 0x011C},
      {"ColorEnhance=ON\n", 0x39, 0x061C},
      {"SlowDrying=ON\n", 0x39, 0x421C},
      {"PaperThick=Thick\n", 0x3D, 0x021C},
      {"PaperType=KxHagaki_B\n", 0x79, 0x021C},
      {"PaperType=KxA4_B\nPaperThick=Thick\n", 0x7D, 0x021C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    ResetRcInfo(info());
    ASSERT_EQ(Load(c.rc, kLetterPaperInfo), 0) << messages;
    Build();
    EXPECT_EQ(device.paperFlags, c.paperFlags);
    // printFlags is signed, so with PRINT_REVERSE set it would promote to a negative int and never
    // equal 0x824C without the cast.
    EXPECT_EQ(static_cast<uint16_t>(device.printFlags), c.printFlags);
  }
}

TEST_F(DeviceSettingsTest, ChoicesByKeyword) {
  struct Case {
    const char* rc;
    int16_t resolutionIndex, isColor, jpegMode, mediaType, paperCode;
  };
  // Fields that a row's keywords do not touch keep the defaults 2, 0, 0, 0 and 1, which shows that
  // one choice does not disturb another.
  const Case cases[] = {
      {"RResolution=150x150dpi\n", 0, 0, 0, 0, 1},
      {"RResolution=1200x6000dpi\nColorOrMono=Color\n", 5, 1, 0, 0, 1},
      {"JpegPrinting=QualityPrior\n", 2, 0, 2, 0, 1},
      {"JpegPrinting=SpeedPrior\n", 2, 0, 1, 0, 1},
      {"Media=KestrinGlossyR\n", 2, 0, 0, 8, 1},
      {"Media=Transparencies\n", 2, 0, 0, 3, 1},
      {"PaperType=KxHagaki_B\n", 2, 0, 0, 0, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    ResetRcInfo(info());
    ASSERT_EQ(Load(c.rc, kLetterPaperInfo), 0) << messages;
    Build();
    EXPECT_EQ(job.resolutionIndex, c.resolutionIndex);
    EXPECT_EQ(device.resolutionIndex, c.resolutionIndex);
    EXPECT_EQ(job.isColor, c.isColor);
    EXPECT_EQ(job.jpegMode, c.jpegMode);
    EXPECT_EQ(device.mediaType, c.mediaType);
    EXPECT_EQ(device.paperCode, c.paperCode);
  }
}

TEST_F(DeviceSettingsTest, ColourEnhancementBytes) {
  struct Case {
    const char* rc;
    uint16_t toneAdjust, redGreenKeys, blueKeyWord;
  };
  // Two signed bytes share each word: RedKey=-1 gives 0xFF in the low byte and GreenKey=5 gives
  // 0x05 in the high byte, hence 0x05FF. BlueKey=300 is 0x12C, of which 0x2C is kept below the
  // fixed high byte 2.
  const Case cases[] = {
      // Monochrome inverts the brightness: 10 travels as 0xF6 (-10).
      {"ColorEnhance=ON\nBrightness=10\n", 0x00F6, 0, 0x200},
      {"ColorEnhance=ON\nColorOrMono=Color\nBrightness=10\n", 0x000A, 0, 0x200},
      // Only the low byte travels: 200 is read back as -56.
      {"ColorEnhance=ON\nContrast=200\n", 0xC800, 0, 0x200},
      {"ColorEnhance=ON\nRedKey=-1\nGreenKey=5\nBlueKey=-128\n", 0, 0x05FF, 0x280},
      {"ColorEnhance=ON\nBlueKey=300\n", 0, 0, 0x22C},
      {"ColorEnhance=OFF\nBrightness=10\nRedKey=3\nBlueKey=4\n", 0, 0, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    ResetRcInfo(info());
    ASSERT_EQ(Load(c.rc, kLetterPaperInfo), 0) << messages;
    Build();
    EXPECT_EQ(static_cast<uint16_t>(device.toneAdjust), c.toneAdjust);
    EXPECT_EQ(static_cast<uint16_t>(device.redGreenKeys), c.redGreenKeys);
    EXPECT_EQ(static_cast<uint16_t>(device.blueKeyWord), c.blueKeyWord);
  }
}

}  // namespace
