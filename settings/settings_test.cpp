/*
 * Loads settings from rc and paper information text and checks the resulting FilterOptions, status
 * codes and messages. Load takes rc text without a section line, while LoadFiles takes the paths
 * of complete files; both leave their results in the fixture's options and messages. The later
 * tests repeat a load by another route, once with options set one by one and once with a message
 * sink, and expect the same outcome. Most expected numbers follow from the integer divisions in
 * FillFilterOptionsFrom, so a change to its rounding or allowances shows up here first.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/message_test_support.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "src_header/kxfiletool/option_table.h"

namespace {

using FilterOptionsTest = SettingsTest;

// Point sizes must stay the same across resolutions while pixels and bytes shrink, because the
// points are taken from the 600-dpi numbers before scaling.
TEST_F(FilterOptionsTest, PaperGeometryByResolution) {
  struct Case {
    const char* rc;
    int16_t pixels, rows;
    int32_t bytes;
    int16_t widthPt, heightPt, verticalMarginPt, horizontalMarginPt, printableWidthPt,
        printableHeightPt;
    int16_t borderless;
  };
  // A4 width: 4760 * 72 / 600 = 571 points, plus 32 gives 603, less the margin of 16 gives 587
  // printable. A4 height: 6814 * 72 / 600 = 817, plus 28 gives 845, less 14 gives 831. Borderless
  // paper adds 4 instead, giving 575 and 821, and its margin of 2 drops to 0 at 150 dpi.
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
  // Both papers have the same raster, so any difference in points comes from the borderless
  // allowance and margins alone.
  const std::string paperInfo = "A4:x\t4760\t6814\nKxA4_B:x\t4760\t6814\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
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

// Each division drops its fraction: 4763 / 4 is 1190, 4763 * 72 / 600 is 571, and 3 * 72 / 600 is
// 0, which leaves only the allowance of 28 in the height.
TEST_F(FilterOptionsTest, ScalingTruncates) {
  ASSERT_EQ(Load("PaperType=A4\nRResolution=150x150dpi\n", "A4:x\t4763\t3\n"), 0);
  EXPECT_EQ(options.pixelsPerRow, 1190);
  EXPECT_EQ(options.rowsPerPage, 0);  // 3 / 4: an empty page, accepted
  EXPECT_EQ(options.paperWidthPt, 571 + 32);
  EXPECT_EQ(options.paperHeightPt, 0 + 28);
}

TEST_F(FilterOptionsTest, OptionValuesAreCopied) {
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
  // The options keep the whole 300. It is cut to a byte only in BuildDeviceSettings, where 300 &
  // 0xFF gives 44.
  EXPECT_EQ(options.blueKey, 300);
}

TEST_F(FilterOptionsTest, DefaultsReadTheLetterLine) {
  // No PaperType is set, so the default keyword picks the line. The A4 line comes first to show
  // that the lookup goes by keyword and not by position.
  ASSERT_EQ(Load("", "A4:x\t1\t2\nLetter:x\t4900\t6399\n"), 0);
  EXPECT_EQ(options.pixelsPerRow, 4900);
  EXPECT_EQ(options.rowsPerPage, 6399);
  EXPECT_EQ(options.copies, 1);
  EXPECT_EQ(options.media, 0);
  // Index 2 is 600 dpi, which is why the raster above equals the numbers in the file.
  EXPECT_EQ(options.resolution, 2);
  EXPECT_EQ(options.collate, 0);
}

TEST_F(FilterOptionsTest, FailuresEndReadingWithTheirCode) {
  // A malformed rc file stops before the paper file is looked at.
  EXPECT_EQ(LoadFiles(WriteFile("bad.rc", "Media=Plain\n"), "/nonexistent/paperinf"), 5);
  EXPECT_EQ(messages, "Error: invalid printer name at rc-file !!\n");

  // Both paths are missing, and the message names the rc file because it is read first.
  EXPECT_EQ(LoadFiles("/nonexistent/kestrin.rc", "/nonexistent/paperinf"), 1);
  EXPECT_EQ(messages, "Error: /nonexistent/kestrin.rc :cannot open file !!\n");

  ResetRcInfo(info());
  // A section line alone is a valid rc file, so the paper file is the one thing left to fail.
  EXPECT_EQ(LoadFiles(WriteFile("good.rc", "[x]\n"), "/nonexistent/paperinf"), 1);
  EXPECT_EQ(messages, "Error: /nonexistent/paperinf :cannot open file !!\n");

  // A directory given for either file cannot be read as one.
  const std::string dir = ::testing::TempDir();
  ResetRcInfo(info());
  EXPECT_EQ(LoadFiles(dir, WriteFile("paper", kA4PaperInfo)), 1);
  EXPECT_EQ(messages, "Error: " + dir + " :cannot open file !!\n");

  ResetRcInfo(info());
  // A paper file that opens but fails on reading gets the same code and text as one that does not
  // open, so this holds whichever step refuses the directory.
  EXPECT_EQ(LoadFiles(WriteFile("dir.rc", "[x]\n"), dir), 1);
  EXPECT_EQ(messages, "Error: " + dir + " :cannot open file !!\n");

  ResetRcInfo(info());
  // The number is refused while still 32 bits wide; cast to int16_t first, 65636 would pass as
  // 100.
  EXPECT_EQ(Load("PaperType=A4\n", "A4:x\t65636\t6814\n"), 12);
  EXPECT_EQ(messages, "Error: A4 :out of setting range !!\n");

  ResetRcInfo(info());
  EXPECT_EQ(Load("PaperType=EnvDL\n"), 7);
  EXPECT_EQ(messages, "Error: EnvDL: paper info not found in paperinf !!\n");

  ResetRcInfo(info());
  // One tab gives a width but no height field, so the line is malformed rather than read as height
  // 0.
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

  // These references point into the record that ResetRcInfo refills inside the loop, so the sweep
  // relies on the keyword lists being the same after a reset.
  const OptionParam& paper = info()->params[OPT_PAPER_TYPE];
  const OptionParam& resolution = info()->params[OPT_RESOLUTION];
  for (int p = 0; p < paper.count; ++p) {
    for (int r = 0; r < resolution.count; ++r) {
      SCOPED_TRACE(std::string(paper.keywords[p]) + " " + resolution.keywords[r]);
      ResetRcInfo(info());
      const std::string text = std::string("[KESTRIN-J530]\nPaperType=") + paper.keywords[p] +
                               "\nRResolution=" + resolution.keywords[r] + "\n";
      // A keyword without a line in the sample file fails here with 7, and a paper wider than the
      // limit of its resolution with 12.
      EXPECT_EQ(LoadFiles(WriteFile("sweep.rc", text), paperInfo), 0) << messages;
      // Missing numbers read as 0 without an error, so the status alone would not catch them.
      EXPECT_GT(options.pixelsPerRow, 0);
      EXPECT_GT(options.rowsPerPage, 0);
    }
  }
}

// What ReadSettings and ApplySettings fill, besides the rc information.
auto Filled(const FilterOptions& o) {
  // A field added to FilterOptions must be added here too, or the comparison of the two routes
  // passes over it. The input stream and the paths are left out, since they differ between the
  // routes by design.
  return std::tuple(o.media, o.resolution, o.borderless, o.paperWidthPt, o.paperHeightPt,
                    o.pixelsPerRow, o.rowsPerPage, o.printableHeightPt, o.printableWidthPt,
                    o.verticalMarginPt, o.horizontalMarginPt, o.bytesPerRow, o.copies, o.collate,
                    o.brightness, o.contrast, o.redKey, o.greenKey, o.blueKey);
}

// The option values of an rc information, option by option.
std::vector<std::pair<int16_t, int16_t>> Values(const RcInfo& info) {
  std::vector<std::pair<int16_t, int16_t>> values;
  // Both members are taken for every option, whether it is a keyword or a number, so a stray
  // change to the unused one shows as well.
  for (const OptionParam& param : info.params) values.emplace_back(param.nIndex, param.numValue);
  return values;
}

// Settings set one by one and applied give what the rc file holding them
// gives: the same options, rc information, status and message.
TEST_F(FilterOptionsTest, TypedSettingsApplyAsTheirRcFile) {
  struct Case {
    const char* section;
    std::vector<std::pair<const char*, const char*>> settings;  // rc key, value
    const char* paperInfo;  // null: no such file
    int status;
  };
  // Legal is one pixel over the 5440 allowed at 600 dpi, yet fits at 150 dpi, where 5441 / 4 =
  // 1360 is under 2720. The A5 line lacks its second tab.
  const char* const papers = "A4:x\t4760\t6814\nKxA4_B:x\t4960\t7015\nLetter:x\t4900\t6399\n"
                             "Legal:x\t5441\t8199\nA5:x\t3000\n";
  const Case cases[] = {
      {"KESTRIN-J530", {}, papers, 0},
      {"Office-kestrin-p300",
       {{"Media", "KestrinGlossyR"}, {"RResolution", "1200x2400dpi"}, {"PaperType", "A4"},
        {"Collate", "ON"}, {"Copies", "4"}, {"Brightness", "-5"}, {"Contrast", "6"},
        {"RedKey", "7"}, {"GreenKey", "-8"}, {"BlueKey", "300"}, {"ColorOrMono", "Color"},
        {"HalfTone", "Dither"}, {"JpegPrinting", "SpeedPrior"}},
       papers, 0},
      {"KESTRIN-M20", {{"PaperType", "KxA4_B"}, {"RResolution", "150x150dpi"}}, papers, 0},
      {"x", {{"PaperType", "KxA4_B"}, {"RResolution", "300x300dpi"}}, papers, 0},
      {"KESTRIN-J530", {{"PaperType", "EnvDL"}}, papers, 7},
      {"KESTRIN-J530", {{"PaperType", "A5"}}, papers, 6},
      {"KESTRIN-J530", {{"PaperType", "Legal"}}, papers, 12},  // too wide at 600 dpi
      {"KESTRIN-J530", {{"PaperType", "Legal"}, {"RResolution", "150x150dpi"}}, papers, 0},
      {"KESTRIN-J530", {}, "A4:x\t1\t2\nLetter:x\t40000\t2\n", 12},
      {"KESTRIN-J530", {{"Copies", "2"}}, nullptr, 1},
  };
  for (const Case& c : cases) {
    std::string rc = std::string("[") + c.section + "]\n";
    // The same pairs feed the rc text here and the setters below, so the two routes cannot drift
    // apart.
    for (const auto& [key, value] : c.settings) rc += std::string(key) + "=" + value + "\n";
    SCOPED_TRACE(rc);
    const std::string paperPath =
        c.paperInfo != nullptr ? WriteFile("paperinf", c.paperInfo) : "/nonexistent/paperinf";
    ASSERT_EQ(LoadFiles(WriteFile("kestrin.rc", rc), paperPath), c.status);
    const std::string readMessages = messages;

    FilterOptions typed{};
    // With a null sink, messages go to standard error, where the capture below can compare them
    // with those of the rc file route.
    InitRcInfo(&typed.rcInfo, nullptr);
    ASSERT_EQ(SetRcModel(&typed.rcInfo, c.section), 0);
    for (const auto& [key, value] : c.settings) {
      const OptionFacts* facts = FindOption(key);
      ASSERT_NE(facts, nullptr) << key;
      // An option without a list of choices is numerical; the others take one of their keywords.
      const int set = facts->choices.empty() ? SetNumericalParam(facts->id, value, &typed.rcInfo)
                                             : SetEnumParam(facts->id, value, &typed.rcInfo);
      ASSERT_EQ(set, 0) << key;
    }
    // Only the pointer is stored, so paperPath has to outlive the call. rcPath stays null because
    // ApplySettings does not read it.
    typed.paperInfoPath = paperPath.c_str();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ApplySettings(&typed), c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), readMessages);
    // Failed cases are compared too. A load that stops early leaves the geometry untouched, so
    // both records must start out zeroed to match.
    EXPECT_EQ(Filled(typed), Filled(options));
    EXPECT_STREQ(typed.rcInfo.printerName, options.rcInfo.printerName);
    EXPECT_STREQ(typed.rcInfo.printerModel, options.rcInfo.printerModel);
    EXPECT_EQ(Values(typed.rcInfo), Values(options.rcInfo));
  }
}

// Every settings failure goes to the sink of the options' rc information,
// as an error with its code and the line standard error would get, and
// nothing is written to standard error.
TEST_F(FilterOptionsTest, FailuresGoToTheSinkOfTheRcInformation) {
  struct Case {
    const char* label;
    const char* rc;         // null: no such file
    const char* paperInfo;  // null: no such file
    int status;
  };
  // The last two cases share code 12 but fail in different places: 65636 is refused by the paper
  // file reader, while 5441 passes it and is refused by CheckRasterLimits.
  const Case cases[] = {
      {"rc file missing", nullptr, kA4PaperInfo, ERR_OPEN_FILE},
      {"option before the section", "Media=Plain\n", kA4PaperInfo, ERR_PRINTER_NAME},
      {"paper file missing", "[x]\n", nullptr, ERR_OPEN_FILE},
      {"no line for the paper", "[x]\nPaperType=EnvDL\n", kA4PaperInfo, ERR_PAPER_NOT_FOUND},
      {"line without its tabs", "[x]\nPaperType=A4\n", "A4:x\t4760\n", ERR_PAPERINF_FORMAT},
      {"number out of range", "[x]\nPaperType=A4\n", "A4:x\t65636\t6814\n", ERR_OUT_OF_RANGE},
      {"raster too wide", "[x]\nPaperType=A4\n", "A4:x\t5441\t6814\n", ERR_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string rcPath = c.rc != nullptr ? WriteFile("kestrin.rc", c.rc) : "/nonexistent/rc";
    const std::string paperPath =
        c.paperInfo != nullptr ? WriteFile("paperinf", c.paperInfo) : "/nonexistent/paperinf";
    ASSERT_EQ(LoadFiles(rcPath, paperPath), c.status);
    // Copied because the next load overwrites messages.
    const std::string line = messages;

    MessageLog log;
    EXPECT_EQ(LoadFiles(rcPath, paperPath, &log.sink), c.status);
    EXPECT_EQ(messages, "");
    // Exactly one entry shows that callers pass a status on without reporting it again.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, MessageLevel::kError);
    EXPECT_EQ(log.entries[0].code, c.status);
    // The sink gets the line without the newline that standard error has.
    EXPECT_EQ(log.entries[0].line + "\n", line);
  }

  // A section name refused when it is set one by one.
  MessageLog log;
  RcInfo typed{};
  InitRcInfo(&typed, &log.sink);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetRcModel(&typed, ""), ERR_PRINTER_NAME);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].code, ERR_PRINTER_NAME);
  EXPECT_EQ(log.entries[0].line, "Error: invalid printer name at rc-file !!");
}

}  // namespace
