// Slot encoding: zero-run compression, "G" records, mirroring.
#include "command/slot_encoding.h"

#include <gtest/gtest.h>

#include <random>

#include "command/pass_buffer.h"
#include "command/swath_state.h"
#include "command/stream_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& src) {
  Bytes out(MaxCompressedBytes(static_cast<uint32_t>(src.size())) + 16, 0xEE);
  const uint32_t n = CompressZeroRuns(out.data(), src.data(), static_cast<uint32_t>(src.size()));
  out.resize(n);
  return out;
}

TEST(CompressZeroRunsTest, WorkedExamples) {
  struct Case {
    const char* what;
    Bytes source;
    Bytes want;
  };
  Bytes fortyZerosAndAb(40, 0);
  fortyZerosAndAb.push_back(0xAB);
  const Case cases[] = {
      {"zeros before a literal, then a trailing zero", {0x00, 0x00, 0x05, 0x00}, {0x22, 0x05, 0x01}},
      {"a run of 40 zeros is cut at 31", fortyZerosAndAb, {0x1F, 0x29, 0xAB}},
      {"eight literals: a group of seven and one more",
       {1, 2, 3, 4, 5, 6, 7, 8},
       {0xE0, 1, 2, 3, 4, 5, 6, 7, 0x20, 8}},
      {"zeros then eight literals", {0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       {0xE2, 1, 2, 3, 4, 5, 6, 7, 0x20, 8}},
      {"a literal followed by a zero ends its group", {9, 0, 9, 9, 0}, {0x20, 9, 0x41, 9, 9, 0x01}},
      {"an all-zero line", Bytes(5, 0), {0x05}},
      {"exactly 31 zeros", Bytes(31, 0), {0x1F}},
      {"62 zeros", Bytes(62, 0), {0x1F, 0x1F}},
      {"one literal", {0x80}, {0x20, 0x80}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compress(c.source), c.want) << c.what;
}

// Every pattern of zero and non-zero bytes up to 14 long expands back to its
// source and stays within MaxCompressedBytes, which all-literal lines reach.
TEST(CompressZeroRunsTest, RoundTripAndWorstCaseOverAllPatterns) {
  for (uint32_t n = 1; n <= 14; ++n) {
    uint32_t longest = 0;
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
      Bytes src(n);
      for (uint32_t k = 0; k < n; ++k) src[k] = ((bits >> k) & 1) != 0 ? static_cast<uint8_t>(k + 1) : 0;
      const Bytes packed = Compress(src);
      ASSERT_LE(packed.size(), MaxCompressedBytes(n)) << n << " " << bits;
      longest = std::max<uint32_t>(longest, static_cast<uint32_t>(packed.size()));
      Bytes back;
      ASSERT_TRUE(ExpandZeroRuns(packed.data(), packed.size(), &back));
      ASSERT_EQ(back, src) << n << " " << bits;
    }
    EXPECT_EQ(longest, MaxCompressedBytes(n)) << n;
  }
}

TEST(CompressZeroRunsTest, RoundTripOfLongRandomLines) {
  std::mt19937 rng(7);
  for (uint32_t n : {1u, 100u, 1360u, 2720u, 3088u}) {
    for (int density : {0, 10, 50, 90, 100}) {
      Bytes src(n);
      for (uint8_t& b : src) b = static_cast<int>(rng() % 100) < density ? static_cast<uint8_t>(rng() | 1) : 0;
      const Bytes packed = Compress(src);
      EXPECT_LE(packed.size(), MaxCompressedBytes(n));
      Bytes back;
      ASSERT_TRUE(ExpandZeroRuns(packed.data(), packed.size(), &back));
      EXPECT_EQ(back, src) << n << " " << density;
    }
  }
}

// The group rules taken byte by byte, as the definition the compressor
// (which reads the groups off a mask of the non-zero bytes) is held to.
Bytes CompressByteByByte(const Bytes& source) {
  Bytes out;
  size_t j = 0;
  while (j < source.size()) {
    uint8_t zeros = 0, literals = 0;
    while (j < source.size() && source[j] == 0 && zeros < 31) ++zeros, ++j;
    const size_t control = out.size();
    out.push_back(0);
    if (zeros < 31) {
      while (j < source.size() && source[j] != 0 && literals < 7) out.push_back(source[j++]), ++literals;
    }
    out[control] = static_cast<uint8_t>(literals * 32 + zeros);
  }
  return out;
}

// Random lines of every length up to 200 and of the widest plane, made of
// runs of zeros and of literals of random lengths around the group limits:
// the same output as the byte-by-byte rules, and nothing written at or past
// MaxCompressedBytes.
TEST(CompressZeroRunsTest, SameOutputAsTheByteByByteRules) {
  std::mt19937 rng(11);
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (int k = 0; k < 20; ++k) lengths.push_back(3088 - static_cast<uint32_t>(rng() % 70));
  for (const uint32_t n : lengths) {
    for (const uint32_t longestRun : {1u, 8u, 40u, 90u}) {
      Bytes src;
      bool zeros = rng() % 2 == 0;
      while (src.size() < n) {
        const uint32_t run = 1 + static_cast<uint32_t>(rng() % longestRun);
        for (uint32_t k = 0; k < run && src.size() < n; ++k) {
          src.push_back(zeros ? 0 : static_cast<uint8_t>(1 + rng() % 255));
        }
        zeros = !zeros;
      }
      const uint32_t bound = MaxCompressedBytes(n);
      Bytes out(bound + 16, 0xEE);
      const uint32_t written = CompressZeroRuns(out.data(), src.data(), n);
      ASSERT_EQ(Bytes(out.begin(), out.begin() + written), CompressByteByByte(src))
          << n << " bytes, runs up to " << longestRun;
      for (uint32_t k = bound; k < out.size(); ++k) ASSERT_EQ(out[k], 0xEE) << n << " at " << k;
    }
  }
}

TEST(InkedLengthTest, UpToTheLastNonZeroByte) {
  const Bytes line = {0, 3, 0, 0};
  EXPECT_EQ(InkedLength(line.data(), 4), 2u);
  EXPECT_EQ(InkedLength(line.data(), 1), 0u);
  const Bytes full = {1, 0, 0, 2};
  EXPECT_EQ(InkedLength(full.data(), 4), 4u);
  EXPECT_EQ(InkedLength(full.data(), 0), 0u);
}

// The value of dot d of a line with `bits` bits per dot, first dot in the
// most significant bits.
int Dot(const Bytes& line, int d, int bits) {
  const int perByte = 8 / bits;
  return (line[d / perByte] >> ((perByte - 1 - d % perByte) * bits)) & ((1 << bits) - 1);
}

TEST(MirrorLineTest, ReversesDotsNotBytes) {
  std::mt19937 rng(3);
  for (int bits : {1, 2}) {
    Bytes src(37);
    for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
    Bytes out(src.size());
    MirrorLine(out.data(), src.data(), static_cast<uint32_t>(src.size()), bits == 2);
    const int dots = static_cast<int>(src.size()) * 8 / bits;
    for (int d = 0; d < dots; ++d) {
      ASSERT_EQ(Dot(out, d, bits), Dot(src, dots - 1 - d, bits)) << bits << " bits, dot " << d;
    }
  }
  // A 2-bit dot keeps its value: 01 10 11 00 becomes 00 11 10 01.
  EXPECT_EQ(kMirrorTwoBit[0x6C], 0x39);
  EXPECT_EQ(kMirrorOneBit[0x6C], 0x36);
}

TEST(EncodeSlotTest, RecordHeaderThenCompressedLine) {
  Bytes storage(64, 0);
  PassBuffer pb{0, storage.data(), storage.data(), 0, storage.data() + storage.size()};
  Bytes record(6176);
  SwathState swath{};
  swath.recordBuffer = record.data();
  swath.mode = 0x300;
  const Bytes line = {0x00, 0x00, 0x05, 0x00};
  EncodeSlot(&pb, line.data(), 4, &swath);
  EXPECT_EQ(Bytes(pb.start, pb.write), (Bytes{0x47, 0x03, 0x00, 0x22, 0x05, 0x01}));

  // Mirrored: 00 00 05 00 becomes 00 A0 00 00 (1 bit per dot).
  swath.mirror = 1;
  EncodeSlot(&pb, line.data(), 4, &swath);
  EXPECT_EQ(Bytes(pb.start + 6, pb.write), (Bytes{0x47, 0x03, 0x00, 0x21, 0xA0, 0x02}));
  // 2 bits per dot: 05 = 00 00 01 01 becomes 01 01 00 00 = 50.
  swath.mode = 0x2300;
  EncodeSlot(&pb, line.data(), 4, &swath);
  EXPECT_EQ(Bytes(pb.start + 12, pb.write), (Bytes{0x47, 0x03, 0x00, 0x21, 0x50, 0x02}));
}

TEST(PassStorageTest, WorstCasePassesFitTheJobStorage) {
  // The widest lines the settings allow: 1360 bytes in the 586815-byte
  // passes, 2720 in the 1173535-byte passes of 1200 dpi and above.
  EXPECT_LE(MaxPassBytes(94, 1360), 586815u);
  EXPECT_LE(MaxPassBytes(94, 2720), 1173535u);
}

TEST(PassStorageDeathTest, ARecordThatWouldNotFitStopsTheFilter) {
  Bytes storage(4, 0);
  PassBuffer pb{0, storage.data(), storage.data(), 0, storage.data() + storage.size()};
  const Bytes five(5, 0x5A);
  EXPECT_DEATH(AppendToPass(&pb, five.data(), 5), "pass storage overflow");
}

}  // namespace
