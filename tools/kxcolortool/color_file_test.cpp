// The colour table file reader: paths, every rejection rule on small
// fixture files, and a round trip through files written by kxcolortool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "color/builtin_tables.h"
#include "color/color_test_support.h"
#include "tools/kxcolortool/table_file.h"

namespace {

using kxcolor::BlockKind;
using kxcolor::TableBlock;
using kxcolor::TableEntry;
using kxcolor::TableFile;

// SmallFile lists its two blocks under these tags and ReadBytes asks for the same two, so changing
// a single digit in a file's directory, such as 0x8022 to 0x8023, is enough to make a lookup fail.
constexpr uint32_t kGridTag = 0x8022;
constexpr uint32_t kCurveTag = 0xC022;

// A temporary file removed at the end of the test.
class TempFile {
 public:
  // mkstemp creates the file and hands back an open descriptor. Only the name is wanted, so the
  // descriptor is closed at once and WriteBytes later fills the file by path.
  TempFile() {
    char name[] = "/tmp/kxcolor_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  // Runs even when an ASSERT leaves the test early, so failed tests leave no files in /tmp.
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Grids and curve sets with a recognisable pattern per seed.
TableBlock PatternGrid(int seed) {
  TableBlock b{BlockKind::kGrid, std::vector<uint16_t>(kGridValues), 0};
  // The modulus keeps each value within 0..1023, the range a grid must have to be accepted. Seeds
  // 1 and 2 differ at every index, so a test can tell which grid was read.
  for (uint32_t i = 0; i < kGridValues; ++i) b.values[i] = static_cast<uint16_t>((i * 7 + seed) % 1024);
  return b;
}

TableBlock PatternCurves(int seed, uint16_t inkLimit) {
  TableBlock b{BlockKind::kCurves, std::vector<uint16_t>(kCurveValues), inkLimit};
  // Curve values are not held to 1023: the last one, 2303 * 31 + 1 = 71394, wraps to 5858 in 16
  // bits, and the reader still has to accept the set.
  for (uint32_t i = 0; i < kCurveValues; ++i) b.values[i] = static_cast<uint16_t>(i * 31 + seed);
  return b;
}

// A file with one grid (tag 0x8022) and one curve set (tag 0xC022).
TableFile SmallFile() {
  TableFile f;
  f.blocks = {PatternGrid(1), PatternCurves(1, 3072)};
  f.directory = {{kGridTag, 0}, {kCurveTag, 1}};
  return f;
}

// The patterns are compared inside ReadBytes because the job that owns the buffer is gone once it
// returns.
struct ReadOutcome {
  int result;
  bool gridIsSeed1;
  bool curvesAreSeed1;
  uint16_t inkLimit;
};

// Reads `bytes` as a table file, through a file or from memory.
ReadOutcome ReadBytes(const std::vector<uint8_t>& bytes, bool fromMemory = false) {
  TempFile file;
  if (!fromMemory) {
    EXPECT_TRUE(kxcolor::WriteBytes(file.path(), bytes));
  }
  ColorJob job;
  job->gridTag = kGridTag;
  job->curveTag = kCurveTag;
  // One buffer receives both tables: the curve set at its start and the grid kCurveAreaBytes
  // further on. The tags and both pointers must be set before the reader runs.
  job->curveSource = reinterpret_cast<const uint16_t*>(job->colorTableBuffer);
  job->gridLoadArea = reinterpret_cast<uint16_t*>(job->colorTableBuffer + kCurveAreaBytes);
  int result = fromMemory ? ReadColorTableBytes(job.get(), bytes.data(), bytes.size())
                          : ReadColorTableFile(job.get(), file.path().c_str());
  std::vector<uint16_t> grid(job->gridLoadArea, job->gridLoadArea + kGridValues);
  std::vector<uint16_t> curves(job->curveSource, job->curveSource + kCurveValues);
  // Only the values of the expected curve set are compared, so the ink limit of 0 passed here has
  // no effect. The limit that was read is returned separately.
  return {result, grid == PatternGrid(1).values, curves == PatternCurves(1, 0).values, job->inkLimit};
}

TEST(ColorTablePath, ModelDirectoryAndFileName) {
  char path[kColorTablePathBytes];
  ASSERT_TRUE(BuildColorTablePath(path, "kx5000", 1));
  EXPECT_STREQ(path, "/opt/kestrin/Printers/kx5000/inf/lut/kxio08ba.bcm");
  const struct {
    int index;
    const char* name;
  } kNames[] = {{0, "kxio08b.bcm"},  {1, "kxio08ba.bcm"}, {2, "kxio08bb.bcm"}, {3, "kxio08bc.bcm"},
                {5, "kxio08be.bcm"}, {6, "kxio08bf.bcm"}, {7, "kxio08bg.bcm"}};
  // Index 0 has no letter, 1 to 3 add a to c, and 5 to 7 add e to g. Index 4 has no file name.
  for (const auto& n : kNames) EXPECT_STREQ(ColorTableFileName(n.index), n.name);
  // An empty model leaves the model level of the path empty.
  ASSERT_TRUE(BuildColorTablePath(path, "", 0));
  EXPECT_STREQ(path, "/opt/kestrin/Printers//inf/lut/kxio08b.bcm");
  // A model name of the longest kind (31 characters) fits; longer text is cut there.
  std::string longest(31, 'm');
  // The finished path has 22 + 31 + 9 + 12 = 74 characters, so kColorTablePathBytes must be at
  // least 75 with the terminating zero.
  ASSERT_TRUE(BuildColorTablePath(path, (longest + "xyz").c_str(), 7));
  EXPECT_EQ(std::string(path), "/opt/kestrin/Printers/" + longest + "/inf/lut/kxio08bg.bcm");
  for (int index : {-1, 4, 8}) EXPECT_FALSE(BuildColorTablePath(path, "kx5000", index)) << index;
}

TEST(ColorTableFile, MissingFileIsAFailedLoad) {
  ColorJob job;
  job->printerModel = "no-such-model";
  job->gridLoadArea = reinterpret_cast<uint16_t*>(job->colorTableBuffer + kCurveAreaBytes);
  EXPECT_EQ(LoadColorTables(job.get(), 0), 0);
  EXPECT_EQ(LoadColorTables(job.get(), 4), 0);  // index 4 names no file
  EXPECT_EQ(ReadColorTableFile(job.get(), "/nonexistent/kxio08b.bcm"), 0);
}

TEST(ColorTableFile, GoodFileIsReadAsStored) {
  ReadOutcome r = ReadBytes(kxcolor::EncodeTableFile(SmallFile()));
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(r.gridIsSeed1);
  EXPECT_TRUE(r.curvesAreSeed1);
  EXPECT_EQ(r.inkLimit, 3072);  // header bytes 12-13 are 00 0C
}

// A case changes the file at one of two stages. An edit works on blocks and tags before encoding,
// so the encoder still lays out a consistent file; a patch damages the finished bytes.
struct RejectionCase {
  const char* name;
  std::function<void(TableFile&)> edit;           // on the file's contents
  std::function<void(std::vector<uint8_t>&)> patch;  // on its bytes
  // An expected 1 also requires the seed 1 tables and an ink limit of 3072, not just a successful
  // return.
  int result;
};

void NoEdit(TableFile&) {}
void NoPatch(std::vector<uint8_t>&) {}

TEST(ColorTableFile, AcceptanceAndRejectionRules) {
  // The patches rely on the layout: version at bytes 8-9, big-endian tag count at 128-131, first
  // entry's tag at 132 and its block offset at 136. The offset 0xFFFFFFF0 tests overflow: adding
  // the grid block's 39336 bytes in 32 bits would wrap to 39320, which lies inside the file, yet
  // the load must fail.
  const RejectionCase kCases[] = {
      {"version 02 00 with other bytes at 10-11", NoEdit,
       [](std::vector<uint8_t>& b) { b[10] = 0xFF, b[11] = 0x7F; }, 1},
      {"version 02 10", NoEdit, [](std::vector<uint8_t>& b) { b[9] = 0x10; }, 0},
      {"version 03 00", NoEdit, [](std::vector<uint8_t>& b) { b[8] = 3; }, 0},
      {"tag count 0", NoEdit, [](std::vector<uint8_t>& b) { b[131] = 0; }, 0},
      {"tag count beyond the directory", NoEdit, [](std::vector<uint8_t>& b) { b[128] = 0x7F; }, 1},
      {"grid tag missing", [](TableFile& f) { f.directory[0].tag = 0x8023; }, NoPatch, 0},
      {"curve tag missing (grid already read)", [](TableFile& f) { f.directory[1].tag = 0xC023; }, NoPatch,
       0},
      {"curve tag beyond the tag count", NoEdit, [](std::vector<uint8_t>& b) { b[131] = 1; }, 0},
      {"grid block size 39338 with complete data",
       [](TableFile& f) { f.directory[0].sizeOverride = kGridBlockBytes + 2; }, NoPatch, 0},
      {"curve block size 4642", [](TableFile& f) { f.directory[1].sizeOverride = kCurveBlockBytes + 2; },
       NoPatch, 0},
      {"curve block stored before the grid block",
       [](TableFile& f) {
         // Directory entries name blocks by index, so swapping the blocks means renumbering the
         // entries too; otherwise the grid tag would name the curve block.
         std::swap(f.blocks[0], f.blocks[1]);
         f.directory = {{kGridTag, 1}, {kCurveTag, 0}};
       },
       NoPatch, 1},
      {"curve tag listed before the grid tag",
       [](TableFile& f) { std::swap(f.directory[0], f.directory[1]); }, NoPatch, 1},
      {"grid tag listed twice: the first entry wins",
       [](TableFile& f) {
         // The extra grid becomes block 2. If the last entry won, the seed 2 grid would be loaded
         // and gridIsSeed1 would be false.
         f.blocks.push_back(PatternGrid(2));
         f.directory = {{kGridTag, 0}, {kGridTag, 2}, {kCurveTag, 1}};
       },
       NoPatch, 1},
      {"block offset beyond the end of the file", NoEdit,
       [](std::vector<uint8_t>& b) { b[136] = 0x40; }, 0},
      {"block offset just below 4 GiB", NoEdit,
       [](std::vector<uint8_t>& b) { b[136] = b[137] = b[138] = 0xFF, b[139] = 0xF0; }, 0},
      {"grid value above 1023", [](TableFile& f) { f.blocks[0].values[4000] = 1024; }, NoPatch, 0},
      {"file ends inside the curve block", NoEdit, [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); },
       0},
      {"file ends inside the grid block",
       [](TableFile& f) { std::swap(f.blocks[0], f.blocks[1]), f.directory = {{kGridTag, 1}, {kCurveTag, 0}}; },
       [](std::vector<uint8_t>& b) { b.resize(b.size() - 1000); }, 0},
      {"file ends inside the directory", NoEdit, [](std::vector<uint8_t>& b) { b.resize(140); }, 0},
      {"file ends inside the header", NoEdit, [](std::vector<uint8_t>& b) { b.resize(9); }, 0},
      {"empty file", NoEdit, [](std::vector<uint8_t>& b) { b.clear(); }, 0},
  };
  for (const RejectionCase& c : kCases) {
    TableFile file = SmallFile();
    c.edit(file);
    std::vector<uint8_t> bytes = kxcolor::EncodeTableFile(file);
    // Cutting bytes off the end damages whichever block is stored last. That is normally the curve
    // set, so the case for a cut grid first moves the grid to the end.
    c.patch(bytes);
    // The file reader and the in-memory reader (the one the fuzz harness
    // drives) accept and refuse the same files.
    for (bool fromMemory : {false, true}) {
      SCOPED_TRACE(fromMemory ? "from memory" : "from a file");
      ReadOutcome r = ReadBytes(bytes, fromMemory);
      EXPECT_EQ(r.result, c.result) << c.name;
      // After a refusal the buffer may already hold part of the file, so its contents are checked
      // only on success.
      if (r.result == 1) {
        EXPECT_TRUE(r.gridIsSeed1) << c.name;
        EXPECT_TRUE(r.curvesAreSeed1) << c.name;
        EXPECT_EQ(r.inkLimit, 3072) << c.name;
      }
    }
  }
}

TEST(ColorTableFile, FailedLoadFallsBackToTheBuiltInTablesAsAWhole) {
  // A file without the curve tag: the grid has been read into the buffer
  // when the load fails.
  TableFile file = SmallFile();
  file.directory[1].tag = 0xC023;
  TempFile temp;
  ASSERT_TRUE(kxcolor::WriteBytes(temp.path(), kxcolor::EncodeTableFile(file)));
  ColorJob job;
  // A marker that differs from the file's 3072 and the built-in 1440, so the final check proves
  // that the fallback set the limit.
  job->inkLimit = 77;
  ASSERT_EQ(job.LoadFrom(temp.path().c_str(), kNatural), 0);
  // The value is 5 * 7 + 1 = 36, which shows that the failed load had already overwritten the grid
  // area.
  EXPECT_EQ(job->gridLoadArea[5], PatternGrid(1).values[5]);
  // Table selection then takes grid, curve set and ink limit together from
  // the built-in tables.
  UseBuiltInTables(job.get(), job.get(), kNatural);
  // This compares addresses: the job must point at the built-in grid itself, not at the grid left
  // in the buffer.
  EXPECT_EQ(job->colorGrid, kBuiltInGrids[2]);
  EXPECT_EQ(job->curveSource, kBuiltInCurveSets[CURVES_S1440]);
  EXPECT_EQ(job->inkLimit, 1440);

  // The same through the first band of a job, with no file for the model.
  ColorJob first;
  first->printerModel = "no-such-model";
  std::fill(first.tables.begin(), first.tables.end(), 0x0BAD);
  EXPECT_EQ(SelectColorTables(first.get(), first.get(), kNatural), kBuiltInGrids[2]);
  EXPECT_EQ(first->colorGrid, kBuiltInGrids[2]);
  EXPECT_EQ(first->curveSource, kBuiltInCurveSets[CURVES_S1440]);
  EXPECT_EQ(first->inkLimit, 1440);
  // The tags still record what was asked of the file, although the tables came from elsewhere.
  EXPECT_EQ(first->gridTag, 0x8022u);
  EXPECT_EQ(first->curveTag, 0xC022u);
}

// ---- Round trip through kxcolortool's files -----------------------------------

struct Settings {
  int16_t mediaType;
  uint32_t slowDrying;
  uint16_t printMode;
  uint32_t colorMatchOn;
  int natural;
  // Becomes the job's halftoneSelector and also picks the ink limiter below: 1 for the shared one,
  // otherwise the separate one.
  uint8_t selector;
};

TEST(ColorTableFile, ToolFilesAreAcceptedForEveryTagPair) {
  for (int index : {0, 1, 2, 3, 5, 6, 7}) {
    TempFile file;
    ASSERT_TRUE(kxcolor::WriteBytes(file.path(), kxcolor::EncodeTableFile(kxcolor::BuiltInTableFile(index))));
    // The index is passed in because the temporary name does not follow the kxio08*.bcm pattern.
    std::vector<kxcolor::VerifyResult> results = kxcolor::VerifyTableFile(file.path(), index);
    // Without this check, an empty result would let the loop below pass without testing anything.
    EXPECT_FALSE(results.empty());
    for (const kxcolor::VerifyResult& r : results)
      EXPECT_TRUE(r.accepted) << r.request.settings;
    kxcolor::Inspection inspection = kxcolor::InspectTableFile(file.path());
    EXPECT_TRUE(inspection.problems.empty()) << kxcolor::FormatInspection(file.path(), inspection);
  }
}

TEST(ColorTableFile, ToolFilesConvertLikeTheBuiltInTables) {
  const Settings kSettings[] = {
      {MEDIA_PLAIN, 0, 0x2300, 1, kNatural, 2},   {MEDIA_PLAIN, 0, 0x300, 1, kNotNatural, 1},
      {MEDIA_PLAIN, 1, 0x107, 0, kNatural, 1},     {MEDIA_PLAIN, 0, 0x2205, 1, kNatural, 2},
      {MEDIA_INKJET, 0, 0x2600, 1, kNotNatural, 2}, {MEDIA_KESTRIN_GLOSSY, 0, 0x2508, 0, kNatural, 2},
      {MEDIA_TRANSPARENCY, 0, 0x310, 1, kNatural, 1},
  };
  for (const Settings& s : kSettings) {
    ColorJob fromFile, builtIn;
    for (ColorJob* job : {&fromFile, &builtIn}) {
      (*job)->mediaType = s.mediaType;
      (*job)->slowDrying = s.slowDrying;
      (*job)->printMode = s.printMode;
      (*job)->colorMatchOn = s.colorMatchOn;
      (*job)->halftoneSelector = s.selector;
      (*job)->brightness = 12;
      (*job)->redKey = -20;
    }
    builtIn.UseBuiltIn(s.natural);

    TempFile file;
    // The index depends on the job's settings, so it is taken after they have been filled in.
    int index = ColorTableIndex(fromFile.get());
    ASSERT_TRUE(kxcolor::WriteBytes(file.path(), kxcolor::EncodeTableFile(kxcolor::BuiltInTableFile(index))));
    ASSERT_EQ(fromFile.LoadFrom(file.path().c_str(), s.natural), 1) << std::hex << fromFile->gridTag;

    // The two tables lie at different addresses, so their contents are compared, at two bytes a
    // value.
    EXPECT_EQ(0, std::memcmp(fromFile->colorGrid, builtIn->colorGrid, 2 * kGridValues));
    EXPECT_EQ(0, std::memcmp(fromFile->curveSource, builtIn->curveSource, 2 * kCurveValues));
    EXPECT_EQ(fromFile->inkLimit, builtIn->inkLimit);
    // The steps give 16 * 18 * 6 = 1728 colours for each setting. They include 0 and 255 in every
    // channel as well as values between grid nodes, such as 17 between 16 and 32.
    for (int r = 0; r < 256; r += 17)
      for (int g = 0; g < 256; g += 15)
        for (int b = 0; b < 256; b += 51) {
          InkValues a = fromFile.Convert(r, g, b), c = builtIn.Convert(r, g, b);
          // Zeroed because memcmp below compares whole structures, so a byte that the limiter
          // leaves unwritten must be equal in both.
          InkValues la{}, lc{};
          if (s.selector == 1) {
            LimitInkShared(&a, &la, fromFile.get());
            LimitInkShared(&c, &lc, builtIn.get());
          } else {
            LimitInkSeparate(&a, &la, fromFile.get());
            LimitInkSeparate(&c, &lc, builtIn.get());
          }
          ASSERT_EQ(0, std::memcmp(&la, &lc, sizeof la)) << r << " " << g << " " << b;
        }
  }
}

}  // namespace
