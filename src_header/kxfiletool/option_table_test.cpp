/*
 * Pins the option table to literal copies of its defaults, keywords and inner values, so a changed
 * or reordered entry shows up as a failing row. The tests then drive the setters and the decimal
 * parser that the rc reader relies on, and read the results back through the getters and
 * Keyword(). Apart from the plain ParseDecimal16 test, they work on the fixture's record, reached
 * through info().
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/errors.h"
#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/files_test_support.h"

namespace {

using OptionTable = RcInfoTest;

TEST_F(OptionTable, DefaultsAndKinds) {
  struct Case {
    OptionId id;
    const char* key;
    const char* keyword;  // null for a numeric option
    // Compared only in rows whose keyword is null; the 0 in the other rows is filler.
    int16_t numValue;
  };
  const Case cases[] = {
      {OPT_MEDIA, "Media", "Plain", 0},
      {OPT_RESOLUTION, "RResolution", "600x600dpi", 0},
      {OPT_BIDIR_PRINT, "BiDirPrint", "ON", 0},
      {OPT_REVERSE_PRINTING, "ReversePrinting", "OFF", 0},
      {OPT_MIRROR_PRINT, "MirrorPrint", "False", 0},
      {OPT_PAPER_TYPE, "PaperType", "Letter", 0},
      {OPT_PAPER_THICK, "PaperThick", "Regular", 0},
      {OPT_COPIES, "Copies", nullptr, 1},
      {OPT_COLOR_OR_MONO, "ColorOrMono", "Mono", 0},
      {OPT_COLLATE, "Collate", "OFF", 0},
      {OPT_DOCUMENT, "Document", "Photo", 0},
      {OPT_COLOR_MATCH, "ColorMatch", "Natural", 0},
      {OPT_JPEG_PRINTING, "JpegPrinting", "Recommended", 0},
      {OPT_HALFTONE, "HalfTone", "Diffusion", 0},
      {OPT_COLOR_ENHANCE, "ColorEnhance", "OFF", 0},
      {OPT_SLOW_DRYING, "SlowDrying", "OFF", 0},
      {OPT_BRIGHTNESS, "Brightness", nullptr, 0},
      {OPT_CONTRAST, "Contrast", nullptr, 0},
      {OPT_RED_KEY, "RedKey", nullptr, 0},
      {OPT_GREEN_KEY, "GreenKey", nullptr, 0},
      {OPT_BLUE_KEY, "BlueKey", nullptr, 0},
      {OPT_LANGUAGE, "Language", "us", 0},
  };
  // An option added without a row here fails at once instead of going unchecked.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(kOptionCount));
  ASSERT_EQ(info()->paramCount, kOptionCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const OptionParam& param = info()->params[c.id];
    EXPECT_STREQ(param.key, c.key);
    if (c.keyword == nullptr) {
      // A count of 0 is what marks an option as numeric: the rc reader picks SetNumericalParam or
      // SetEnumParam by it.
      EXPECT_EQ(param.count, 0);
      EXPECT_EQ(param.nIndex, -1);
      EXPECT_EQ(GetNumericalParam(c.id, info()), c.numValue);
      EXPECT_EQ(Keyword(c.key), nullptr);  // numeric options have no keyword
    } else {
      EXPECT_GT(param.count, 0);
      EXPECT_STREQ(Keyword(c.key), c.keyword);
    }
  }
}

// A paper's position is its inner value, so the order matters as much as the names: Letter has to
// stay at 2, for instance. Swapping two keywords would still let both be found by name, yet select
// the wrong paper.
TEST_F(OptionTable, PaperKeywordsInTableOrder) {
  const char* expected[] = {
      "A4",         "KxA4_B",     "Letter",       "KxLetter_B", "Legal",
      "Executive",  "B5",         "A5",           "A6",         "KxA6_B",
      "PostC4x6",   "KxPostC4x6_B", "IndexC5x8",  "KxIndexC5x8_B", "PhotoL",
      "KxPhotoL_B", "Photo2L",    "KxPhoto2L_B",  "Postcard",   "KxHagaki_B",
      "DoublePostcardRotated", "EnvC5", "EnvDL",  "Env10",      "EnvMonarch",
      "EnvYou4"};
  const OptionParam& paper = info()->params[OPT_PAPER_TYPE];
  // Has to stop the test on a mismatch, since the loop below is bounded by paper.count and would
  // read past the end of expected if the table were longer.
  ASSERT_EQ(paper.count, static_cast<int16_t>(std::size(expected)));
  for (int i = 0; i < paper.count; ++i) EXPECT_STREQ(paper.keywords[i], expected[i]) << i;
}

TEST_F(OptionTable, InnerValuesReadByLaterSteps) {
  struct Case {
    OptionId id;
    const char* keyword;
    int16_t inner;
  };
  const Case cases[] = {
      {OPT_MEDIA, "Plain", 0},           {OPT_MEDIA, "Inkjet", 1},
      {OPT_MEDIA, "KestrinGlossyR", 8},  {OPT_MEDIA, "KestrinGlossy", 5},
      {OPT_MEDIA, "Glossy", 2},          {OPT_MEDIA, "Transparencies", 3},
      {OPT_RESOLUTION, "150x150dpi", 0}, {OPT_RESOLUTION, "300x300dpi", 1},
      {OPT_RESOLUTION, "600x600dpi", 2}, {OPT_RESOLUTION, "1200x1200dpi", 3},
      {OPT_RESOLUTION, "1200x2400dpi", 4}, {OPT_RESOLUTION, "1200x6000dpi", 5},
      {OPT_COLLATE, "OFF", 0},           {OPT_COLLATE, "ON", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Each row replaces the choice of the row before it, so no reset is needed; a refused keyword
    // would leave the previous row's value to be compared.
    ASSERT_EQ(SetEnumParam(c.id, c.keyword, info()), 0);
    EXPECT_EQ(GetPjpInnerValue(c.id, info()), c.inner);
  }
}

TEST_F(OptionTable, EnumKeywordsMatchExactly) {
  // Case differs, trailing carriage return, prefix of a keyword: no match,
  // and the option keeps what it had.
  for (const char* bad : {"color", "Color\r", "Colo", "Colorful", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SetEnumParam(OPT_COLOR_OR_MONO, bad, info()), -1);
    EXPECT_STREQ(Keyword("ColorOrMono"), "Mono");
  }
  EXPECT_EQ(SetEnumParam(OPT_COLOR_OR_MONO, "Color", info()), 0);
  // Color is in force by now, so a match that ignored case would switch the option back to Mono
  // and show in the next check.
  EXPECT_EQ(SetEnumParam(OPT_COLOR_OR_MONO, "MONO", info()), -1);
  EXPECT_STREQ(Keyword("ColorOrMono"), "Color");
  // The nearest indexes outside the table on either side; both are refused before any keyword
  // matters.
  EXPECT_EQ(SetEnumParam(-1, "Color", info()), -1);
  EXPECT_EQ(SetEnumParam(kOptionCount, "Color", info()), -1);
}

// Conversion takes one optional sign, stops at the first other character and keeps the low sixteen
// bits: 70000 - 65536 = 4464, and -32769 + 65536 = 32767. Twenty nines are 10^20 - 1, and 10^20 is
// a multiple of 65536, which leaves -1.
TEST(ParseDecimal16, SignDigitsAndSixteenBits) {
  struct Case {
    const char* text;
    int16_t value;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 0},        {"-", 0},        {"+", 0},
      {"0", 0},         {"7", 7},          {"+7", 7},       {"-10", -10},
      {"12ab", 12},     {"3\r", 3},        {"1-2", 1},      {"--5", 0},
      {"32767", 32767}, {"32768", -32768}, {"65535", -1},   {"65536", 0},
      {"70000", 4464},  {"-32768", -32768}, {"-32769", 32767},
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal16(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(OptionTable, NumericOptionsStoreSixteenBits) {
  EXPECT_EQ(SetNumericalParam(OPT_BRIGHTNESS, "-25", info()), 0);
  EXPECT_EQ(GetNumericalParam(OPT_BRIGHTNESS, info()), -25);
  // A number out of range is still accepted and wraps, 40000 - 65536 = -25536; the setter's -1
  // below is for a bad index.
  EXPECT_EQ(SetNumericalParam(OPT_CONTRAST, "40000", info()), 0);
  EXPECT_EQ(GetNumericalParam(OPT_CONTRAST, info()), -25536);
  EXPECT_EQ(SetNumericalParam(kOptionCount, "1", info()), -1);
}

TEST_F(OptionTable, InnerValueOfNumericOptionIsRefused) {
  // An assertion in debug builds; with assertions compiled out the answer is
  // 0 instead of a read before the keyword array.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(GetPjpInnerValue(OPT_COPIES, info()), 0), "nIndex >= 0");
}

TEST_F(OptionTable, LookupOptionKeywordUnknownKey) {
  // The start of a key, here of PaperType, is not enough, and case counts.
  EXPECT_EQ(Keyword("Paper"), nullptr);
  EXPECT_EQ(Keyword("media"), nullptr);
  EXPECT_EQ(Keyword(""), nullptr);
}

TEST_F(OptionTable, ResetRestoresDefaults) {
  const MessageSink sink{nullptr, nullptr};
  info()->messages = &sink;
  // Everything is moved off its default first, otherwise a reset that did nothing would pass.
  ASSERT_EQ(SetEnumParam(OPT_MEDIA, "Glossy", info()), 0);
  ASSERT_EQ(SetNumericalParam(OPT_COPIES, "9", info()), 0);
  std::strcpy(info()->printerName, "X");
  std::strcpy(info()->printerModel, "x");
  ResetRcInfo(info());
  EXPECT_STREQ(Keyword("Media"), "Plain");
  EXPECT_EQ(GetNumericalParam(OPT_COPIES, info()), 1);
  EXPECT_STREQ(info()->printerName, "");
  EXPECT_STREQ(info()->printerModel, "");
  EXPECT_EQ(info()->messages, &sink);  // the sink is the record's, not a value
}

}  // namespace
