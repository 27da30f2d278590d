// kxcolortool's table files: what it writes and what listing reports.
#include "tools/kxcolortool/table_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "color/builtin_tables.h"
#include "color/color_tables.h"

namespace {

// The process id keeps test processes that run at the same time from writing over one another's
// files.
std::string TempPath(const char* name) { return "/tmp/kxcolortool_test_" + std::to_string(getpid()) + name; }

TEST(TableFile, BuiltInFileStoresEachTableOnceAndEachTagOnce) {
  // Index 4 is left out because it has no tag requests, which the last check of this test
  // confirms.
  for (int index : {0, 1, 2, 3, 5, 6, 7}) {
    kxcolor::TableFile file = kxcolor::BuiltInTableFile(index);
    std::set<uint32_t> tags;
    // The second member of insert's result is false when the tag was already in the set, so a
    // repeated directory tag fails here.
    for (const kxcolor::TableEntry& e : file.directory) EXPECT_TRUE(tags.insert(e.tag).second) << std::hex << e.tag;
    for (const kxcolor::TagRequest& r : kxcolor::TagRequests(index)) {
      EXPECT_TRUE(tags.count(r.gridTag)) << r.settings;
      EXPECT_TRUE(tags.count(r.curveTag)) << r.settings;
    }
    // At most the six grids and four curve sets.
    EXPECT_LE(file.blocks.size(), 10u);
  }
  EXPECT_TRUE(kxcolor::TagRequests(4).empty());
}

TEST(TableFile, SharedTagsNameThe600DpiTables) {
  // Inkjet paper asks tag 0x8122 at 150, 300 and 600 dpi; the file holds the
  // 600 dpi (S1440) curves for it.
  int found = 0;
  for (const kxcolor::TagRequest& r : kxcolor::TagRequests(1)) {
    if (r.curveTag != 0xC122) continue;
    EXPECT_EQ(r.curveSetIndex, CURVES_S1440) << r.settings;
    ++found;
  }
  // Without this count the test would also pass when no request carried the tag, since the loop
  // would then check nothing.
  EXPECT_EQ(found, 2);  // diffusion and dither
}

TEST(TableFile, ListingReportsSizesInkLimitsAndFaults) {
  kxcolor::TableFile file;
  file.blocks.push_back(kxcolor::BuiltInGridBlock(3));
  file.blocks.push_back(kxcolor::BuiltInCurveBlock(CURVES_S2384));
  // Entry 1 announces 4 bytes more than a curve block, entry 2 repeats the first tag, and entry 3
  // names the curve block under a tag that is expected to be listed as "other".
  file.directory = {{0x8022, 0}, {0xC022, 1, kCurveBlockBytes + 4}, {0x8022, 0}, {0x1234, 1}};
  std::vector<uint8_t> bytes = kxcolor::EncodeTableFile(file);
  // Changes a byte of the 128-byte header to bring about the version problem counted below.
  bytes[9] = 0x10;
  std::string path = TempPath("list.bcm");
  ASSERT_TRUE(kxcolor::WriteBytes(path, bytes));
  kxcolor::Inspection s = kxcolor::InspectTableFile(path);
  unlink(path.c_str());
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.fileSize, bytes.size());
  EXPECT_EQ(s.tagCount, 4u);
  ASSERT_EQ(s.entries.size(), 4u);
  EXPECT_STREQ(s.entries[0].kind, "grid");
  EXPECT_EQ(s.entries[0].size, kGridBlockBytes);
  EXPECT_STREQ(s.entries[1].kind, "curves");
  EXPECT_TRUE(s.entries[1].hasInkLimit);
  EXPECT_EQ(s.entries[1].inkLimit, 2384);
  EXPECT_STREQ(s.entries[3].kind, "other");
  // Version, the curve block size and the repeated tag.
  EXPECT_EQ(s.problems.size(), 3u) << kxcolor::FormatInspection(path, s);

  // The tag count still says 4, so the announced directory no longer fits in the file.
  bytes.resize(150);  // ends inside the second directory entry
  ASSERT_TRUE(kxcolor::WriteBytes(path, bytes));
  s = kxcolor::InspectTableFile(path);
  unlink(path.c_str());
  bool pastEnd = false;
  for (const std::string& p : s.problems) pastEnd |= p.find("directory runs past") != std::string::npos;
  EXPECT_TRUE(pastEnd) << kxcolor::FormatInspection(path, s);
}

TEST(TableFile, TableIndexFromFileName) {
  EXPECT_EQ(kxcolor::TableIndexOfPath("/opt/x/kxio08b.bcm"), 0);
  EXPECT_EQ(kxcolor::TableIndexOfPath("kxio08bg.bcm"), 7);
  // A letter outside the known names gives -1 even though the rest of the name has the right form.
  EXPECT_EQ(kxcolor::TableIndexOfPath("dir/kxio08bd.bcm"), -1);
  EXPECT_EQ(kxcolor::TableIndexOfPath("table.bcm"), -1);
}

}  // namespace
