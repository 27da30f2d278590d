/*
 * Builds command streams in memory with StreamBuilder, damages some of them by a few bytes, and
 * compares what the decoder reports with what was built. The job builders note offsets with Mark()
 * while they write, so a test can aim a change at one command and predict where the fault is
 * reported. Analyze() runs a stream into a Recorder, whose vectors the tests then inspect; the
 * listing and check tests compare printed text and status instead. Expected offsets and counts
 * depend on the builders' layout, so a change to a builder must be followed through the tests that
 * use it.
 */
#include "unprint/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "unprint/report.h"
#include "unprint/stream_builder.h"
#include "unprint/jpeg_test_support.h"

namespace unprint {
namespace {

using test::Bytes;
using test::Params;
using test::PassSlots;
using test::RasterPageParams;
using test::StreamBuilder;

// Records what the decoder hands to a sink.
struct Recorder : StreamSink {
  // Each vector keeps copies in order of arrival, so index 0 is the first page, pass, record or
  // fault of the stream. Use a fresh Recorder for each stream, because nothing clears them.
  std::vector<PageState> pages;
  std::vector<PassInfo> passes;
  std::vector<RecordInfo> records;
  std::vector<Fault> faults;
  void PageEnd(const PageState& page) override { pages.push_back(page); }
  void Pass(const PageState&, const PassInfo& pass) override { passes.push_back(pass); }
  void Record(const PageState&, const PassInfo&, const RecordInfo& r) override { records.push_back(r); }
  void Problem(uint64_t offset, const std::string& message) override {
    faults.push_back({offset, message});
  }
};

DecodeSummary Analyze(const Bytes& bytes, Recorder& recorder) {
  return AnalyzeStream(bytes.data(), bytes.size(), recorder);
}

// Joins the faults into one line each, for the message of a failed expectation.
std::string Faults(const Recorder& r) {
  std::string text;
  for (const Fault& f : r.faults) text += std::to_string(f.offset) + ": " + f.message + "\n";
  return text;
}

// A plane line of `bytes` bytes with a little ink, different per seed.
Bytes Line(uint32_t bytes, uint32_t seed) {
  Bytes line(bytes, 0);
  // The 0x40 bit keeps this byte nonzero for any seed. For even lengths the 0xFF below never
  // overwrites it, since the two positions differ by 6 * seed + 3, which is odd. Seed 5 in 24
  // bytes gives 0x45 at byte 5 and 0xFF at byte 38 % 24 = 14.
  line[seed % bytes] = static_cast<uint8_t>(0x40 | (seed & 0x3F));
  line[(seed * 7 + 3) % bytes] = 0xFF;
  return line;
}

// Pairs the page start parameters of a mode with the geometry the decoder must derive from them.
// OnePageJob() also builds the stream from this geometry, so a wrong number here upsets both the
// stream and the expectation.
struct Mode {
  const char* name;
  RasterPageParams params;
  uint32_t nozzles, slotsPerRow, feedUnit, bitsPerDot;
};

// In each row the nozzle count is the last parameter plus 1 minus the fourth: 0x5D with 0x01 gives
// 93, with 0x00 gives 94, and 0x2D with 0x03 gives 43. The feed unit times the vertical dpi is
// 24000, as in 600 * 40 or 6000 * 4. Tests pick rows by index, 0 for hold mode and 3 for 600 dpi,
// so add new modes at the end.
const Mode kModes[] = {
    {"150 dpi colour", Params(0x02, 0x00, 0x10, 0x00, 0x5D), 94, 5, 160, 1},
    {"150 dpi monochrome", Params(0x11, 0x00, 0x00, 0x00, 0x5D), 94, 2, 160, 1},
    {"300 dpi", Params(0x02, 0x01, 0x31, 0x01, 0x5D), 93, 5, 80, 2},
    {"600 dpi", Params(0x02, 0x02, 0x31, 0x01, 0x5D), 93, 5, 40, 2},
    {"600 dpi black only", Params(0x02, 0x02, 0x30, 0x01, 0x5D), 93, 2, 40, 2},
    {"600 dpi transparency", Params(0x02, 0x02, 0x31, 0x00, 0x5D), 94, 5, 40, 2},
    {"1200 dpi", Params(0x03, 0x03, 0x31, 0x01, 0x5D), 93, 5, 20, 2},
    {"1200 dpi glossy", Params(0x02, 0x03, 0x31, 0x01, 0x5D), 93, 5, 20, 2},
    {"1200 dpi, 45 rows", Params(0x03, 0x03, 0x31, 0x01, 0x2D), 45, 5, 20, 2},
    {"2400 dpi", Params(0x03, 0x04, 0x31, 0x01, 0x5D), 93, 5, 10, 2},
    {"6000 dpi", Params(0x03, 0x06, 0x31, 0x01, 0x5D), 93, 5, 4, 2},
    {"6000 dpi, 43 rows", Params(0x03, 0x06, 0x31, 0x03, 0x2D), 43, 5, 4, 2},
};

// Offsets of the parts of a built one-page job.
struct Job {
  Bytes bytes;
  size_t pageStart = 0;
  size_t passHeader[3] = {};
  size_t secondPassRecord = 0;  // the first "G" of pass 2 (row 5, cyan or black)
  size_t secondPassEnd = 0;
  size_t formFeed = 0;
};

// Even, as Line() needs to keep its two ink bytes apart, and the line length that the page state
// must report.
constexpr uint32_t kLineBytes = 24;

// One page of three passes: rows 0, 5 and the last row carry ink.
Job OnePageJob(const Mode& m) {
  Job job;
  StreamBuilder b;
  b.JobStart();
  job.pageStart = b.Mark();
  b.RasterPageStart(m.params);
  const bool colour = m.slotsPerRow == 5;
  for (int p = 0; p < 3; ++p) {
    // The slots left unset stay blank, so a colour pass holds four records and a black-only pass
    // holds one.
    PassSlots slots(m.nozzles, m.slotsPerRow);
    const uint32_t row = p == 0 ? 0 : p == 1 ? 5 : m.nozzles - 1;
    // Ink 3 is black, the only one used when a row has two slots. The seed p * 4 + ink runs from 0
    // to 11, so no two records of the page carry the same line.
    for (int ink = colour ? 0 : 3; ink < 4; ++ink) slots.Set(row, ink, Line(kLineBytes, p * 4 + ink));
    // Feeds by the full height of the head, 93 * 40 = 3720 units at 600 dpi, so the passes follow
    // each other without overlap.
    b.Feed(m.nozzles * m.feedUnit);
    job.passHeader[p] = b.Mark();
    if (p == 1) {
      // OffsetOfSlot() counts from the start of the pass, header included, so it must be added to
      // the mark taken before Pass() appends the data.
      job.secondPassRecord = b.Mark() + slots.OffsetOfSlot(PassSlots::SlotOf(row, colour ? 0 : 3, m.slotsPerRow));
    }
    b.Pass(slots);
    if (p == 1) job.secondPassEnd = b.Mark();
  }
  job.formFeed = b.Mark();
  b.FormFeed().JobEnd();
  job.bytes = b.bytes;
  return job;
}

// Runs every mode undamaged and compares each pass with the table. This is the base for the damage
// tests: their first fault only means something if the unchanged job has none.
TEST(DecodeRaster, MainModesPassTheCheck) {
  for (const Mode& m : kModes) {
    const Job job = OnePageJob(m);
    Recorder r;
    const DecodeSummary s = Analyze(job.bytes, r);
    EXPECT_EQ(s.problems, 0u) << m.name << "\n" << Faults(r);
    EXPECT_EQ(s.kind, JobKind::kRaster);
    EXPECT_TRUE(s.jobEnded) << m.name;
    EXPECT_EQ(s.pages, 1u) << m.name;
    ASSERT_EQ(r.passes.size(), 3u) << m.name;
    const uint32_t inks = m.slotsPerRow == 5 ? 4 : 1;
    for (int p = 0; p < 3; ++p) {
      const PassInfo& pass = r.passes[p];
      EXPECT_EQ(pass.headerOffset, job.passHeader[p]) << m.name;
      EXPECT_EQ(pass.slots, m.nozzles * m.slotsPerRow) << m.name;
      EXPECT_EQ(pass.nozzles, m.nozzles) << m.name;
      EXPECT_EQ(pass.bitsPerDot, m.bitsPerDot) << m.name;
      EXPECT_EQ(pass.records, inks) << m.name;
      EXPECT_EQ(pass.feed, int64_t{m.nozzles} * m.feedUnit) << m.name;
      // The position adds up the feeds so far, this pass's own included: at 600 dpi the passes
      // stand at 3720, 7440 and 11160.
      EXPECT_EQ(pass.position, int64_t{p + 1} * m.nozzles * m.feedUnit) << m.name;
    }
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(r.pages[0].complete);
    EXPECT_EQ(r.pages[0].lineBytes, kLineBytes);
    ASSERT_NE(r.pages[0].setup.resolution, nullptr);
    EXPECT_EQ(r.pages[0].setup.resolution->feedUnit, m.feedUnit) << m.name;
    EXPECT_EQ(r.pages[0].setup.paperId, 1);
  }
}

// Takes the stream by value, so the caller's bytes stay whole and can serve the next case.
Bytes Erase(Bytes b, size_t at, size_t n) {
  b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
  return b;
}

struct FaultCase {
  const char* name;
  Bytes bytes;
  size_t offset;       // of the first fault
  const char* text;    // part of its message
};

// Damaged streams are reported at the offset of the damage.
TEST(DecodeRaster, ReportsDamageAtItsOffset) {
  const Mode& m = kModes[3];  // 600 dpi, 93 rows, 5 slots
  const Job job = OnePageJob(m);
  const Bytes& ok = job.bytes;
  const size_t rec = job.secondPassRecord;
  // The record length follows the "G" in two bytes, low byte first.
  const uint16_t n = static_cast<uint16_t>(ok[rec + 1] | ok[rec + 2] << 8);

  std::vector<FaultCase> cases;
  cases.push_back({"last byte cut off", Bytes(ok.begin(), ok.end() - 1), ok.size() - 1,
                   "the job end has 4095 zero bytes"});
  cases.push_back({"cut inside a record", Bytes(ok.begin(), ok.begin() + static_cast<long>(rec + 4)),
                   rec + 4, "the stream ends inside the \"G\" record"});
  Bytes longer = ok;
  // Changes only the low length byte, while the record data stays as it was. That works as long as
  // the low byte of n is neither 0xFF here nor 0 in the case below.
  longer[rec + 1] = static_cast<uint8_t>(n + 1);
  cases.push_back({"record length one too long", longer, rec, "more literal bytes"});
  Bytes shorter = ok;
  // The record is Line(24, 4), with ink in bytes 4 and 7 and zeros in the last 16. The expected
  // text names 8 bytes, the line without those trailing zeros.
  shorter[rec + 1] = static_cast<uint8_t>(n - 1);
  cases.push_back({"record length one too short", shorter, rec, "expands to 8 bytes"});
  // The header is 5 bytes long. With it gone, the first slot moves to the header's old offset, and
  // that is where the fault is expected.
  cases.push_back({"missing pass header", Erase(ok, job.passHeader[1], 5), job.passHeader[1],
                   "slot data without a pass header"});
  // Pass 2 has ink only in row 5, so its last slot is blank and takes a single byte. Removing it
  // leaves 464 of 93 * 5 = 465 slots.
  cases.push_back({"pass one slot short", Erase(ok, job.secondPassEnd - 1, 1), job.secondPassEnd - 1,
                   "ends after 464 of its 465 slots"});
  Bytes extraSlot = ok;
  extraSlot.insert(extraSlot.begin() + static_cast<long>(job.secondPassEnd), 'Z');
  cases.push_back({"pass one slot long", extraSlot, job.secondPassEnd,
                   "slot data after a complete pass"});
  Bytes swapped = ok;
  // Mode select takes 5 bytes, "R" 3 and "I" 2, so "M" starts 10 bytes into the page. The swaps
  // exchange it with the two-byte command behind it, whose first byte is 44.
  const size_t mAt = job.pageStart + 5 + 3 + 2;  // after mode select, "R", "I"
  std::swap(swapped[mAt], swapped[mAt + 2]);
  std::swap(swapped[mAt + 1], swapped[mAt + 3]);
  cases.push_back({"page start out of order", swapped, mAt, "\"M\" (4D) expected, found 44"});
  Bytes badR = ok;
  // This is the first parameter of "R"; the fault is expected one byte earlier, at the command
  // itself.
  badR[job.pageStart + 6] = 0x09;
  cases.push_back({"unknown resolution", badR, job.pageStart + 5, "names no resolution"});
  Bytes badFeed = ok;
  // The feed command is three bytes long and ends where the pass header starts. Raising the first
  // byte of its value makes the feed of 3720 no longer a multiple of the 40-unit line.
  badFeed[job.passHeader[1] - 2] = static_cast<uint8_t>(badFeed[job.passHeader[1] - 2] + 1);
  cases.push_back({"feed not a whole line", badFeed, job.passHeader[1] - 3,
                   "not a whole number of lines"});
  Bytes trailing = ok;
  trailing.push_back(0x55);
  cases.push_back({"data after the job end", trailing, ok.size(), "1 bytes follow the job end"});
  // Keeps the one-byte form feed and drops all that follows, so the page is finished but the job
  // is not.
  cases.push_back({"no job end", Bytes(ok.begin(), ok.begin() + static_cast<long>(job.formFeed + 1)),
                   job.formFeed + 1, "ends without the job end"});
  cases.push_back({"short job start", Erase(ok, 0, 1), 0, "4095 zero bytes, 4096 expected"});

  for (const FaultCase& c : cases) {
    Recorder r;
    const DecodeSummary s = Analyze(c.bytes, r);
    ASSERT_FALSE(r.faults.empty()) << c.name;
    EXPECT_EQ(s.problems, r.faults.size());
    // Only the first fault is compared, since one damaged byte may lead to further faults behind
    // it.
    EXPECT_EQ(r.faults[0].offset, c.offset) << c.name << "\n" << Faults(r);
    EXPECT_NE(r.faults[0].message.find(c.text), std::string::npos) << c.name << "\n" << Faults(r);
  }
}

// A record that expands to a length other than the page's lines is named,
// even when it is the first record of the page.
TEST(DecodeRaster, ReportsRecordsOfTheWrongLineLength) {
  const Mode& m = kModes[3];
  StreamBuilder b;
  b.JobStart().RasterPageStart(m.params);
  size_t odd = 0;
  for (int p = 0; p < 3; ++p) {
    PassSlots slots(m.nozzles, m.slotsPerRow);
    // Only the first record of the page is 30 bytes long; the other five have 24. A decoder that
    // took the first record as the measure would blame the wrong ones.
    slots.Set(0, 0, Line(p == 0 ? 30 : kLineBytes, p));
    slots.Set(1, 3, Line(kLineBytes, p + 10));
    b.Feed(3720);
    // Row 0 cyan is the first slot, so its record starts right behind the 5-byte pass header.
    if (p == 0) odd = b.Mark() + 5;
    b.Pass(slots);
  }
  b.FormFeed().JobEnd();
  Recorder r;
  Analyze(b.bytes, r);
  ASSERT_EQ(r.faults.size(), 1u) << Faults(r);
  EXPECT_EQ(r.faults[0].offset, odd);
  EXPECT_NE(r.faults[0].message.find("expands to 30 bytes; the lines of page 1 are 24 bytes"),
            std::string::npos);
}

TEST(DecodeRaster, ReportsRecordInTheAlwaysBlankSlot) {
  const Mode& m = kModes[3];
  PassSlots slots(m.nozzles, m.slotsPerRow);
  // Set() addresses a slot by row and ink and has no ink for this one, so SetSlot() places the
  // record by its index.
  slots.SetSlot(3, Line(kLineBytes, 1));  // row 0, the slot between yellow and black
  StreamBuilder b;
  b.JobStart().RasterPageStart(m.params).Feed(3720);
  // The mark has to be taken before Pass() moves the end of the stream.
  const size_t record = b.Mark() + slots.OffsetOfSlot(3);
  b.Pass(slots).FormFeed().JobEnd();
  Recorder r;
  Analyze(b.bytes, r);
  ASSERT_EQ(r.faults.size(), 1u) << Faults(r);
  EXPECT_EQ(r.faults[0].offset, record);
  EXPECT_NE(r.faults[0].message.find("always blank"), std::string::npos);
}

// ---- hold mode ---------------------------------------------------------------

const Mode& HoldMode() { return kModes[0]; }  // 150 dpi; A4 is the default paper

// Inks black alone, in a row chosen by the seed, which is enough to give a pass one record.
PassSlots InkedPass(const Mode& m, uint32_t seed) {
  PassSlots slots(m.nozzles, m.slotsPerRow);
  slots.Set(seed % m.nozzles, 3, Line(kLineBytes, seed));
  return slots;
}

struct HoldJob {
  Bytes bytes;
  size_t release = 0, heldFormFeed = 0, page2 = 0, lastFormFeed = 0;
};

// Two pages whose tails are held: page 1 direct, "t", page 1's tail with
// its held form feed, page 2, page 2's tail at the job end.
HoldJob TwoHeldPages(bool releaseFirst = true) {
  const Mode& m = HoldMode();
  HoldJob j;
  StreamBuilder b;
  b.JobStart().RasterPageStart(m.params).Feed(15040).Pass(InkedPass(m, 1));
  if (releaseFirst) {
    j.release = b.Mark();
    b.Release();
  }
  b.Feed(15040).Pass(InkedPass(m, 2));
  j.heldFormFeed = b.Mark();
  b.FormFeed(true);
  if (!releaseFirst) {
    j.release = b.Mark();
    b.Release();
  }
  j.page2 = b.Mark();
  b.RasterPageStart(m.params).Feed(15040).Pass(InkedPass(m, 3)).Feed(15040).Pass(InkedPass(m, 4));
  j.lastFormFeed = b.Mark();
  b.FormFeed(true).JobEnd();
  j.bytes = b.bytes;
  return j;
}

TEST(DecodeHold, AcceptsHeldTailsInOrder) {
  Recorder r;
  const DecodeSummary s = Analyze(TwoHeldPages().bytes, r);
  EXPECT_TRUE(s.holdMode);
  EXPECT_EQ(s.problems, 0u) << Faults(r);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_TRUE(r.pages[0].released);
  EXPECT_TRUE(r.pages[0].heldFormFeed);
  // No "t" follows page 2: its tail is ended by the job end, so the page counts as held but not
  // released.
  EXPECT_FALSE(r.pages[1].released);
  ASSERT_EQ(r.passes.size(), 4u);
  EXPECT_FALSE(r.passes[0].held);
  EXPECT_TRUE(r.passes[1].held);

  // A page that held nothing: direct form feed, then "t" between the pages.
  const Mode& m = HoldMode();
  StreamBuilder b;
  b.JobStart().RasterPageStart(m.params).Feed(15040).Pass(InkedPass(m, 1)).FormFeed().Release();
  b.RasterPageStart(m.params).Feed(15040).Pass(InkedPass(m, 2)).FormFeed().JobEnd();
  Recorder quiet;
  EXPECT_EQ(Analyze(b.bytes, quiet).problems, 0u) << Faults(quiet);
}

TEST(DecodeHold, ReportsHoldOrderFaults) {
  std::vector<FaultCase> cases;
  {
    HoldJob j = TwoHeldPages();
    // Removing the one-byte "t" moves page 2 forward by one, hence page2 - 1.
    cases.push_back({"no \"t\" before page 2", Erase(j.bytes, j.release, 1), j.page2 - 1,
                     "page 2 starts without \"t\""});
  }
  {
    HoldJob j = TwoHeldPages(false);
    cases.push_back({"held form feed before \"t\"", j.bytes, j.heldFormFeed,
                     "comes before the \"t\" that releases it"});
  }
  {
    HoldJob j = TwoHeldPages();
    Bytes b = j.bytes;
    b.insert(b.begin() + static_cast<long>(j.lastFormFeed), 't');
    cases.push_back({"\"t\" in the last page", b, j.lastFormFeed, "no page follows"});
  }
  {
    Job j = OnePageJob(kModes[3]);  // 600 dpi: never held
    Bytes t = j.bytes;
    t.insert(t.begin() + static_cast<long>(j.formFeed), 't');
    cases.push_back({"\"t\" without hold mode", t, j.formFeed, "does not hold page tails"});
    Bytes held = j.bytes;
    // A zero byte behind the form feed turns 0C into the held form 0C 00, so the fault belongs to
    // the form feed and not to the inserted byte.
    held.insert(held.begin() + static_cast<long>(j.formFeed + 1), 0x00);
    cases.push_back({"held form feed without hold mode", held, j.formFeed,
                     "held form feed (0C 00) in a job that does not hold"});
  }
  for (const FaultCase& c : cases) {
    Recorder r;
    Analyze(c.bytes, r);
    ASSERT_FALSE(r.faults.empty()) << c.name;
    EXPECT_EQ(r.faults[0].offset, c.offset) << c.name << "\n" << Faults(r);
    EXPECT_NE(r.faults[0].message.find(c.text), std::string::npos) << c.name << "\n" << Faults(r);
  }
}

// ---- JPEG pages --------------------------------------------------------------

struct JpegJob {
  Bytes bytes;
  size_t pageEnd = 0;
  size_t firstBlock = 0;
};

// Width and height are what the page start announces, apart from the size coded in the JPEG, so a
// test can make the two disagree. pageEnd is marked before the page end command, where faults of
// the whole image are expected.
JpegJob OneJpegPage(const Bytes& jpeg, uint16_t w, uint16_t h, size_t blockSize = 1024) {
  test::JpegPageParams p;
  p.width = w;
  p.height = h;
  JpegJob j;
  StreamBuilder b;
  b.JobStart(0x02).JpegPageStart(p);
  j.firstBlock = b.Mark();
  b.JpegData(jpeg, blockSize);
  j.pageEnd = b.Mark();
  b.JpegPageEnd().JobEnd();
  j.bytes = b.bytes;
  return j;
}

TEST(DecodeJpeg, AcceptsCompletePagesAndNamesBrokenOnes) {
  const Bytes jpeg = test::EncodeJpeg(test::GradientPixels(64, 40), 64, 40);
  {
    Recorder r;
    const DecodeSummary s = Analyze(OneJpegPage(jpeg, 64, 40).bytes, r);
    EXPECT_EQ(s.kind, JobKind::kJpeg);
    EXPECT_EQ(s.problems, 0u) << Faults(r);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].jpegBytes, jpeg.size());
    EXPECT_EQ(r.pages[0].jpeg.width, 64);
  }
  std::vector<FaultCase> cases;
  {
    // The EOI marker is the last two bytes of a JPEG.
    JpegJob j = OneJpegPage(Bytes(jpeg.begin(), jpeg.end() - 2), 64, 40);
    cases.push_back({"no EOI", j.bytes, j.pageEnd, "ends before EOI"});
  }
  {
    JpegJob j = OneJpegPage(jpeg, 64, 41);
    cases.push_back({"size differs from \"p\"", j.bytes, j.pageEnd, "\"p\" announced 64 x 41"});
  }
  {
    // Each empty comment segment adds 4 bytes ahead of EOI, so the image stays valid while it
    // grows to at least 5000 bytes. The block size of 5000 then makes the first block exceed the
    // limit.
    Bytes big = jpeg;
    while (big.size() < 5000) big.insert(big.end() - 2, {0xFF, 0xFE, 0x00, 0x02});  // COM segments
    JpegJob j = OneJpegPage(big, 64, 40, 5000);
    cases.push_back({"block over 4096 bytes", j.bytes, j.firstBlock, "at most 4096"});
  }
  {
    JpegJob j = OneJpegPage(jpeg, 64, 40);
    cases.push_back({"cut in a block", Bytes(j.bytes.begin(), j.bytes.begin() + static_cast<long>(j.firstBlock + 10)),
                     j.firstBlock + 10, "the stream ends inside a JPEG data block"});
  }
  for (const FaultCase& c : cases) {
    Recorder r;
    Analyze(c.bytes, r);
    ASSERT_FALSE(r.faults.empty()) << c.name;
    EXPECT_EQ(r.faults[0].offset, c.offset) << c.name << "\n" << Faults(r);
    EXPECT_NE(r.faults[0].message.find(c.text), std::string::npos) << c.name << "\n" << Faults(r);
  }
}

