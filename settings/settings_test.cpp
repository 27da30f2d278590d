/*
 * Checks how an rc file and a paper information file turn into FilterOptions, and which status and
 * message come back when reading fails. The fixture writes the texts to temporary files, runs
 * ReadSettings on a fresh FilterOptions and keeps its standard error in `messages`. The option
 * table behind it is process-wide and survives between loads, so a test that loads repeatedly has
 * to call ResetRcInfo to start again from the defaults.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "settings/settings_test_support.h"

namespace {

using FilterOptionsTest = SettingsTest;

TEST_F(FilterOptionsTest, PaperGeometryByResolution) {
  struct Case {
    const char* rc;
    int16_t pixels, rows;
    int32_t bytes;
    int16_t widthPt, heightPt, verticalMarginPt, horizontalMarginPt, printableWidthPt,
        printableHeightPt;
    int16_t borderless;
  };
  // Paper sizes are in pixels at 600 dpi: 300 dpi halves them, 150 dpi quarters them, and the
  // 1200-dpi modes keep them. A row takes 3 bytes per pixel, 4760 * 3 = 14280. For A4 the width is
  // 4760 * 72 / 600 = 571 points plus 2 * 16, giving 603, and the printable width takes off one
  // margin, 587. The borderless paper adds 2 * 2 instead, giving 575; at 150 dpi its margins are 0
  // but the paper size stays 575 x 821.
  const Case cases[] = {
      {"PaperType=A4\n", 4760, 6814, 14280, 603, 845, 14, 16, 587, 831, 0},
      {"PaperType=A4\nRResolution=300x300dpi\n", 2380, 3407, 7140, 603, 845, 14, 16, 587, 831, 0},
      {"PaperType=A4\nRResolution=150x150dpi\n", 1190, 1703, 3570, 603, 845, 14, 16, 587, 831, 0},
      {"PaperType=A4\nRResolution=1200x1200dpi\n", 4760, 6814, 14280, 603, 845, 14, 16, 587, 831,
       0},
      {"PaperType=A4\nRResolution=1200x6000dpi\n", 4760, 6814, 14280, 603, 845, 14, 16, 587, 831,
       0},
      {"PaperType=KxA4_B\n", 4760, 6814, 14280, 575, 821, 2, 2, 573, 819, 1},
      {"PaperType=KxA4_B\nRResolution=300x300dpi\n", 2380, 3407, 7140, 575, 821, 2, 2, 573, 819, 1},
      {"PaperType=KxA4_B\nRResolution=150x150dpi\n", 1190, 1703, 3570, 575, 821, 0, 0, 575, 821, 1},
  };
  // Both papers have the same pixel size, so any difference between their rows comes from the
  // keyword alone.
  const std::string paperInfo = "A4:x\t4760\t6814\nKxA4_B:x\t4760\t6814\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    // Without this, a row that names no RResolution would inherit the one set by the row before it
    // instead of 600x600dpi.
    ResetRcInfo(info());
    ASSERT_EQ(Load(c.rc, paperInfo), 0) << messages;
    EXPECT_EQ(options.pixelsPerRow, c.pixels);
    EXPECT_EQ(options.rowsPerPage, c.rows);
    EXPECT_EQ(options.bytesPerRow, c.bytes);
    EXPECT_EQ(options.paperWidthPt, c.widthPt);
    EXPECT_EQ(options.paperHeightPt, c.heightPt);
    EXPECT_EQ(options.verticalMarginPt, c.verticalMarginPt);
    EXPECT_EQ(options.horizontalMarginPt, c.horizontalMarginPt);
    EXPECT_EQ(options.printableWidthPt, c.printableWidthPt);
    EXPECT_EQ(options.printableHeightPt, c.printableHeightPt);
    EXPECT_EQ(options.borderless, c.borderless);
  }
}

TEST_F(FilterOptionsTest, ScalingTruncates) {
  // 4763 / 4 is 1190.75 and must give 1190, not 1191.
  ASSERT_EQ(Load("PaperType=A4\nRResolution=150x150dpi\n", "A4:x\t4763\t3\n"), 0);
  EXPECT_EQ(options.pixelsPerRow, 1190);
  EXPECT_EQ(options.rowsPerPage, 0);  // 3 / 4: an empty page, accepted
  EXPECT_EQ(options.paperWidthPt, 571 + 32);
  EXPECT_EQ(options.paperHeightPt, 0 + 28);
}

TEST_F(FilterOptionsTest, OptionValuesAreCopied) {
  // Enumerated options arrive as inner values, not list positions: KestrinGlossyR is third in its
  // list but reads as 8. Numbers keep their sign and are not limited to the PPD's range of -100 to
  // 100, as 300 shows.
  ASSERT_EQ(Load("Media=KestrinGlossyR\nRResolution=1200x2400dpi\nCollate=ON\nCopies=4\n"
                 "Brightness=-5\nContrast=6\nRedKey=7\nGreenKey=-8\nBlueKey=300\n"
                 "PaperType=A4\n"),
            0);
  EXPECT_EQ(options.media, 8);
  EXPECT_EQ(options.resolution, 4);
  EXPECT_EQ(options.collate, 1);
  EXPECT_EQ(options.copies, 4);
  EXPECT_EQ(options.brightness, -5);
  EXPECT_EQ(options.contrast, 6);
  EXPECT_EQ(options.redKey, 7);
  EXPECT_EQ(options.greenKey, -8);
  EXPECT_EQ(options.blueKey, 300);
}

TEST_F(FilterOptionsTest, DefaultsReadTheLetterLine) {
  // With no option lines the paper defaults to Letter. The A4 line comes first to show that the
  // line is found by name, not position.
  ASSERT_EQ(Load("", "A4:x\t1\t2\nLetter:x\t4900\t6399\n"), 0);
  EXPECT_EQ(options.pixelsPerRow, 4900);
  EXPECT_EQ(options.rowsPerPage, 6399);
  EXPECT_EQ(options.copies, 1);
  EXPECT_EQ(options.media, 0);
  EXPECT_EQ(options.resolution, 2);
  EXPECT_EQ(options.collate, 0);
}

TEST_F(FilterOptionsTest, FailuresEndReadingWithTheirCode) {
  // A malformed rc file stops before the paper file is looked at.
  EXPECT_EQ(LoadFiles(WriteFile("bad.rc", "Media=Plain\n"), "/nonexistent/paperinf"), 5);
  // The exact match also proves that the missing paper file was not reported.
  EXPECT_EQ(messages, "Error: invalid printer name at rc-file !!\n");

  EXPECT_EQ(LoadFiles("/nonexistent/kestrin.rc", "/nonexistent/paperinf"), 1);
  EXPECT_EQ(messages, "Error: /nonexistent/kestrin.rc :cannot open file !!\n");

  ResetRcInfo(info());
  // An unknown section name is no error, so reading goes on to the paper file.
  EXPECT_EQ(LoadFiles(WriteFile("good.rc", "[x]\n"), "/nonexistent/paperinf"), 1);
  EXPECT_EQ(messages, "Error: /nonexistent/paperinf :cannot open file !!\n");

  // A directory given for either file cannot be read as one.
  const std::string dir = ::testing::TempDir();
  ResetRcInfo(info());
  EXPECT_EQ(LoadFiles(dir, WriteFile("paper", kA4PaperInfo)), 1);
  EXPECT_EQ(messages, "Error: " + dir + " :cannot open file !!\n");

  ResetRcInfo(info());
  EXPECT_EQ(LoadFiles(WriteFile("dir.rc", "[x]\n"), dir), 1);
  EXPECT_EQ(messages, "Error: " + dir + " :cannot open file !!\n");

  ResetRcInfo(info());
  // 65636 is 65536 + 100, so keeping only the low 16 bits would pass it off as a width of 100.
  EXPECT_EQ(Load("PaperType=A4\n", "A4:x\t65636\t6814\n"), 12);
  EXPECT_EQ(messages, "Error: A4 :out of setting range !!\n");

  ResetRcInfo(info());
  EXPECT_EQ(Load("PaperType=EnvDL\n"), 7);
  EXPECT_EQ(messages, "Error: EnvDL: paper info not found in paperinf !!\n");

  ResetRcInfo(info());
  // The height field is missing.
  EXPECT_EQ(Load("PaperType=A4\n", "A4:x\t4760\n"), 6);
  EXPECT_EQ(messages, "Error: A4 :invalid format found in paperinf !!\n");
}

// The sample files read as the typical job, and every paper of the sample
// paper file is accepted at every resolution.
TEST_F(FilterOptionsTest, SampleFiles) {
  const std::string rc = std::string(KX_SOURCE_DIR) + "/samples/kestrin.rc";
  const std::string paperInfo = std::string(KX_SOURCE_DIR) + "/samples/paperinf";
  ASSERT_EQ(LoadFiles(rc, paperInfo), 0) << messages;
  EXPECT_STREQ(info()->printerModel, "kestrin-j530");
  EXPECT_STREQ(Keyword("PaperType"), "A4");
  EXPECT_STREQ(Keyword("ColorOrMono"), "Color");
  EXPECT_EQ(options.pixelsPerRow, 4760);
  EXPECT_EQ(options.rowsPerPage, 6814);
  EXPECT_EQ(options.copies, 1);

  // These references point into the table that ResetRcInfo rewrites in place, so they stay valid
  // in the loop below.
  const OptionParam& paper = info()->params[OPT_PAPER_TYPE];
  const OptionParam& resolution = info()->params[OPT_RESOLUTION];
  for (int p = 0; p < paper.count; ++p) {
    for (int r = 0; r < resolution.count; ++r) {
      SCOPED_TRACE(std::string(paper.keywords[p]) + " " + resolution.keywords[r]);
      ResetRcInfo(info());
      const std::string text = std::string("[KESTRIN-J530]\nPaperType=") + paper.keywords[p] +
                               "\nRResolution=" + resolution.keywords[r] + "\n";
      EXPECT_EQ(LoadFiles(WriteFile("sweep.rc", text), paperInfo), 0) << messages;
      // Status 0 is not enough here, since a size that scales down to 0 is accepted too.
      EXPECT_GT(options.pixelsPerRow, 0);
      EXPECT_GT(options.rowsPerPage, 0);
    }
  }
}

}  // namespace
