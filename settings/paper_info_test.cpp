#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/settings.h"
#include "settings/settings_test_support.h"

namespace {

TEST(LookupPaperCode, EveryPaperKeyword) {
  struct Case {
    const char* keyword;
    int16_t code;
  };
  const Case cases[] = {
      {"A4", 9},          {"KxA4_B", 9},          {"Letter", 1},      {"KxLetter_B", 1},
      {"Legal", 5},       {"Executive", 7},       {"B5", 13},         {"A5", 11},
      {"A6", 70},         {"KxA6_B", 70},         {"PostC4x6", 265},  {"KxPostC4x6_B", 265},
      {"IndexC5x8", 266}, {"KxIndexC5x8_B", 266}, {"PhotoL", 272},    {"KxPhotoL_B", 272},
      {"Photo2L", 273},   {"KxPhoto2L_B", 273},   {"Postcard", 43},   {"KxHagaki_B", 43},
      {"DoublePostcardRotated", 82}, {"EnvC5", 28}, {"EnvDL", 27},    {"Env10", 20},
      {"EnvMonarch", 37}, {"EnvYou4", 91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    int borderless = -1;
    EXPECT_EQ(LookupPaperCode(c.keyword, &borderless), c.code);
    EXPECT_EQ(borderless, std::strstr(c.keyword, "_B") != nullptr ? 1 : 0);
  }
}

TEST(LookupPaperCode, UnknownKeywords) {
  for (const char* keyword : {"a4", "A4 ", "", "Kx_B", "A3"}) {
    SCOPED_TRACE(keyword);
    int borderless = -1;
    EXPECT_EQ(LookupPaperCode(keyword, &borderless), kUnknownPaperCode);
    EXPECT_EQ(borderless, 0);
  }
}

// Every keyword the rc file accepts has a code.
TEST(LookupPaperCode, CoversThePaperOption) {
  const OptionParam& paper = GetRcInfo()->params[OPT_PAPER_TYPE];
  for (int i = 0; i < paper.count; ++i) {
    int borderless = 0;
    EXPECT_NE(LookupPaperCode(paper.keywords[i], &borderless), kUnknownPaperCode)
        << paper.keywords[i];
  }
}

class PaperInfo : public RcInfoTest {
 protected:
  int Read(const char* paper, const std::string& text) {
    EXPECT_EQ(SetEnumParam(OPT_PAPER_TYPE, paper, info()), 0);
    const std::string path = WriteFile("paperinf", text);
    options = FilterOptions{};
    ::testing::internal::CaptureStderr();
    const int status = ReadPaperInfo(path.c_str(), &options, info());
    messages = ::testing::internal::GetCapturedStderr();
    return status;
  }

  FilterOptions options{};
  std::string messages;
};

TEST_F(PaperInfo, LinesThatMatchTheKeyword) {
  struct Case {
    const char* paper;
    const char* text;
    int16_t width;
    int16_t height;
  };
  const Case cases[] = {
      {"A4", "A4:A4 paper\t4760\t6814\n", 4760, 6814},
      {"A4", "A4:\t4760\t6814", 4760, 6814},                        // no newline at the end
      {"A4", "A4x:wrong\t1\t2\nA4:right\t3\t4\n", 3, 4},            // "A4x" is another paper
      {"A4", "# comment\n\nA5:x\t1\t2\nA4: A4 \t10\t20\textra\n", 10, 20},
      {"A4", "A4:first\t5\t6\nA4:second\t7\t8\n", 5, 6},           // first line only
      {"A4", "A4:x\t4760\t6814\r\n", 4760, 6814},                  // Windows line end
      {"A4", "A4:x\t 4760\t  6814\n", 4760, 6814},                 // blanks before numbers
      {"A4", "A4:x\t\t\n", 0, 0},                                  // missing numbers read 0
      {"A4", "A4:x\tabc\t12mm\n", 0, 12},
      {"A4", "A4:x\t40000\t70000\n", -25536, 4464},                // 16-bit values
      {"KxA4_B", "A4:x\t1\t2\nKxA4_B:y\t3\t4\n", 3, 4},
      {"DoublePostcardRotated", "DoublePostcardRotated:r\t4524\t3295\n", 4524, 3295},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.paper, c.text), 0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(options.pixelsPerRow, c.width);
    EXPECT_EQ(options.rowsPerPage, c.height);
  }
}

TEST_F(PaperInfo, Failures) {
  struct Case {
    const char* text;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 7, "Error: A4: paper info not found in paperinf !!\n"},
      {"A4x:x\t1\t2\nA4 :x\t1\t2\n a4:x\t1\t2\n", 7,
       "Error: A4: paper info not found in paperinf !!\n"},
      {"A4:x 4760 6814\n", 6, "Error: A4 :invalid format found in paperinf !!\n"},
      {"A4:x\t4760 6814\n", 6, "Error: A4 :invalid format found in paperinf !!\n"},
      // The first line of the paper decides, even when a good one follows.
      {"A4:x\t4760\nA4:x\t4760\t6814\n", 6, "Error: A4 :invalid format found in paperinf !!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read("A4", c.text), c.status);
    EXPECT_EQ(messages, c.message);
  }
}

TEST_F(PaperInfo, MissingFile) {
  const std::string path = ::testing::TempDir() + "kx_no_such_dir/paperinf";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadPaperInfo(path.c_str(), &options, info()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: " + path + " :cannot open file !!\n");
}

// Long lines are read in pieces of 1023 characters; a piece that starts a
// paper line is read like one.
TEST_F(PaperInfo, LongLineIsReadInPieces) {
  const std::string filler = "#" + std::string(1022, '-');
  EXPECT_EQ(Read("A4", filler + "A4:x\t1\t2\n"), 0);
  EXPECT_EQ(options.pixelsPerRow, 1);
}

}  // namespace
