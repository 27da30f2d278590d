#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "base/text_test_support.h"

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
  RcInfo defaults{};
  InitRcInfo(&defaults, nullptr);
  const OptionParam& paper = defaults.params[OPT_PAPER_TYPE];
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
    std::string text;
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
      {"A4", "A4:x\t32767\t-0\n", 32767, 0},                       // the whole 16-bit range
      {"A4", "A4:x\t+7\t00000000000000000000009\n", 7, 9},
      {"KxA4_B", "A4:x\t1\t2\nKxA4_B:y\t3\t4\n", 3, 4},
      {"DoublePostcardRotated", "DoublePostcardRotated:r\t4524\t3295\n", 4524, 3295},
      // A long paper line whose numbers end inside its first 1023
      // characters is read; what follows them does not matter.
      {"A4", Spread("A4:x\t4760\t6814 ", 3000, 'n', "\n"), 4760, 6814},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Read(c.paper, c.text), 0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(options.pixelsPerRow, c.width);
    EXPECT_EQ(options.rowsPerPage, c.height);
  }
}

TEST_F(PaperInfo, Failures) {
  struct Case {
    std::string text;
    int status;
    const char* message;
  };
  constexpr const char* kNotFound = "Error: A4: paper info not found in paperinf !!\n";
  constexpr const char* kFormat = "Error: A4 :invalid format found in paperinf !!\n";
  constexpr const char* kRange = "Error: A4 :out of setting range !!\n";
  const std::string comment = Spread("#", 1022, '-');  // fills the 1023-character buffer
  const Case cases[] = {
      {"", 7, kNotFound},
      {"A4x:x\t1\t2\nA4 :x\t1\t2\n a4:x\t1\t2\n", 7, kNotFound},
      {"A4:x 4760 6814\n", 6, kFormat},
      {"A4:x\t4760 6814\n", 6, kFormat},
      // The first line of the paper decides, even when a good one follows.
      {"A4:x\t4760\nA4:x\t4760\t6814\n", 6, kFormat},
      // Numbers outside 0..32767 are refused, never wrapped to 16 bits.
      {"A4:x\t65636\t6814\n", 12, kRange},  // would wrap to 100
      {"A4:x\t32768\t6814\n", 12, kRange},
      {"A4:x\t4760\t32768\n", 12, kRange},
      {"A4:x\t40000\t70000\n", 12, kRange},
      {"A4:x\t-1\t6814\n", 12, kRange},
      {"A4:x\t4760\t-6814\n", 12, kRange},
      {"A4:x\t4294967396\t6814\n", 12, kRange},  // 2^32 + 100
      {Spread("A4:x\t", 1000, '9', "\t1\n"), 12, kRange},
      // A line is read whole: the tail of a long comment is no paper line.
      {comment + "A4:x\t1\t2\n", 7, kNotFound},
      {Spread("#", 5000, '-', "A4:x\t1\t2\n"), 7, kNotFound},
      {std::string("# c\0A4:x\t1\t2\n", 14), 7, kNotFound},  // a zero byte ends no line
      // A paper line whose tabs or height lie past its first 1023
      // characters cannot be read.
      {Spread("A4:", 1100, 'd', "\t1\t2\n"), 6, kFormat},
      {Spread("A4:x\t1\t", 1100, '0', "2\n"), 6, kFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Read("A4", c.text), c.status);
    EXPECT_EQ(messages, c.message);
  }
}

// The line after a long one is read from its start.
TEST_F(PaperInfo, LineAfterALongLine) {
  for (size_t length : {1022u, 1023u, 1024u, 5000u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Read("A4", Spread("#", length - 1, '-', "\nA4:x\t3\t4\n")), 0);
    EXPECT_EQ(options.pixelsPerRow, 3);
    EXPECT_EQ(options.rowsPerPage, 4);
  }
}

// A path that cannot be opened, names a directory, or cannot be read.
TEST_F(PaperInfo, UnreadableFiles) {
  for (const std::string& path :
       {::testing::TempDir() + "kx_no_such_dir/paperinf", ::testing::TempDir(), std::string("/")}) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadPaperInfo(path.c_str(), &options, info()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + path + " :cannot open file !!\n");
  }
  // A stream that fails on reading (open for writing only).
  FILE* stream = std::fopen("/dev/null", "w");
  ASSERT_NE(stream, nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadPaperInfoStream(stream, "paper.txt", &options, info()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: paper.txt :cannot open file !!\n");
  std::fclose(stream);
}

}  // namespace