// ---- page start variants and the listing ---------------------------------------

// "s" FF with a width (custom paper) and without; margins that show mirroring.
TEST(DecodePageStart, ReadsPaperFormsAndMirroring) {
  for (int form = 0; form < 2; ++form) {
    const Mode& m = kModes[3];
    Job job = OnePageJob(m);
    Bytes b = job.bytes;
    // Adds up the lengths of the page start commands ahead of "s", 26 bytes in all. The assertion
    // below catches a change in that layout before the wrong byte is patched.
    const size_t s = job.pageStart + 5 + 3 + 2 + 2 + 2 + 3 + 3 + 4 + 2;  // the "s" command
    ASSERT_EQ(b[s], 's');
    if (form == 0) {
      b[s + 1] = 0xFF;
      // The width is stored low byte first: 84 02 is 0x0284 = 644 ninetieths of an inch. The
      // insertion makes "s" four bytes long, so "S" moves from s + 2 to s + 4.
      b.insert(b.begin() + static_cast<long>(s + 2), {0x84, 0x02});
    } else {
      b[s + 1] = 0xFF;
    }
    const size_t margins = s + (form == 0 ? 4 : 2);
    ASSERT_EQ(b[margins], 'S');
    // The margins are two-byte values in the order top, bottom, left, right. The left one was 66,
    // so its high byte is already 0 and writing the low byte is enough.
    b[margins + 5] = 10;  // left margin 10 against a right margin of 66
    Recorder r;
    EXPECT_EQ(Analyze(b, r).problems, 0u) << Faults(r);
    ASSERT_EQ(r.pages.size(), 1u);
    const PageSetup& setup = r.pages[0].setup;
    EXPECT_EQ(setup.customWidth, form == 0);
    EXPECT_EQ(setup.widthNinetieths, form == 0 ? 644 : 0);
    EXPECT_EQ(setup.paperId, -1);
    EXPECT_TRUE(setup.mirrorDetected);
    EXPECT_EQ(setup.margins[2], 10);
  }
}

