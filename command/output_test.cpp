// The output writer, the hold buffer and the job sequences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "command/commands.h"
#include "command/output_writer.h"
#include "command/context_test_support.h"
#include "command/capture_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A context in hold mode with a hold buffer of `capacity` bytes taken from
// the heap, as the job's start allocates it.
struct HoldContext {
  CommandTestContext ctx{};
  // The buffer must come from the malloc family because WriteOutput grows it with realloc.
  // OUT_HOLDING is not set here, so writes reach the sink until a test sets it.
  explicit HoldContext(size_t capacity) {
    ctx.outputFlags = OUT_HOLD_MODE;
    ctx.holdBuffer = static_cast<uint8_t*>(std::calloc(capacity, 1));
    ctx.holdWrite = ctx.holdBuffer;
    ctx.holdEnd = ctx.holdBuffer + capacity;
  }
  // Frees whatever holdBuffer points to now, which after a growth is no longer the block the
  // constructor got.
  ~HoldContext() { std::free(ctx.holdBuffer); }
  Bytes Held() const { return Bytes(ctx.holdBuffer, ctx.holdWrite); }
};

// The parentheses pick the count-and-value constructor; braces would mean a list of elements.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WriteOutputTest, WritesToStandardOutput) {
  CommandTestContext ctx{};
  // Declared after the context so that it is destroyed first: its destructor still writes the
  // previous writer pointer back into the context.
  Capture cap(&ctx);
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(WriteOutput(&ctx, data, 3), 1);
  // A zero length counts as written and returns before the sink is called.
  EXPECT_EQ(WriteOutput(&ctx, data, 0), 1);
  EXPECT_EQ(cap.bytes, (Bytes{1, 2, 3}));
}

TEST(WriteOutputTest, HoldingAppendsToTheHoldBuffer) {
  HoldContext h(16);
  h.ctx.outputFlags |= OUT_HOLDING;
  Capture cap(&h.ctx);
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(WriteOutput(&h.ctx, data, 3), 1);
  EXPECT_EQ(WriteOutput(&h.ctx, data, 0), 1);
  EXPECT_TRUE(cap.bytes.empty());
  EXPECT_EQ(h.Held(), (Bytes{1, 2, 3}));
}

TEST(WriteOutputTest, AHeldTailLargerThanTheBufferKeepsEveryByte) {
  // With 8 bytes and 5-byte chunks, the second write needs 10 and doubles the buffer to 16. Later
  // writes take it to 32, 64, 128 and 256, which also holds the final 202 bytes.
  HoldContext h(8);
  h.ctx.outputFlags |= OUT_HOLDING;
  Bytes want;
  for (int i = 0; i < 40; ++i) {
    const uint8_t chunk[5] = {static_cast<uint8_t>(i), 1, 2, 3, 4};
    ASSERT_EQ(WriteOutput(&h.ctx, chunk, 5), 1);
    want.insert(want.end(), chunk, chunk + 5);
  }
  // The page end appends its form feed as one more held write.
  const uint8_t formFeed[2] = {0x0C, 0x00};
  WriteOutput(&h.ctx, formFeed, 2);
  want.insert(want.end(), formFeed, formFeed + 2);
  EXPECT_EQ(h.Held(), want);
  EXPECT_LE(h.ctx.holdWrite, h.ctx.holdEnd);

  // Held writes never touch the output writer, so one is needed only from here on, for the flush.
  Capture cap(&h.ctx);
  FlushHeldOutput(&h.ctx);
  // The release byte comes first because the flush clears OUT_HOLDING before writing it; otherwise
  // it would be appended behind the tail.
  want.insert(want.begin(), 0x74);
  EXPECT_EQ(cap.bytes, want);
  EXPECT_EQ(h.ctx.holdWrite, h.ctx.holdBuffer);
  EXPECT_EQ(h.ctx.outputFlags & OUT_HOLDING, 0);
}

