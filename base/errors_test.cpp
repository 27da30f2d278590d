/*
 * Pins the exact text, codes and return values of reported messages over both routes they can
 * take. The parameterised cases and the output failure test pass a null sink and compare captured
 * standard error. The sink test passes Collect, which gathers the messages into a Sunk, and checks
 * that standard error stayed empty. Each capture has to be read before the next one starts,
 * because gtest holds one standard error capture at a time.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

struct ErrorCase {
  int code;
  const char* name;
  const char* expected;  // exact standard error text
};

class ReportErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReportErrorTest, WritesTheMessageOfItsCodeAndReturnsTheCode) {
  const ErrorCase& c = GetParam();
  testing::internal::CaptureStderr();
  const int result = ReportError(nullptr, c.code, c.name);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  EXPECT_EQ(result, c.code);
}

// Codes 0, 13 and -1 lie outside the reportable range 1 to 12, so they expect no output. Codes 1,
// 2, 11 and 12 have both forms and appear once with a name and once without.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReportErrorTest,
    testing::Values(
        ErrorCase{0, nullptr, ""}, ErrorCase{0, "x", ""}, ErrorCase{13, "x", ""},
        ErrorCase{-1, nullptr, ""},
        ErrorCase{1, "in.ppm", "Error: in.ppm :cannot open file !!\n"},
        ErrorCase{1, nullptr, "Error: cannot open file !!\n"},
        ErrorCase{2, "extra", "Error: extra :invalid option !!\n"},
        ErrorCase{2, nullptr, "Error: invalid option !!\n"},
        ErrorCase{3, nullptr, "Error: exception handling !!\n"},
        ErrorCase{4, nullptr, "Error: section not found !!\n"},
        ErrorCase{5, nullptr, "Error: invalid printer name at rc-file !!\n"},
        ErrorCase{6, "A4", "Error: A4 :invalid format found in paperinf !!\n"},
        ErrorCase{7, "A4", "Error: A4: paper info not found in paperinf !!\n"},
        ErrorCase{8, "KX-1", "Error: KX-1: this model is not supported !!\n"},
        ErrorCase{9, nullptr, "Error: memory allocation failed !!\n"},
        ErrorCase{10, nullptr, "Error: error occurred at print phase !!\n"},
        ErrorCase{11, "Glossy", "Error: Glossy :prohibited item is selected !!\n"},
        ErrorCase{11, nullptr, "Error: prohibited item is selected !!\n"},
        ErrorCase{12, "A4", "Error: A4 :out of setting range !!\n"},
        ErrorCase{12, nullptr, "Error: out of setting range !!\n"}));

TEST(ReportOutputFailureTest, NamesTheCauseAndReturnsItsOwnStatus) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReportOutputFailure(nullptr, ENOSPC), EXIT_OUTPUT_FAILED);
  // The literal 13 pins the number itself; comparing with the constant alone would let it change
  // unnoticed.
  EXPECT_EQ(ReportOutputFailure(nullptr, EPIPE), 13);
  // The causes are in the words of strerror, so they depend on the C library and the locale.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Writing to the printer failed: No space left on device\n"
            "ERROR: Writing to the printer failed: Broken pipe\n");
}

struct Sunk {
  std::string lines;
  std::vector<FilterMessage> messages;  // with line and text pointing into `texts`
  std::vector<std::string> texts;
};

void Collect(void* context, const FilterMessage& m) {
  auto* sunk = static_cast<Sunk*>(context);
  // The bar marks where each line ends, so a newline left on a line would show in the comparison.
  sunk->lines += std::string(m.line) + "|";
  // Copied now, since the characters behind the text last only for the call.
  sunk->texts.emplace_back(m.text);
  sunk->messages.push_back(m);
}

// A sink takes every message whole, with its level and code and its text
// without the line's decoration, and standard error stays silent; a null
// sink writes to standard error.
TEST(MessageSinkTest, TakesTheMessagesInsteadOfStandardError) {
  Sunk sunk;
  const MessageSink sink{Collect, &sunk};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReportError(&sink, 12, "A4"), 12);
  EXPECT_EQ(ReportError(&sink, 10, nullptr), 10);
  // Code 0 must not reach the sink: the six calls here give five messages.
  EXPECT_EQ(ReportError(&sink, 0, "x"), 0);
  ReportJobMessage(&sink, MSG_READ_PIXELS_FAILED);
  ReportJobMessage(&sink, MSG_PRINTER_READY);
  EXPECT_EQ(ReportOutputFailure(&sink, EPIPE), EXIT_OUTPUT_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(sunk.lines,
            "Error: A4 :out of setting range !!|Error: error occurred at print phase !!|"
            "ERROR:   Reading pixels failed|INFO: The printer is ready to print.|"
            "ERROR: Writing to the printer failed: Broken pipe|");
  const std::vector<std::string> texts{"A4 :out of setting range", "error occurred at print phase",
                                       "Reading pixels failed", "The printer is ready to print.",
                                       "Writing to the printer failed: Broken pipe"};
  EXPECT_EQ(sunk.texts, texts);
  // A fatal check, as the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(sunk.messages.size(), 5u);
  EXPECT_EQ(sunk.messages[0].level, MessageLevel::kError);
  EXPECT_EQ(sunk.messages[0].code, 12);
  // The mark for no job message is -1 because 0 is MSG_START_JOB_FAILED.
  EXPECT_EQ(sunk.messages[0].jobMessage, -1);
  EXPECT_EQ(sunk.messages[2].jobMessage, MSG_READ_PIXELS_FAILED);
  EXPECT_EQ(sunk.messages[3].level, MessageLevel::kInfo);
  EXPECT_EQ(sunk.messages[3].code, 0);
  EXPECT_EQ(sunk.messages[4].code, EXIT_OUTPUT_FAILED);
  // Going back to a null sink shows that the earlier one is not remembered, and that a job line
  // ends in a single newline although its table entry has one too.
  testing::internal::CaptureStderr();
  ReportError(nullptr, 1, nullptr);
  ReportJobMessage(nullptr, MSG_NO_PAGES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot open file !!\nERROR: No pages found!\n");
}

}  // namespace