std::string Listing(const Bytes& bytes, bool verbose, int* status) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  *status = ListStream(bytes.data(), bytes.size(), out, verbose);
  // open_memstream() sets text and size only on a flush or close, so the string can be built only
  // after this. The buffer then belongs to the caller, who has to free it.
  std::fclose(out);
  std::string listing(text, size);
  std::free(text);
  return listing;
}

// Pass 2 stands at 7440 units, and 7440 / 24000 gives the expected 0.3100 inch. Record lines
// starting with "  G: row" may appear only in the verbose listing, and the status turns from 0 to
// 1 once a fault is listed.
TEST(ListStream, DescribesCommandsAndCollapsesRuns) {
  int status = -1;
  const std::string text = Listing(OnePageJob(kModes[3]).bytes, false, &status);
  EXPECT_EQ(status, 0);
  for (const char* expected :
       {"00 x4096", "zero bytes x4096: job start", "R: resolution 600x600 dpi",
        "I: print mode colour, 2 bits per dot", "s: paper A4", "P: passes of 93 nozzle rows",
        "S: margins (1/600 inch) top 116, bottom 164, left 66, right 66",
        "mirroring cannot be told from the stream", "zero bytes x768",
        "pass 2: feed 3720 (1 F), paper at 0.3100 inch; 465 slots, 4 G",
        "form feed: end of page 1 (3 passes", "raster job, 1 page, 3 passes: no faults"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("  G: row"), std::string::npos);
  const std::string verbose = Listing(OnePageJob(kModes[3]).bytes, true, &status);
  EXPECT_NE(verbose.find("  G: row 5 cyan, "), std::string::npos) << verbose;

  Bytes damaged = OnePageJob(kModes[3]).bytes;
  damaged.pop_back();
  const std::string faulty = Listing(damaged, false, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(faulty.find("!! the job end has 4095 zero bytes"), std::string::npos) << faulty;
}

TEST(CheckStream, PrintsFaultsWithOffsetsAndExitStatus) {
  Bytes damaged = OnePageJob(kModes[3]).bytes;
  damaged.pop_back();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(CheckStream(damaged.data(), damaged.size(), out), 1);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);
  // The missing byte is noticed at the end of the data, so the expected offset equals the
  // shortened size.
  const std::string offset = "offset " + std::to_string(damaged.size()) + " (0x";
  EXPECT_NE(report.find(offset), std::string::npos) << report;
  EXPECT_NE(report.find("1 fault\n"), std::string::npos) << report;

  FILE* sink = std::fopen("/dev/null", "w");
  const Bytes good = OnePageJob(kModes[3]).bytes;
  EXPECT_EQ(CheckStream(good.data(), good.size(), sink), 0);
  std::fclose(sink);
}

}  // namespace
}  // namespace unprint
