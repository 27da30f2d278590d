// Table choice (tags, table index, built-in tables), tone curves and the
// output curves derived from a curve set.
#include <gtest/gtest.h>

#include <algorithm>

#include "color/builtin_tables.h"
#include "color/color_test_support.h"

namespace {

// One row of settings with the two tags expected from them. In these rows a curve tag's third hex
// digit is 2 for Natural, 1 for not natural and 0 with matching off. A grid tag has the same
// digit, or that digit plus 3 when the media and resolution have a dither grid: 0xC022 goes with
// 0x8022 for diffusion and 0x8052 for dither.
struct TagCase {
  int16_t mediaType;
  uint32_t slowDrying;
  uint16_t printMode;
  // Zero overrides `natural`: plain paper at 0x2700 passes kNatural and still expects 0xC003, not
  // 0xC023.
  uint32_t colorMatchOn;
  int natural;
  // 1 selects dither and 2 error diffusion. It can change the grid tag but not the curve tag.
  uint8_t selector;
  uint32_t gridTag;
  uint32_t curveTag;
};

TEST(ComputeTableTags, MediaMatchingResolutionAndDither) {
  const TagCase kCases[] = {
      // plain paper, 600 dpi, Natural: diffusion, then dither with its own grid
      {0, 0, 0x2300, 1, kNatural, 2, 0x8022, 0xC022},
      {0, 0, 0x300, 1, kNatural, 1, 0x8052, 0xC022},
      // transparencies, 600 dpi, dither: Vivid has no dither grid, Natural has
      {4, 0, 0x310, 1, kNotNatural, 1, 0x8612, 0xC612},
      {4, 0, 0x310, 1, kNatural, 1, 0x8652, 0xC622},
      {4, 0, 0x310, 0, kNotNatural, 1, 0x8632, 0xC602},
      {4, 0, 0x2510, 1, kNatural, 2, 0x8623, 0xC623},
      // glossy at 0x508, matching off
      {3, 0, 0x508, 0, kNatural, 2, 0x8207, 0xC207},
      {9, 0, 0x2508, 1, kNatural, 2, 0x8327, 0xC327},
      {11, 0, 0x2508, 1, kNotNatural, 2, 0x8517, 0xC517},
      // plain paper by resolution class; slow drying is media kind 8
      {0, 0, 0x107, 1, kNotNatural, 1, 0x8040, 0xC010},
      {0, 0, 0x2205, 1, kNatural, 2, 0x8021, 0xC021},
      {0, 0, 0x205, 1, kNatural, 1, 0x8051, 0xC021},
      {0, 0, 0x2500, 1, kNatural, 1, 0x8023, 0xC023},  // no dither grid from 1200 dpi up
      {0, 0, 0x2700, 0, kNatural, 2, 0x8003, 0xC003},
      {0, 1, 0x107, 1, kNatural, 1, 0x8750, 0xC720},
      {0, 1, 0x2300, 1, kNotNatural, 2, 0x8712, 0xC712},
      // inkjet paper: 150 to 600 dpi share R 2; 1200 dpi classes
      {1, 0, 0x107, 1, kNatural, 2, 0x8122, 0xC122},
      {1, 0, 0x5205, 1, kNatural, 1, 0x8152, 0xC122},  // monochrome bits do not count
      {1, 0, 0x2500, 1, kNatural, 2, 0x8123, 0xC123},
      {1, 0, 0x2600, 1, kNatural, 2, 0x8124, 0xC124},
      {1, 0, 0x2700, 1, kNatural, 2, 0x8126, 0xC126},
      // slow drying only matters on plain paper
      {1, 1, 0x2300, 1, kNatural, 2, 0x8122, 0xC122},
  };
  for (const TagCase& c : kCases) {
    // A fresh job for each row keeps tags and settings of one row from reaching the next.
    ColorJob job;
    job->mediaType = c.mediaType;
    job->slowDrying = c.slowDrying;
    job->printMode = c.printMode;
    job->colorMatchOn = c.colorMatchOn;
    job->halftoneSelector = c.selector;
    // The same object is passed twice because it serves as both the page setup and the colour
    // record.
    ComputeTableTags(job.get(), job.get(), c.natural);
    EXPECT_EQ(job->gridTag, c.gridTag) << std::hex << "media " << c.mediaType << " mode " << c.printMode;
    EXPECT_EQ(job->curveTag, c.curveTag) << std::hex << "media " << c.mediaType << " mode " << c.printMode;
  }
}

// Slow drying moves media 0 from index 0 to 7 but leaves media 1 at 1. Media 12 gets kNoTableFile,
// for which no path can be built, so loading returns 0 and the built-in tables are used.
TEST(ColorTableIndex, FileByMedia) {
  const struct {
    int16_t media;
    uint32_t slowDrying;
    int index;
  } kCases[] = {{0, 0, 0}, {0, 1, 7}, {1, 0, 1}, {1, 1, 1}, {3, 0, 2},
                {4, 0, 6}, {9, 0, 3}, {11, 0, 5}, {12, 0, kNoTableFile}};
  for (const auto& c : kCases) {
    ColorJob job;
    job->mediaType = c.media;
    job->slowDrying = c.slowDrying;
    EXPECT_EQ(ColorTableIndex(job.get()), c.index) << c.media << " " << c.slowDrying;
  }
}

// Settings with the built-in tables expected for them. `grid` counts from 1, so the checks
// subtract 1 to index kBuiltInGrids; `curveSet` is used as an index unchanged.
struct BuiltInCase {
  uint16_t printMode;
  uint32_t colorMatchOn;
  int natural;
  uint8_t selector;
  int grid;
  int curveSet;
  uint16_t inkLimit;
};

// Dither swaps grid 1 for 2, 3 for 5 and 4 for 6 in the lower resolution classes. The rows from
// 0x2508 up select dither and still expect 3, 4 and 1. The curve set and its ink limit follow the
// resolution alone.
TEST(UseBuiltInTables, ByResolutionClassMatchingAndHalftone) {
  const BuiltInCase kCases[] = {
      {0x107, 0, kNatural, 2, 1, CURVES_S3072, 3072},   {0x107, 0, kNatural, 1, 2, CURVES_S3072, 3072},
      {0x2205, 1, kNatural, 2, 3, CURVES_S2384, 2384},  {0x205, 1, kNatural, 1, 5, CURVES_S2384, 2384},
      {0x300, 1, kNotNatural, 2, 4, CURVES_S1440, 1440}, {0x300, 1, kNotNatural, 1, 6, CURVES_S1440, 1440},
      {0x2508, 1, kNatural, 1, 3, CURVES_S864, 864},     {0x2600, 1, kNotNatural, 1, 4, CURVES_S864, 864},
      {0x2700, 0, kNatural, 1, 1, CURVES_S864, 864},     {0x310, 1, kNatural, 1, 5, CURVES_S1440, 1440},
  };
  for (const BuiltInCase& c : kCases) {
    ColorJob job;
    job->mediaType = 9;  // the media plays no part
    job->printMode = c.printMode;
    job->colorMatchOn = c.colorMatchOn;
    job->halftoneSelector = c.selector;
    // No row expects a limit of 1, so the check below fails if the call leaves inkLimit unwritten.
    job->inkLimit = 1;
    UseBuiltInTables(job.get(), job.get(), c.natural);
    EXPECT_EQ(job->colorGrid, kBuiltInGrids[c.grid - 1]) << std::hex << c.printMode;
    EXPECT_EQ(job->curveSource, kBuiltInCurveSets[c.curveSet]) << std::hex << c.printMode;
    EXPECT_EQ(job->inkLimit, c.inkLimit) << std::hex << c.printMode;
  }
}

// The tables are chosen only while colorGrid is null, so the second call in each case must leave
// them alone and rebuild just the tone curves.
TEST(PrepareColorTables, ChoosesTablesOnceAndRebuildsToneCurvesEveryBand) {
  const struct {
    uint8_t colorMatch;
    uint32_t colorMatchOn;
    uint32_t naturalMatch;
    // Counts from 1. The last two rows differ only in naturalMatch and expect the same grid,
    // because matching is off.
    int grid;
  } kCases[] = {{1, 1, 0, 4}, {2, 1, 1, 3}, {3, 0, 0, 1}, {3, 0, 1, 1}};
  for (const auto& c : kCases) {
    ColorJob job;
    // No table file can be opened under this model name, so the load returns 0 and the built-in
    // grids are expected.
    job->printerModel = "no-such-model";
    job->colorMatch = c.colorMatch;
    job->colorMatchOn = c.colorMatchOn;
    job->naturalMatch = c.naturalMatch;
    PrepareColorTables(job.get(), job.get());
    EXPECT_EQ(job->colorGrid, kBuiltInGrids[c.grid - 1]) << int{c.colorMatch};
    // The ink curves start at offset 0 of the derived area, so the two pointers are equal.
    EXPECT_EQ(job->inkCurves, job->derivedCurveArea);
    EXPECT_EQ(job->inkCurves[1023], 1023);  // S1440 ends at full scale
    EXPECT_EQ(job.ToneCurve(TONE_RED)[100], 100);

    // A later band with other settings keeps the tables, with new tone curves.
    job->halftoneSelector = 1;
    // The brightness step is -1 x 255 / 128 = -1.99, truncated to -1, so entry 100 becomes 99.
    job->brightness = -1;
    PrepareColorTables(job.get(), job.get());
    EXPECT_EQ(job->colorGrid, kBuiltInGrids[c.grid - 1]);
    EXPECT_EQ(job.ToneCurve(TONE_RED)[100], 99);
  }
}

// ---- Tone curves ------------------------------------------------------------------

struct ToneSettings {
  int16_t brightness, contrast, redKey, greenKey, blueKey;
};

// All settings must be in place before BuildToneCurves runs, since a later change has no effect on
// curves already built.
ColorJob ToneJob(ToneSettings s) {
  ColorJob job;
  job->brightness = s.brightness;
  job->contrast = s.contrast;
  job->redKey = s.redKey;
  job->greenKey = s.greenKey;
  job->blueKey = s.blueKey;
  BuildToneCurves(job.get(), job.get());
  return job;
}

TEST(BuildToneCurves, AllZeroIsIdentity) {
  ColorJob job = ToneJob({0, 0, 0, 0, 0});
  for (int c = 0; c < kToneCurveCount; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(job.ToneCurve(c)[i], i) << c;
}

TEST(BuildToneCurves, Examples) {
  ColorJob bright = ToneJob({127, 0, 0, 0, 0});
  EXPECT_EQ(bright.ToneCurve(TONE_BRIGHTNESS)[0], 253);  // 127 x 255 / 128 = 253.01
  EXPECT_EQ(bright.ToneCurve(TONE_BRIGHTNESS)[1], 254);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(bright.ToneCurve(TONE_BRIGHTNESS)[i], 255);

  ColorJob darker = ToneJob({-1, 0, 0, 0, 0});
  EXPECT_EQ(darker.ToneCurve(TONE_BRIGHTNESS)[0], 0);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(darker.ToneCurve(TONE_BRIGHTNESS)[i], i - 1);

  ColorJob contrast = ToneJob({0, 64, 0, 0, 0});
  EXPECT_EQ(contrast.ToneCurve(TONE_CONTRAST)[0], 0);    // -64 clamps
  EXPECT_EQ(contrast.ToneCurve(TONE_CONTRAST)[128], 128);
  EXPECT_EQ(contrast.ToneCurve(TONE_CONTRAST)[255], 255);  // 255 + 63 clamps
  EXPECT_EQ(contrast.ToneCurve(TONE_CONTRAST)[192], 224);

  // A colour key shifts a value in proportion to itself, here 255 x -64 / 128, and touches only
  // its own channel's curve.
  ColorJob red = ToneJob({0, 0, -64, 0, 0});
  EXPECT_EQ(red.ToneCurve(TONE_RED)[255], 128);  // -127.5 truncates to -127
  EXPECT_EQ(red.ToneCurve(TONE_GREEN)[255], 255);
}

// Order matters because each step works on the truncated, clamped result of the one before.
// Contrast pivots on 128, so it raises red, which the key has lifted to 178, and lowers green,
// which the key has cut to 90.
TEST(BuildToneCurves, BrightnessThenKeyThenContrast) {
  ColorJob job = ToneJob({10, 32, 64, -32, 0});
  // red 100: brightness 100 + 19 = 119; key 119 + 59 = 178; contrast 178 + 50 x 32 / 128 = 190
  EXPECT_EQ(job.ToneCurve(TONE_RED)[100], 190);
  // green 100: 119; key 119 - 29 = 90; contrast 90 - 38 x 32 / 128 = 81 (truncated toward zero)
  EXPECT_EQ(job.ToneCurve(TONE_GREEN)[100], 81);
  // grey: brightness then contrast, no key
  EXPECT_EQ(job.ToneCurve(TONE_GREY)[100], 119 + (119 - 128) * 32 / 128);
}

// ---- Output curves ------------------------------------------------------------

TEST(ResampleCurve, EndsInterpolationAndTruncation) {
  // `full` reaches exactly 65535 at entry 255, while `ramp` stops at 65280. `negative` and `low`
  // hold signed values as 16-bit patterns, the form in which ResampleSignedCurve takes its source.
  uint16_t full[256], ramp[256], negative[256], low[256];
  for (int j = 0; j < 256; ++j) {
    full[j] = static_cast<uint16_t>(257 * j);
    ramp[j] = static_cast<uint16_t>(256 * j);
    negative[j] = static_cast<uint16_t>(-100);
    low[j] = static_cast<uint16_t>(-32768);
  }
  EXPECT_EQ(ResampleCurve(256, full, 0), 0);
  EXPECT_EQ(ResampleCurve(256, full, 1023), 1023);
  // On a full-scale line the exact result is i itself; the tolerance of 1 allows for truncation.
  // Steps of 31 land on both 0 and 1023.
  for (int i = 0; i < 1024; i += 31) EXPECT_LE(std::abs(ResampleCurve(256, full, i) - i), 1) << i;
  // Entry 512: p = 127.62, L = 256 x 127.62 = 32671.9, x 1023 / 65535 = 510.005.
  EXPECT_EQ(ResampleCurve(256, ramp, 512), 510);
  EXPECT_EQ(ResampleCurve(256, ramp, 1023), 1019);  // 65280 x 1023 / 65535 = 1019.02
  // Signed curves truncate toward zero: -100 x 1023 / 65535 = -1.56.
  EXPECT_EQ(ResampleSignedCurve(256, negative, 300), -1);
  // -32768 x 1023 / 65535 = -511.5, which truncates to -511.
  EXPECT_EQ(ResampleSignedCurve(256, low, 1023), -511);
  EXPECT_EQ(ResampleSignedCurve(256, full, 1023), 0);  // 65535 read as -1
  // Position 200 x 255 / 1023 = 49.85 falls between entries 49 and 50, in the half of the ramp
  // that is still positive when read as signed.
  EXPECT_EQ(ResampleSignedCurve(256, ramp, 200), 199);  // 12762.5 x 1023 / 65535 = 199.2
}

// Colour mode 1 alone does not make a job black only: print mode 0x5300 with it still builds the
// ink and darkness curves.
TEST(BuildOutputCurves, BlackOnlyJobsBuildOnlyTheGreyCurve) {
  const struct {
    int16_t colorMode;
    uint16_t printMode;
    bool blackOnly;
  } kCases[] = {{1, 0x1300, true}, {1, 0x1106, true}, {1, 0x5300, false}, {2, 0x2300, false}};
  for (const auto& c : kCases) {
    ColorJob job;
    job->colorMode = c.colorMode;
    job->printMode = c.printMode;
    // The filler marks entries that were never written. No built curve can produce it: ink values
    // end at 1023 and signed ones stay within -511 to 511.
    std::fill(job.derived.begin(), job.derived.end(), 0xEEEE);
    job.UseBuiltIn(kNatural);
    EXPECT_EQ(IsBlackOnlyJob(job.get()), c.blackOnly);
    EXPECT_EQ(job->inkCurves[1023] == 0xEEEE, c.blackOnly) << std::hex << c.printMode;
    // The cast is needed because the entry is signed: it reads back as -4370, which never equals
    // the plain constant 0xEEEE.
    EXPECT_EQ(job->darknessCurves[4095] == static_cast<int16_t>(0xEEEE), c.blackOnly);
    // The grey curve is built in every case. It comes from curve 8 of the set and keeps its 256
    // entries, so it is scaled without interpolation.
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(job->greyInkCurve[i], job->curveSource[8 * 256 + i] * 1023u / 65535u) << i;
  }
}

TEST(BuildOutputCurves, BuiltInSetsResampled) {
  ColorJob job;
  job->printMode = 0x2600;  // S864
  job.UseBuiltIn(kNatural);
  const uint16_t* s = kBuiltInCurveSets[CURVES_S864];
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(job->inkCurves[1024 * k], 0);
    // The last of the 1024 entries falls exactly on source entry 255, so plain integer scaling
    // predicts it.
    EXPECT_EQ(job->inkCurves[1024 * k + 1023], s[256 * k + 255] * 1023 / 65535);
    EXPECT_EQ(job->darknessCurves[1024 * k + 700], 0);
  }
  EXPECT_EQ(job->inkCurves[1023], 607);  // 38911 x 1023 / 65535
  // Entries must not fall within a curve. Multiples of 1024 are skipped because there the next
  // ink's curve starts again from 0.
  for (int i = 1; i < 4096; ++i)
    if (i % 1024 != 0) {
      ASSERT_GE(job->inkCurves[i], job->inkCurves[i - 1]) << i;
    }
}

}  // namespace
