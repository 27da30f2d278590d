#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/files_test_support.h"

namespace {

class RcReader : public RcInfoTest {
 protected:
  // Reads `text` as an rc file; returns the status and keeps standard error.
  int Read(const std::string& text) {
    const std::string path = WriteFile("kestrin.rc", text);
    ::testing::internal::CaptureStderr();
    const int status = ReadRcFile(path.c_str(), info());
    messages = ::testing::internal::GetCapturedStderr();
    return status;
  }
  int16_t Number(OptionId id) { return GetNumericalParam(id, info()); }

  std::string messages;
};

constexpr const char* kNameError = "Error: invalid printer name at rc-file !!\n";

TEST_F(RcReader, EmptyFileKeepsEveryDefault) {
  EXPECT_EQ(Read(""), 0);
  EXPECT_EQ(messages, "");
  EXPECT_STREQ(info()->printerModel, "");
  EXPECT_STREQ(info()->printerName, "");
  EXPECT_STREQ(Keyword("Media"), "Plain");
  EXPECT_STREQ(Keyword("PaperType"), "Letter");
  EXPECT_EQ(Number(OPT_COPIES), 1);
}

TEST_F(RcReader, SectionAndOptions) {
  EXPECT_EQ(Read("# settings\n"
                 "\n"
                 "[KESTRIN-J530]\n"
                 "Media=KestrinGlossy\n"
                 "  # indented comment\n"
                 "RResolution=1200x1200dpi\n"
                 "ColorOrMono=Color\n"
                 "PaperType=KxA4_B\n"
                 "Copies=3\n"
                 "Brightness=-12\n"
                 "Collate=ON\n"
                 "Language=canada"),  // last line without a newline
            0);
  EXPECT_EQ(messages, "");
  EXPECT_STREQ(info()->printerName, "KESTRIN-J530");
  EXPECT_STREQ(info()->printerModel, "kestrin-j530");
  EXPECT_STREQ(Keyword("Media"), "KestrinGlossy");
  EXPECT_EQ(GetPjpInnerValue(OPT_MEDIA, info()), 5);
  EXPECT_EQ(GetPjpInnerValue(OPT_RESOLUTION, info()), 3);
  EXPECT_STREQ(Keyword("ColorOrMono"), "Color");
  EXPECT_STREQ(Keyword("PaperType"), "KxA4_B");
  EXPECT_EQ(Number(OPT_COPIES), 3);
  EXPECT_EQ(Number(OPT_BRIGHTNESS), -12);
  EXPECT_EQ(GetPjpInnerValue(OPT_COLLATE, info()), 1);
  EXPECT_STREQ(Keyword("Language"), "canada");
}

TEST_F(RcReader, BlanksAreRemovedEverywhere) {
  EXPECT_EQ(Read("  [ KESTRIN-P300 ]  \n"
                 "Copies \t= 1 2\n"
                 "Color Match = Vi vid\n"),
            0);
  EXPECT_STREQ(info()->printerName, "KESTRIN-P300");
  EXPECT_EQ(Number(OPT_COPIES), 12);
  EXPECT_STREQ(Keyword("ColorMatch"), "Vivid");
}

TEST_F(RcReader, IgnoredLines) {
  EXPECT_EQ(Read("[x]\n"
                 "Media\n"                    // no "="
                 "media=Inkjet\n"             // keys are case-sensitive
                 "Paper=A4\n"                 // no such key
                 "ColorOrMono=color\n"        // keywords are case-sensitive
                 "HalfTone=Dither=1\n"        // the value is everything after the first "="
                 "=Plain\n"),
            0);
  EXPECT_EQ(messages, "");
  EXPECT_STREQ(Keyword("Media"), "Plain");
  EXPECT_STREQ(Keyword("ColorOrMono"), "Mono");
  EXPECT_STREQ(Keyword("HalfTone"), "Diffusion");
}

TEST_F(RcReader, LastValidLineWins) {
  EXPECT_EQ(Read("[x]\nMedia=Inkjet\nMedia=Glossy\nMedia=Shiny\nCopies=2\nCopies=5\n"), 0);
  EXPECT_STREQ(Keyword("Media"), "Glossy");  // the invalid keyword changes nothing
  EXPECT_EQ(Number(OPT_COPIES), 5);
}

TEST_F(RcReader, WindowsLineEnds) {
  // The carriage return stays in every value: no keyword matches, while
  // numbers stop converting at it.
  EXPECT_EQ(Read("[KESTRIN-J530]\r\nMedia=Inkjet\r\nColorOrMono=Color\r\nCopies=4\r\n"
                 "Contrast=-3\r\n"),
            0);
  EXPECT_STREQ(Keyword("Media"), "Plain");
  EXPECT_STREQ(Keyword("ColorOrMono"), "Mono");
  EXPECT_EQ(Number(OPT_COPIES), 4);
  EXPECT_EQ(Number(OPT_CONTRAST), -3);
  EXPECT_STREQ(info()->printerModel, "kestrin-j530");
}

TEST_F(RcReader, NumericValues) {
  struct Case {
    const char* line;
    int16_t value;
  };
  const Case cases[] = {
      {"Brightness=-40", -40}, {"Brightness=abc", 0}, {"Brightness=", 0},
      {"Brightness=40000", -25536}, {"Brightness=65537", 1}, {"Brightness=+7x", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetRcInfo(info());
    EXPECT_EQ(Read(std::string("[x]\n") + c.line + "\n"), 0);
    EXPECT_EQ(Number(OPT_BRIGHTNESS), c.value);
  }
}

TEST_F(RcReader, MalformedFiles) {
  struct Case {
    const char* text;
    const char* printerName;  // after reading
  };
  const std::string name31(31, 'N');
  const std::string name32(32, 'N');
  const Case cases[] = {
      {"Media=Inkjet\n[x]\n", ""},         // an option before the section
      {"[\nMedia=Inkjet\n", ""},           // a header without a name
      {"[]\nMedia=Inkjet\n", ""},          // brackets around nothing
      {"[] x\n", ""},
      {"[x]\n[y]\n", "x"},                 // a second section
      {"[x]\n[x]\n", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetRcInfo(info());
    EXPECT_EQ(Read(c.text), 5);
    EXPECT_EQ(messages, kNameError);
    EXPECT_STREQ(info()->printerName, c.printerName);
    EXPECT_STREQ(Keyword("Media"), "Plain");
  }

  ResetRcInfo(info());
  EXPECT_EQ(Read("[" + name32 + "]\n"), 5);
  EXPECT_EQ(messages, kNameError);
  ResetRcInfo(info());
  EXPECT_EQ(Read("[" + name31 + "]\n"), 0);
  EXPECT_EQ(info()->printerName, name31);
}

TEST_F(RcReader, SecondSectionStopsReadingAndKeepsEarlierOptions) {
  EXPECT_EQ(Read("[KESTRIN-M20]\nMedia=Inkjet\n[KESTRIN-M40]\nCopies=7\n"), 5);
  EXPECT_EQ(messages, kNameError);
  EXPECT_STREQ(Keyword("Media"), "Inkjet");
  EXPECT_EQ(Number(OPT_COPIES), 1);
  // The model is still looked up.
  EXPECT_STREQ(info()->printerName, "KESTRIN-M20");
  EXPECT_STREQ(info()->printerModel, "kestrin-m20");
}

TEST_F(RcReader, HeaderNameEndsAtTheFirstBracket) {
  EXPECT_EQ(Read("[KESTRIN-E200]trailing]text\n"), 0);
  EXPECT_STREQ(info()->printerName, "KESTRIN-E200");
  ResetRcInfo(info());
  EXPECT_EQ(Read("[KESTRIN-E200\n"), 0);  // no "]": the rest of the line
  EXPECT_STREQ(info()->printerName, "KESTRIN-E200");
}

TEST_F(RcReader, ModelFoundInsideTheSectionName) {
  struct Case {
    const char* header;
    const char* model;
  };
  const Case cases[] = {
      {"[KESTRIN-J530]", "kestrin-j530"},
      {"[kestrin-j530]", "kestrin-j530"},
      {"[Office2KESTRIN-J530-Floor3]", "kestrin-j530"},
      {"[my_kestrin-p100]", "kestrin-p100"},
      {"[KESTRIN-J530W]", "kestrin-j530w"},    // longer name first in the list
      {"[kestrin-p10]", "kestrin-p10"},
      {"[KESTRIN-W880PRO-2]", "kestrin-w880pro"},
      {"[Kestrin-J530]", ""},                  // neither form: not an error
      {"[KESTRIN-J999]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ResetRcInfo(info());
    EXPECT_EQ(Read(std::string(c.header) + "\n"), 0);
    EXPECT_STREQ(info()->printerModel, c.model);
  }
}

// Every line is read whole: a comment is a comment to its end, and no part
// of a long line is ever read as a line of its own.
TEST_F(RcReader, LongLinesAreReadWhole) {
  struct Case {
    const char* label;
    std::string text;
    int status;
    int16_t copies;
    const char* media;
    const char* printerName;
  };
  const std::string fill = "#" + std::string(1022, 'c');  // fills the 1023-character buffer
  const Case cases[] = {
      {"comment tail is no option", "[x]\n" + fill + "Copies=4\n", 0, 1, "Plain", "x"},
      {"comment tail is no option before the section", fill + "Copies=4\n[x]\n", 0, 1, "Plain",
       "x"},
      {"comment tail is no second section", "[x]\n#" + std::string(5000, 'c') + "[y]\n", 0, 1,
       "Plain", "x"},
      {"indented long comment", "[x]\n   \t#" + std::string(2000, ' ') + "Copies=4\n", 0, 1,
       "Plain", "x"},
      {"a zero byte ends no line", std::string("[x]\n#c\0Copies=4\nMedia=Inkjet\n", 30), 0, 1,
       "Inkjet", "x"},
      {"line of exactly 1023 characters", "[x]\n" + fill + "\nCopies=4\n", 0, 4, "Plain", "x"},
      {"line of 1024 characters", "[x]\n" + fill + "c\nCopies=4\n", 0, 4, "Plain", "x"},
      // Blanks are left out as the line is read, so they do not count.
      {"blanks inside a long option line", "[x]\nCopies=" + std::string(3000, ' ') + "4\n", 0, 4,
       "Plain", "x"},
      // An option whose value runs past 1023 characters is not read, and
      // the line after it is read from its start.
      {"over-long option line", "[x]\nMedia=Inkjet\nMedia=" + std::string(1100, 'x') +
                                    "Glossy\nCopies=2\n",
       0, 2, "Inkjet", "x"},
      {"over-long number", "[x]\nCopies=" + std::string(1100, '0') + "5\n", 0, 1, "Plain", "x"},
      // A header is settled by its first characters: the name ends within 32.
      {"long text after the header", "[KESTRIN-J530]" + std::string(2000, 'z') + "\nCopies=3\n",
       0, 3, "Plain", "KESTRIN-J530"},
      {"long header name", "[" + std::string(2000, 'N') + "]\nCopies=3\n", 5, 1, "Plain", ""},
      {"long option before the section", "Copies=" + std::string(2000, '1') + "\n[x]\n", 5, 1,
       "Plain", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRcInfo(info());
    EXPECT_EQ(Read(c.text), c.status);
    EXPECT_EQ(messages, c.status == 0 ? "" : kNameError);
    EXPECT_EQ(Number(OPT_COPIES), c.copies);
    EXPECT_STREQ(Keyword("Media"), c.media);
    EXPECT_STREQ(info()->printerName, c.printerName);
  }
}

// Each record holds its own values: reading another file into a second
// record, or putting that one back to its defaults, leaves the first as it
// was read.
TEST_F(RcReader, RecordsHoldTheirOwnValues) {
  RcInfo other{};
  InitRcInfo(&other, nullptr);
  ASSERT_EQ(Read("[KESTRIN-J530]\nMedia=Inkjet\nCopies=3\nColorOrMono=Color\n"), 0);
  const std::string path = WriteFile("other.rc", "[KESTRIN-P300]\nMedia=Glossy\nCopies=7\n");
  ASSERT_EQ(ReadRcFile(path.c_str(), &other), 0);

  EXPECT_STREQ(info()->printerModel, "kestrin-j530");
  EXPECT_STREQ(Keyword("Media"), "Inkjet");
  EXPECT_STREQ(Keyword("ColorOrMono"), "Color");
  EXPECT_EQ(Number(OPT_COPIES), 3);
  EXPECT_STREQ(other.printerModel, "kestrin-p300");
  EXPECT_STREQ(LookupOptionKeyword("Media", &other), "Glossy");
  EXPECT_STREQ(LookupOptionKeyword("ColorOrMono", &other), "Mono");
  EXPECT_EQ(GetNumericalParam(OPT_COPIES, &other), 7);

  ResetRcInfo(&other);
  EXPECT_STREQ(LookupOptionKeyword("Media", &other), "Plain");
  EXPECT_STREQ(info()->printerName, "KESTRIN-J530");
  EXPECT_STREQ(Keyword("Media"), "Inkjet");
  EXPECT_EQ(Number(OPT_COPIES), 3);
}

// SetRcModel takes a section name as the header "[name]" gives it: the same
// status and message, the same name and model.
TEST_F(RcReader, SetRcModelAcceptsWhatTheHeaderAccepts) {
  const std::string names[] = {
      "KESTRIN-J530", "kestrin-p100", "Office2KESTRIN-J530-Floor3", "KESTRIN-J530W",
      "Kestrin-J530", "KESTRIN-E200]trailing", "", "]x", std::string(31, 'N'),
      std::string(32, 'N'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ResetRcInfo(info());
    const int status = Read("[" + name + "]\n");
    const std::string readMessages = messages;
    const std::string printerName = info()->printerName;
    const std::string printerModel = info()->printerModel;

    ResetRcInfo(info());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SetRcModel(info(), name.c_str()), status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), readMessages);
    EXPECT_EQ(info()->printerName, printerName);
    EXPECT_EQ(info()->printerModel, printerModel);
  }

  // A refused name, or none, leaves the record as it was.
  ResetRcInfo(info());
  ASSERT_EQ(SetRcModel(info(), "KESTRIN-M20"), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetRcModel(info(), std::string(40, 'N').c_str()), ERR_PRINTER_NAME);
  EXPECT_EQ(SetRcModel(info(), nullptr), ERR_PRINTER_NAME);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kNameError) + kNameError);
  EXPECT_STREQ(info()->printerName, "KESTRIN-M20");
  EXPECT_STREQ(info()->printerModel, "kestrin-m20");
}

// A path that cannot be opened, names a directory, or cannot be read.
TEST_F(RcReader, UnreadableFiles) {
  for (const std::string& path :
       {::testing::TempDir() + "kx_no_such_dir/none.rc", ::testing::TempDir(), std::string("/")}) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadRcFile(path.c_str(), info()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + path + " :cannot open file !!\n");
    EXPECT_STREQ(Keyword("Media"), "Plain");
  }
  // A stream that fails on reading (open for writing only).
  FILE* stream = std::fopen("/dev/null", "w");
  ASSERT_NE(stream, nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRcStream(stream, "settings.rc", info()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: settings.rc :cannot open file !!\n");
  std::fclose(stream);
}

TEST(ReadConfigLine, CutsTheFirstNewlineAndStopsAtEnd) {
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fputs("ab\ncd", stream);
  std::rewind(stream);
  char buffer[8];
  ASSERT_NE(ReadConfigLine(buffer, sizeof buffer, stream), nullptr);
  EXPECT_STREQ(buffer, "ab");
  ASSERT_NE(ReadConfigLine(buffer, sizeof buffer, stream), nullptr);
  EXPECT_STREQ(buffer, "cd");
  EXPECT_EQ(ReadConfigLine(buffer, sizeof buffer, stream), nullptr);
  EXPECT_EQ(ReadConfigLine(buffer, 1, stream), nullptr);
  std::fclose(stream);
}

// A line longer than the buffer keeps its first characters and the rest of
// it is dropped; blanks stay (only the rc reader leaves them out).
TEST(ReadConfigLine, LongLinesAreReadWhole) {
  struct Line {
    const char* text;
    bool cut;
  };
  const Line expected[] = {{"abcdefg", false}, {"ab d ef", true}, {"", false}, {"xy", false}};
  char input[] = "abcdefg\nab d efghij\n\nxy";  // the first line exactly fits
  FILE* stream = fmemopen(input, sizeof input - 1, "r");
  ASSERT_NE(stream, nullptr);
  char buffer[8];
  for (const Line& line : expected) {
    bool cut = !line.cut;
    ASSERT_NE(ReadConfigLine(buffer, sizeof buffer, stream, &cut), nullptr) << line.text;
    EXPECT_STREQ(buffer, line.text);
    EXPECT_EQ(cut, line.cut) << line.text;
  }
  EXPECT_EQ(ReadConfigLine(buffer, sizeof buffer, stream), nullptr);
  std::fclose(stream);
}

TEST(RemoveBlanks, SpacesAndTabsOnly) {
  char text[] = " a\tb  c\r\n ";
  RemoveBlanks(text);
  EXPECT_STREQ(text, "abc\r\n");
}

TEST(ParseOptionLine, KeyValueAndResults) {
  char value[16];
  EXPECT_EQ(ParseOptionLine("Copies=12", value, sizeof value), OPT_COPIES);
  EXPECT_STREQ(value, "12");
  EXPECT_EQ(ParseOptionLine("Language=", value, sizeof value), OPT_LANGUAGE);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(ParseOptionLine("Media=a=b", value, sizeof value), OPT_MEDIA);
  EXPECT_STREQ(value, "a=b");
  EXPECT_EQ(ParseOptionLine("Medi=Plain", value, sizeof value), -1);
  EXPECT_EQ(ParseOptionLine("MediaX=Plain", value, sizeof value), -1);
  EXPECT_EQ(ParseOptionLine("Media", value, sizeof value), -2);
  // A value longer than the buffer is cut, never written past it.
  char small[4];
  EXPECT_EQ(ParseOptionLine("PaperType=Executive", small, sizeof small), OPT_PAPER_TYPE);
  EXPECT_STREQ(small, "Exe");
}

}  // namespace
