/*
 * Runs the header reader over a table of byte strings and checks its result code. For accepted
 * headers it also reads one more byte, which shows that nothing past the single blank after the
 * fourth token was consumed. The labels become test names, so they must stay distinct once their
 * punctuation is replaced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "job/ppm_header.h"

namespace {

struct HeaderCase {
  const char* label;
  std::string bytes;
  int expected;
  // Compared only when `expected` is 0; the other cases leave it at 0.
  int nextByte;  // the byte read after the header, or EOF
};

class ReadPpmHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ReadPpmHeaderTest, ReadsStrictlyTokenisedHeaders) {
  const HeaderCase& c = GetParam();
  std::string data = c.bytes;
  FILE* f = fmemopen(data.data(), data.size(), "rb");
  if (data.empty()) f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadPpmHeader(f), c.expected) << c.label;
  if (c.expected == 0) {
    EXPECT_EQ(std::fgetc(f), c.nextByte) << c.label;
  }
  std::fclose(f);
}

// Tokens on either side of the reader's limit: 70 bytes just fill its token buffer and pass, while
// the 71st byte is refused.
const std::string k70(70, '7');
const std::string k71(71, '7');

INSTANTIATE_TEST_SUITE_P(
    Headers, ReadPpmHeaderTest,
    testing::Values(
        HeaderCase{"plain", "P6 4760 6814 255\nX", 0, 'X'},
        HeaderCase{"comment line", "P6\n# made by a test\n4760 6814\n255\nX", 0, 'X'},
        HeaderCase{"comment ended by CR", "P6\n#c\r4 4\n255\tX", 0, 'X'},
        HeaderCase{"raster starts with whitespace", "P6 1 1 255\n\n", 0, '\n'},
        HeaderCase{"hash inside a token", "P6 1#2 1 255 X", 0, 'X'},
        HeaderCase{"numbers not validated", "P6 wide -3 0 X", 0, 'X'},
        HeaderCase{"70-byte token", "P6 " + k70 + " 1 255 X", 0, 'X'},
        HeaderCase{"empty input", "", 1, 0},
        HeaderCase{"71-byte token", "P6 " + k71 + " 1 255 X", -1, 0},
        HeaderCase{"two blanks", "P6 4760  6814 255\nX", -1, 0},
        HeaderCase{"CRLF after magic", "P6\r\n4760 6814 255\nX", -1, 0},
        HeaderCase{"CRLF after comment", "P6\n#c\r\n4 4 255 X", -1, 0},
        HeaderCase{"leading whitespace", " P6 1 1 255 X", -1, 0},
        HeaderCase{"wrong magic", "P3 1 1 255 X", -1, 0},
        HeaderCase{"magic with suffix", "P66 1 1 255 X", -1, 0},
        HeaderCase{"ends inside", "P6 1 1", -1, 0},
        HeaderCase{"ends after last token", "P6 1 1 255", -1, 0},
        HeaderCase{"ends in comment", "#only a comment", -1, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        // gtest accepts only letters, digits and underscores in these names, so "70-byte token"
        // becomes 70_byte_token.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
