/*
 * Checks the exact text and return values of the error reporting by capturing standard error
 * around each call. A parameterized test runs ReportError over a table of codes and names, and
 * separate tests cover the output failure status and the line sink. The sink is global state in
 * the code under test, so the test that sets it also clears it.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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
  const int result = ReportError(c.code, c.name);
  // The whole captured text is compared, so a missing newline or a second line fails as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  EXPECT_EQ(result, c.code);
}

// Codes 0, 13 and -1 lie at or beyond the edges of the message range: they write nothing but still
// come back unchanged. Codes 1, 2, 11 and 12 have both forms and appear with and without a name.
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
  EXPECT_EQ(ReportOutputFailure(ENOSPC), EXIT_OUTPUT_FAILED);
  // The literal 13 pins the number that a caller sees as the exit status, which the constant alone
  // would not.
  EXPECT_EQ(ReportOutputFailure(EPIPE), 13);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Writing to the printer failed: No space left on device\n"
            "ERROR: Writing to the printer failed: Broken pipe\n");
}

std::string sunk;
// The sink type is a plain function pointer and carries no context, so the lines gather in a
// global. The bar after each line shows where one call ended.
void Sink(const char* line) { sunk += std::string(line) + "|"; }

// A sink takes every line whole, without its newline, and standard error
// stays silent; clearing the sink brings standard error back.
TEST(ErrorLineSinkTest, TakesTheLinesInsteadOfStandardError) {
  sunk.clear();
  SetErrorLineSink(Sink);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReportError(12, "A4"), 12);
  EXPECT_EQ(ReportError(10, nullptr), 10);
  EXPECT_EQ(ReportError(0, "x"), 0);
  // Without this, later tests in the same process would find their error lines in `sunk` and not
  // on standard error.
  SetErrorLineSink(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string expected =
      "Error: A4 :out of setting range !!|Error: error occurred at print phase !!|";
  EXPECT_EQ(sunk, expected);
  testing::internal::CaptureStderr();
  ReportError(1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: cannot open file !!\n");
  // An unchanged `sunk` shows that the last error went to standard error alone.
  EXPECT_EQ(sunk, expected);
}

}  // namespace
