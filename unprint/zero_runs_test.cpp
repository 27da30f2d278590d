/*
 * Tests the expansion on hand-written records, on faulty ones and on generated lines. The first
 * and last tests also run the tests' own compressor, so the two directions check each other. Fixed
 * bytes anchor the format, which a round trip alone could not.
 */
#include "unprint/zero_runs.h"

#include <gtest/gtest.h>

#include "unprint/stream_builder.h"

namespace unprint {
namespace {

using test::Bytes;

struct ExpandCase {
  const char* name;
  Bytes data;
  Bytes line;
};

// Records whose expansion the format fixes.
TEST(ZeroRuns, ExpandsKnownRecords) {
  Bytes forty(40, 0);
  forty.push_back(0xAB);
  Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  // In the first case 0x22 is 1 * 32 + 2, two zeros and one literal, and 0x01 adds the closing
  // zero. In the second, 31 zeros and the 9 of 0x29 make forty.
  const ExpandCase cases[] = {
      {"two zeros then a literal", {0x22, 0x05, 0x01}, {0x00, 0x00, 0x05, 0x00}},
      {"long zero run cut at 31", {0x1F, 0x29, 0xAB}, forty},
      {"seven literals then one", {0xE0, 1, 2, 3, 4, 5, 6, 7, 0x20, 8}, eight},
      {"empty record", {}, {}},
  };
  for (const ExpandCase& c : cases) {
    uint8_t out[64] = {};
    const ZeroRunResult r =
        ExpandZeroRuns(c.data.data(), static_cast<uint32_t>(c.data.size()), out, sizeof out);
    EXPECT_EQ(r.fault, ZeroRunFault::kNone) << c.name;
    EXPECT_EQ(Bytes(out, out + r.length), c.line) << c.name;
    // Holds because each non-empty line in the table has a non-zero byte.
    EXPECT_EQ(r.hasInk, !c.line.empty()) << c.name;
    // The tests' own compressor gives the same records.
    EXPECT_EQ(test::CompressLine(c.line), c.data) << c.name;
  }
}

TEST(ZeroRuns, ReportsFaultsWithoutOverrunning) {
  // A group announcing three literals when two remain.
  const Bytes shortRecord = {0x01, 0x61, 0x05, 0x06};
  uint8_t out[8];
  // 0x61 asks for three literals at offset 1, where 4 - 1 - 1 = 2 remain; the length keeps the one
  // zero of the first group.
  ZeroRunResult r = ExpandZeroRuns(shortRecord.data(), 4, out, sizeof out);
  EXPECT_EQ(r.fault, ZeroRunFault::kLiteralsPastEnd);
  EXPECT_EQ(r.faultAt, 1u);
  EXPECT_EQ(r.length, 1u);
  // Expansion past the capacity stops before writing.
  const Bytes longRecord = {0x1F, 0x1F};
  r = ExpandZeroRuns(longRecord.data(), 2, out, sizeof out);
  EXPECT_EQ(r.fault, ZeroRunFault::kTooLong);
  EXPECT_EQ(r.faultAt, 0u);
  // With no output the capacity is only a limit, and 31 + 31 fills it exactly without a fault.
  r = ExpandZeroRuns(longRecord.data(), 2, nullptr, 62);
  EXPECT_EQ(r.fault, ZeroRunFault::kNone);
  EXPECT_EQ(r.length, 62u);
  EXPECT_FALSE(r.hasInk);
}

// Every line the compressor makes expands back to itself.
TEST(ZeroRuns, RoundTripsLines) {
  uint32_t seed = 12345;
  for (int n = 0; n < 200; ++n) {
    Bytes line(1 + n * 7 % 300);
    for (uint8_t& b : line) {
      // The fixed seed and wrapping unsigned arithmetic give the same lines on every run.
      seed = seed * 1103515245 + 12345;
      b = (seed >> 16) % 3 == 0 ? static_cast<uint8_t>(seed >> 24) : 0;
    }
    const Bytes data = test::CompressLine(line);
    std::vector<uint8_t> out(line.size());
    const ZeroRunResult r = ExpandZeroRuns(data.data(), static_cast<uint32_t>(data.size()),
                                           out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_EQ(r.fault, ZeroRunFault::kNone);
    ASSERT_EQ(out, line);
  }
}

}  // namespace
}  // namespace unprint