TEST(FlushHeldOutputTest, ReleaseByteAndHeldTail) {
  {
    // Nothing held: "t" alone.
    HoldContext h(16);
    h.ctx.outputFlags |= OUT_HOLDING;
    Capture cap(&h.ctx);
    FlushHeldOutput(&h.ctx);
    EXPECT_EQ(cap.bytes, (Bytes{0x74}));
    // The flush ends only the holding; OUT_HOLD_MODE stays set until EndJobCommands clears it.
    EXPECT_EQ(h.ctx.outputFlags, OUT_HOLD_MODE);
  }
  {
    // At job end the tail goes out without "t".
    HoldContext h(16);
    h.ctx.outputFlags |= OUT_HOLDING;
    const uint8_t tail[2] = {0x0C, 0x00};
    WriteOutput(&h.ctx, tail, 2);
    h.ctx.outputFlags |= OUT_FINAL_FLUSH;
    Capture cap(&h.ctx);
    FlushHeldOutput(&h.ctx);
    EXPECT_EQ(cap.bytes, (Bytes{0x0C, 0x00}));
  }
}

TEST(ComputeHoldLimitTest, OnePointEightyEightInchBeforeTheEnd) {
  struct Case {
    int32_t printableLength;
    uint32_t holdLimit;
  };
  // 1127 takes the early return, while 1128 to 1131 reach 0 through the formula, as the division
  // by 4 gives 282. For 1132 it is 160 * (283 - 282) = 160, and for 6925 it is 160 * (1731 - 282)
  // = 231840.
  const Case cases[] = {
      {0, 0}, {1127, 0}, {1128, 0}, {1131, 0}, {1132, 160}, {1136, 320}, {6925, 231840},
  };
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.printableLength = c.printableLength;
    // A nonzero start value shows that the 0 results are really stored.
    ctx.holdLimit = 12345;
    ComputeHoldLimit(&ctx, &ctx);
    EXPECT_EQ(ctx.holdLimit, c.holdLimit) << c.printableLength;
  }
}

TEST(JobCommandsTest, StartAndEndOfAJob) {
  const Bytes reset = {0x1B, 0x40};
  {
    CommandTestContext ctx{};
    Capture cap(&ctx);
    BeginJobCommands(&ctx);
    // The 4096 zeros are 16 blocks of 256 from SendZeroBlock.
    EXPECT_EQ(cap.bytes, Concat({Zeros(4096), {0x1B, 0x7C, 0x01, 0x00, 0x0B}, reset}));
  }
  {
    CommandTestContext ctx{};
    Capture cap(&ctx);
    BeginJobCommandsJpeg(&ctx);
    EXPECT_EQ(cap.bytes, Concat({Zeros(4096), {0x1B, 0x7C, 0x02, 0x00, 0x0B}, reset}));
  }
  {
    CommandTestContext ctx{};
    Capture cap(&ctx);
    // Without OUT_HOLD_MODE the hold buffer is not looked at, so its null pointers do no harm.
    EndJobCommands(&ctx);
    EXPECT_EQ(cap.bytes, Concat({reset, Zeros(4096)}));
  }
  {
    // Hold mode: the last page's tail, without "t", before the reset.
    HoldContext h(16);
    h.ctx.outputFlags |= OUT_HOLDING;
    const uint8_t tail[3] = {0x46, 0x00, 0x00};
    WriteOutput(&h.ctx, tail, 3);
    Capture cap(&h.ctx);
    EndJobCommands(&h.ctx);
    EXPECT_EQ(cap.bytes, Concat({{0x46, 0x00, 0x00}, reset, Zeros(4096)}));
    // FlushHeldOutput drops OUT_HOLDING, and EndJobCommands then drops the mode and final-flush
    // bits.
    EXPECT_EQ(h.ctx.outputFlags, 0);
  }
}

TEST(SendZeroBlockTest, TwoHundredFiftySixZeros) {
  CommandTestContext ctx{};
  Capture cap(&ctx);
  SendZeroBlock(&ctx);
  EXPECT_EQ(cap.bytes, Zeros(256));
}

}  // namespace
