/*
 * Checks how rc settings text becomes the fields of a PrintContext, from print mode and page
 * geometry to colour, JPEG and hold values. Each test passes rc text to the fixture's Setup, which
 * loads it, builds the device settings and fills a new context, and then compares fields with
 * expected numbers. Tests that need a state no rc text gives write to the context after Setup and
 * call the page setup functions again. The context belongs to the fixture, and job.context points
 * to the same object, so a context pointer kept from before a later Setup is stale.
 */
#include "page/page_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "base/job_state.h"
#include "job/print_context.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"

namespace {

// Each row holds a paper name and two sizes, separated by tabs. The rc texts below name only
// papers that have a row here.
const char* const kPapers =
    "A4:x\t4760\t6814\nKxA4_B:x\t4960\t7015\nLetter:x\t4900\t6399\nLegal:x\t4900\t8199\n"
    "EnvDL:x\t2398\t4995\n";

// The whole settings path: rc text, ReadSettings, BuildDeviceSettings,
// SetupPrintContext and SetupHoldMode, as the start-job operation runs them.
class PageSetup : public SettingsTest {
 protected:
  // The context is released before the base fixture takes down its own state.
  void TearDown() override {
    FreePrintContext(ctx);
    SettingsTest::TearDown();
  }

  void Setup(const std::string& rc) {
    // Tests call Setup several times, so the settings of the previous rc text must not carry over.
    // PageFlagsAndColourEnhancement relies on this: slowDrying is 1 after its first Setup and 0
    // after the second.
    ResetRcInfo(info());
    ASSERT_EQ(Load(rc, kPapers), 0) << messages;
    Build();
    // On the first call ctx is still null, so this relies on FreePrintContext accepting null, as
    // PrintJob also does when its records cannot be allocated.
    FreePrintContext(ctx);
    ctx = AllocPrintContext();
    ASSERT_NE(ctx, nullptr);
    // SetupPrintContext gets only the job and finds the context through it, so this must come
    // first.
    job.context = ctx;
    SetupPrintContext(&job);
    SetupHoldMode(ctx);
  }

