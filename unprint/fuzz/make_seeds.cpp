// Writes well-formed command streams (built from the vocabulary, like the
// tests' streams) into the directory named on the command line, as the
// fuzzer's starting corpus.
#include <cstdio>
#include <string>

#include "unprint/stream_builder.h"
#include "unprint/jpeg_test_support.h"

namespace {

using unprint::test::Bytes;
using unprint::test::PassSlots;
using unprint::test::RasterPageParams;
using unprint::test::StreamBuilder;

// Holds the page start bytes of a mode and the geometry its passes must have; RasterJob() copies
// the former into the page start and sizes the slots and feeds by the latter.
struct SeedMode {
  const char* name;
  uint8_t rA, rB, mode, pX, pY;
  uint32_t nozzles, slotsPerRow, feedUnit;
};

// Nozzles must equal pY + 1 - pX, as in 0x2D + 1 - 3 = 43. The first entry also serves the hold
// seed in main().
constexpr SeedMode kModes[] = {
    {"150", 0x02, 0x00, 0x10, 0x00, 0x5D, 94, 5, 160},
    {"150mono", 0x11, 0x00, 0x00, 0x00, 0x5D, 94, 2, 160},
    {"300", 0x02, 0x01, 0x31, 0x01, 0x5D, 93, 5, 80},
    {"600", 0x02, 0x02, 0x31, 0x01, 0x5D, 93, 5, 40},
    {"600black", 0x02, 0x02, 0x30, 0x01, 0x5D, 93, 2, 40},
    {"1200", 0x03, 0x03, 0x31, 0x01, 0x5D, 93, 5, 20},
    {"2400", 0x03, 0x04, 0x31, 0x01, 0x5D, 93, 5, 10},
    {"6000", 0x03, 0x06, 0x31, 0x03, 0x2D, 43, 5, 4},
};

bool Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose() stands first so that the file is closed even after a short write; it also reports
  // data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

Bytes Line(uint32_t seed) {
  Bytes line(16, 0);
  // Seeds here reach 2 * 4 + 3 = 11, so this byte stays between 0x81 and 0x8C and never becomes
  // zero.
  line[seed % 16] = static_cast<uint8_t>(0x81 + seed);
  line[(seed * 5 + 2) % 16] = 0xFF;
  return line;
}

Bytes RasterJob(const SeedMode& m, int pages, bool hold) {
  RasterPageParams p;
  p.rA = m.rA;
  p.rB = m.rB;
  p.printMode = m.mode;
  p.pX = m.pX;
  p.pY = m.pY;
  StreamBuilder b;
  b.JobStart();
  for (int page = 0; page < pages; ++page) {
    b.RasterPageStart(p);
    for (uint32_t pass = 0; pass < 3; ++pass) {
      PassSlots slots(m.nozzles, m.slotsPerRow);
      for (int ink = m.slotsPerRow == 5 ? 0 : 3; ink < 4; ++ink) {
        // Spreads the inks over different rows: pass 2 with ink 3 lands in row 17.
        slots.Set((pass * 7 + static_cast<uint32_t>(ink)) % m.nozzles, ink, Line(pass * 4 + static_cast<uint32_t>(ink)));
      }
      b.Feed(m.nozzles * m.feedUnit).Pass(slots);
      // The "t" goes out after the second pass, so the third is the held tail. The last page gets
      // none, because no page follows it.
      if (hold && pass == 1 && page + 1 < pages) b.Release();
    }
    b.Feed(m.nozzles * m.feedUnit);
    b.FormFeed(hold);
  }
  b.JobEnd();
  return b.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // Write() stands before "&& ok" so that every seed is tried even after one has failed; the exit
  // status still becomes 1.
  for (const SeedMode& m : kModes) ok = Write(dir, std::string("raster-") + m.name, RasterJob(m, 1, false)) && ok;
  ok = Write(dir, "raster-hold", RasterJob(kModes[0], 2, true)) && ok;
  const Bytes jpeg = unprint::test::EncodeJpeg(unprint::test::GradientPixels(24, 16), 24, 16);
  unprint::test::JpegPageParams jp;
  jp.width = 24;
  jp.height = 16;
  StreamBuilder b;
  b.JobStart(0x02).JpegPageStart(jp).JpegData(jpeg, 200).JpegPageEnd().JobEnd();
  ok = Write(dir, "jpeg", b.bytes) && ok;
  return ok ? 0 : 1;
}