  PrintContext* ctx = nullptr;
};

// Settings that a row leaves out take their defaults, which include monochrome, plain paper and
// 600 dpi. On plain paper the monochrome mode is 0x1000 above the colour one: 0x2300 becomes
// 0x3300 and 0x2205 becomes 0x3205. At 150 dpi that sum, 0x1107, is lowered by one unless
// SlowDrying is on, which gives 0x5107.
TEST_F(PageSetup, PrintModeJpegLayoutAndHold) {
  struct Case {
    const char* rc;
    PrintModeCode printMode;
    uint8_t jpegPrinting;
    uint8_t rasterLayout;
    uint8_t outputFlags;
  };
  const Case cases[] = {
      // The typical job.
      {"ColorOrMono=Color\nPaperType=A4\n", 0x2300, 0, 0, 0},
      // Monochrome at 150 dpi on plain paper: 0x1107 - 1, no two-bit dots;
      // the page tails of A4 and Letter are held.
      {"RResolution=150x150dpi\nPaperType=Letter\n", 0x1106, 0, 0, 5},
      {"RResolution=150x150dpi\nPaperType=A4\n", 0x1106, 0, 0, 5},
      {"RResolution=150x150dpi\nPaperType=Legal\n", 0x1106, 0, 0, 0},
      {"RResolution=150x150dpi\nPaperType=A4\nColorOrMono=Color\n", 0x107, 0, 0, 5},
      {"RResolution=300x300dpi\nPaperType=A4\n", 0x3205, 0, 0, 0},
      {"RResolution=150x150dpi\nSlowDrying=ON\n", 0x5107, 0, 0, 5},
      {"Media=Inkjet\nRResolution=300x300dpi\nColorMatch=Vivid\n", 0x5205, 0, 0, 0},
      {"Media=Glossy\nRResolution=1200x1200dpi\n", 0x7508, 1, 0, 0},  // any colour mode
      // JPEG printing.
      {"ColorOrMono=Color\nMedia=KestrinGlossy\nRResolution=1200x1200dpi\n", 0x2508, 1, 0, 0},
      {"ColorOrMono=Color\nMedia=KestrinGlossyR\nRResolution=1200x1200dpi\n", 0x2508, 1, 0, 0},
      {"ColorOrMono=Color\nMedia=KestrinGlossy\nRResolution=1200x1200dpi\n"
       "JpegPrinting=QualityPrior\n", 0x2508, 0, 0, 0},
      {"ColorOrMono=Color\nMedia=KestrinGlossy\nRResolution=600x600dpi\n", 0x2300, 0, 0, 0},
      {"ColorOrMono=Color\nJpegPrinting=SpeedPrior\n", 0x2300, 1, 0, 0},
      {"JpegPrinting=SpeedPrior\n", 0x3300, 0, 0, 0},  // plain paper needs colour
      {"ColorOrMono=Color\nJpegPrinting=SpeedPrior\nRResolution=300x300dpi\n", 0x2205, 0, 0, 0},
      {"ColorOrMono=Color\nJpegPrinting=SpeedPrior\nRResolution=1200x2400dpi\n", 0x2600, 1, 0, 0},
      {"ColorOrMono=Color\nJpegPrinting=SpeedPrior\nRResolution=1200x6000dpi\n", 0x2700, 0, 0, 0},
      {"Media=Inkjet\nJpegPrinting=SpeedPrior\n", 0x7300, 1, 0, 0},  // any colour mode
      // Transparencies.
      {"ColorOrMono=Color\nMedia=Transparencies\nColorMatch=Vivid\nJpegPrinting=SpeedPrior\n",
       0x310, 0, 4, 0},
      {"ColorOrMono=Color\nMedia=Transparencies\nRResolution=1200x1200dpi\n", 0x2510, 0, 4, 0},
      {"ColorOrMono=Color\nMedia=Transparencies\nRResolution=1200x2400dpi\n", 0x2600, 0, 4, 0},
      // Envelopes on plain paper.
      {"ColorOrMono=Color\nPaperType=EnvDL\nJpegPrinting=SpeedPrior\n", 0x2300, 0, 0x10, 0},
      {"ColorOrMono=Color\nPaperType=EnvDL\nMedia=Inkjet\nJpegPrinting=SpeedPrior\n", 0x2300, 1,
       0, 0},
      // Borderless.
      {"Media=Inkjet\nPaperType=KxA4_B\nColorOrMono=Color\n", 0x2300, 0, 0x80, 0},
      {"Media=Inkjet\nPaperType=KxA4_B\nColorOrMono=Color\nRResolution=150x150dpi\n", 0x107, 0,
       0, 5},
      {"Media=Transparencies\nPaperType=KxA4_B\nColorOrMono=Color\n", 0x2310, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    Setup(c.rc);
    EXPECT_EQ(ctx->printMode, c.printMode) << std::hex << ctx->printMode;
    EXPECT_EQ(ctx->jpegPrinting, c.jpegPrinting);
    EXPECT_EQ(ctx->rasterLayout, c.rasterLayout);
    EXPECT_EQ(ctx->outputFlags, c.outputFlags);
    // Quality and sampling follow jpegPrinting, so a row needs no columns for them. Exact
    // comparison works because 0.5 and 0 have exact float values.
    EXPECT_EQ(ctx->jpegQuality, c.jpegPrinting ? 0.5f : 0.0f);
    EXPECT_EQ(ctx->jpegSampling, c.jpegPrinting ? 0x22 : 0);
  }
}

// The arrays run in parallel: entry r of each belongs to resolutions[r], and r itself is the
// expected resolutionIndex, so their order matters.
TEST_F(PageSetup, ColourPrintModesOnPlainPaper) {
  const char* resolutions[] = {"150x150dpi",   "300x300dpi",   "600x600dpi",
                               "1200x1200dpi", "1200x2400dpi", "1200x6000dpi"};
  // The 1200 dpi choices all report 600 here; only resolutionIndex and the print mode tell them
  // apart.
  const int16_t dpi[] = {150, 300, 600, 600, 600, 600};
  const PrintModeCode natural[] = {0x107, 0x2205, 0x2300, 0x2500, 0x2600, 0x2700};
  // From 300 dpi on, each mode is 0x2000 below its natural twin, for example 0x205 against 0x2205.
  // At 150 dpi both lists hold 0x107.
  const PrintModeCode vivid[] = {0x107, 0x205, 0x300, 0x500, 0x600, 0x700};
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(resolutions[r]);
    const std::string rc = std::string("ColorOrMono=Color\nRResolution=") + resolutions[r] + "\n";
    Setup(rc);
    EXPECT_EQ(ctx->printMode, natural[r]);
    EXPECT_EQ(ctx->resolutionIndex, r);
    EXPECT_EQ(ctx->resolutionDpi, dpi[r]);
    Setup(rc + "ColorMatch=Vivid\n");
    EXPECT_EQ(ctx->printMode, vivid[r]);
    // No matching: two-bit dots with error diffusion only.
    Setup(rc + "ColorMatch=None\n");
    EXPECT_EQ(ctx->printMode, natural[r]);
    Setup(rc + "ColorMatch=None\nHalfTone=Dither\n");
    EXPECT_EQ(ctx->printMode, vivid[r]);
  }
}

TEST_F(PageSetup, ColourMatchingAndHalftoneFields) {
  struct Case {
    const char* rc;
    uint8_t colorMatch, colorMatchIndex;
    uint32_t colorMatchOn, naturalMatch;
    uint8_t halftoneMethod;
  };
  // In these rows colorMatchIndex is colorMatch minus one. No row asks for colour, so the matching
  // fields are filled for monochrome jobs too.
  const Case cases[] = {
      {"ColorMatch=Natural\n", 2, 1, 1, 1, 2},
      {"ColorMatch=Vivid\nHalfTone=Dither\n", 1, 0, 1, 0, 1},
      {"ColorMatch=None\n", 3, 2, 0, 0, 2},  // naturalMatch is left as it was (0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    Setup(c.rc);
    EXPECT_EQ(ctx->colorMatch, c.colorMatch);
    EXPECT_EQ(ctx->colorMatchIndex, c.colorMatchIndex);
    EXPECT_EQ(ctx->colorMatchOn, c.colorMatchOn);
    EXPECT_EQ(ctx->naturalMatch, c.naturalMatch);
    EXPECT_EQ(ctx->halftoneMethod, c.halftoneMethod);
  }
}

TEST_F(PageSetup, PaperAndGeometry) {
  Setup("PaperType=A4\nColorOrMono=Color\n");
  EXPECT_EQ(ctx->paperSize, 9);
  EXPECT_EQ(ctx->borderless, 0);
  EXPECT_EQ(ctx->feedCode, 7);
  EXPECT_EQ(ctx->colorMode, 2);
  EXPECT_EQ(ctx->mediaType, MEDIA_PLAIN);
  EXPECT_EQ(ctx->paperThickness, 0);
  // There are 254 tenths of a millimetre to the inch, so 1005 counts 1/120 inch. Integer division
  // gives 255270 / 120 = 2127.
  EXPECT_EQ(ctx->paperWidthTenthMm, 1005 * 254 / 120);
  // Five times the 1/120 inch count gives 1/600 inch units.
  EXPECT_EQ(ctx->paperWidth, 1005 * 5);
  EXPECT_EQ(ctx->paperLength, 1408 * 5);
  // Margins 14 and 16 and printable 587 x 831 points.
  EXPECT_EQ(ctx->marginOffset1, -116);
  EXPECT_EQ(ctx->marginOffset2, -132);
  // At 600 units per inch, 587 points are 4891.67, stored as 4892.
  EXPECT_EQ(ctx->printableWidth, 4892);
  EXPECT_EQ(ctx->printableLength, 6925);
  EXPECT_EQ(ctx->compressionMethod, 2);
  EXPECT_EQ(ctx->twoBitLowRes, 1u);
  EXPECT_EQ(ctx->bidirectional, 1u);
  EXPECT_EQ(ctx->pageSetSide, 0);
  EXPECT_EQ(ctx->holdLimit, 0u);

  Setup("PaperType=KxA4_B\nPaperThick=Thick\nBiDirPrint=OFF\nRResolution=150x150dpi\n");
  EXPECT_EQ(ctx->borderless, 1);
  EXPECT_EQ(ctx->paperThickness, 2);
  EXPECT_EQ(ctx->bidirectional, 0u);
  // The rc text has no ColorOrMono, so this is the monochrome default.
  EXPECT_EQ(ctx->colorMode, 1);
  // Borderless at 150 dpi: no margins, 599 x 845 points printable.
  EXPECT_EQ(ctx->marginOffset1, 0);
  EXPECT_EQ(ctx->marginOffset2, 0);
  // The unit stays 1/600 inch although the job prints at 150 dpi: 599 points are 4991.67, stored
  // as 4992.
  EXPECT_EQ(ctx->printableWidth, 4992);
  EXPECT_EQ(ctx->printableLength, 7042);
}

TEST_F(PageSetup, MediaKinds) {
  struct Case {
    const char* media;
    int16_t mediaType;
  };
  const Case cases[] = {
      {"Plain", MEDIA_PLAIN},   {"Inkjet", MEDIA_INKJET},
      {"Glossy", MEDIA_GLOSSY}, {"Transparencies", MEDIA_TRANSPARENCY},
      {"KestrinGlossy", MEDIA_KESTRIN_GLOSSY}, {"KestrinGlossyR", MEDIA_KESTRIN_GLOSSY_R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    Setup(std::string("Media=") + c.media + "\n");
    EXPECT_EQ(ctx->mediaType, c.mediaType);
  }
}

TEST_F(PageSetup, PageFlagsAndColourEnhancement) {
  Setup("MirrorPrint=True\nSlowDrying=ON\n");
  EXPECT_EQ(ctx->pageFlags, 1u);
  EXPECT_EQ(ctx->reversePrinting, 0u);
  EXPECT_EQ(ctx->slowDrying, 1u);
  Setup("ReversePrinting=ON\n");
  EXPECT_EQ(ctx->pageFlags, 2u);
  EXPECT_EQ(ctx->reversePrinting, 1u);
  EXPECT_EQ(ctx->slowDrying, 0u);

  // Each value comes back as a signed byte.
  Setup("ColorEnhance=ON\nColorOrMono=Color\nBrightness=10\nContrast=200\nRedKey=-3\n"
        "GreenKey=127\nBlueKey=128\n");
  EXPECT_EQ(ctx->brightness, 10);
  // 200 does not fit a signed byte and wraps to 200 - 256 = -56; in the same way 128 becomes -128,
  // while 127 still fits.
  EXPECT_EQ(ctx->contrast, -56);
  EXPECT_EQ(ctx->redKey, -3);
  EXPECT_EQ(ctx->greenKey, 127);
  EXPECT_EQ(ctx->blueKey, -128);
  Setup("ColorEnhance=ON\nBrightness=10\n");  // monochrome inverts the brightness
  EXPECT_EQ(ctx->brightness, -10);
  Setup("ColorEnhance=OFF\nBrightness=10\nBlueKey=5\n");
  // With enhancement off, the values in the rc text are ignored and the fields stay 0.
  EXPECT_EQ(ctx->brightness, 0);
  EXPECT_EQ(ctx->blueKey, 0);
}

TEST_F(PageSetup, ClearsTheFieldsOwnedByLaterStages) {
  Setup("");
  // The same context is set up twice on purpose. Another Setup would allocate a new one, and the
  // values written below would be gone without any clearing by the code under test.
  PrintContext* dirty = ctx;
  dirty->bandIndex = 3;
  dirty->inkFlags = 1;
  dirty->halftoneSelector = 2;
  static const uint16_t grid[1] = {0};
  dirty->colorGrid = grid;
  dirty->outputFlags = 0xFF;
  dirty->holdLimit = 1234;
  // job.context still points to the dirty context. The checks come after both calls, so they show
  // the joint result and not which call cleared a field.
  SetupPrintContext(&job);
  SetupHoldMode(dirty);
  EXPECT_EQ(dirty->bandIndex, 0);
  EXPECT_EQ(dirty->inkFlags, 0);
  EXPECT_EQ(dirty->halftoneSelector, 0);
  EXPECT_EQ(dirty->colorGrid, nullptr);
  EXPECT_EQ(dirty->outputFlags, 0);
  EXPECT_EQ(dirty->holdLimit, 0u);
}

// The switches that no setting turns on, for features not in use yet.
TEST_F(PageSetup, ReservedSwitches) {
  Setup("Media=Inkjet\nPaperType=KxA4_B\n");
  ctx->layoutFlags = 0x10;
  // Borderless inkjet paper gives 0x80 in the first test's table; the layout flag adds the 1. The
  // function is called directly because ctx->rasterLayout was computed before the flag was set.
  EXPECT_EQ(ComputeRasterLayout(ctx), 0x81);

  Setup("RResolution=150x150dpi\nPaperType=A4\n");
  // The same rc text gives outputFlags 5 in the first test, so the second SetupHoldMode has to
  // replace a value already stored.
  ctx->holdInhibit = 1;
  SetupHoldMode(ctx);
  EXPECT_EQ(ctx->outputFlags, 0);

  Setup("ColorOrMono=Color\n");
  // Setup leaves pageSetSide at 0, as PaperAndGeometry checks, so the test sets it by hand.
  ctx->pageSetSide = 1;
  EXPECT_EQ(JpegAllowed(ctx), 0);
}

}  // namespace
