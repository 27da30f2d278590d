// The committed built-in tables are exactly what the generator makes, and
// the generator keeps every fixed value.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "color/builtin_tables.h"
#include "tools/colorgen/color_model.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Colorgen, CommittedTablesEqualTheModel) {
  std::vector<colorgen::Grid> grids = colorgen::MakeAllGrids();
  std::vector<colorgen::CurveSet> sets = colorgen::MakeAllCurveSets();
  ASSERT_EQ(grids.size(), static_cast<size_t>(kBuiltInGridCount));
  ASSERT_EQ(sets.size(), static_cast<size_t>(kBuiltInCurveSetCount));
  for (int n = 0; n < kBuiltInGridCount; ++n)
    for (int i = 0; i < kGridValueCount; ++i)
      ASSERT_EQ(kBuiltInGrids[n][i], grids[n][i]) << "grid " << n + 1 << " value " << i;
  for (int s = 0; s < kBuiltInCurveSetCount; ++s) {
    EXPECT_EQ(kBuiltInInkLimits[s], colorgen::CurveSetParameters()[s].inkLimit);
    for (int i = 0; i < kCurveSetValueCount; ++i)
      ASSERT_EQ(kBuiltInCurveSets[s][i], sets[s][i]) << "curve set " << s << " value " << i;
  }
  // The files themselves, headers included, are the generator's output.
  EXPECT_EQ(ReadText(std::string(KX_SOURCE_DIR) + "/color/builtin_grids.cpp"),
            colorgen::GridSourceText(grids));
  EXPECT_EQ(ReadText(std::string(KX_SOURCE_DIR) + "/color/builtin_curves.cpp"),
            colorgen::CurveSourceText(sets));
}

TEST(Colorgen, FixedValuesHold) {
  EXPECT_TRUE(colorgen::CheckFixedValues(colorgen::MakeAllGrids(), colorgen::MakeAllCurveSets()).empty());
}

TEST(Colorgen, ChangedMidGreyIsCaught) {
  // A parameter change that breaks a fixed value is refused by the check
  // (colorgen then writes nothing).
  std::vector<colorgen::Grid> grids = colorgen::MakeAllGrids();
  colorgen::GridParams p = colorgen::GridParameters()[0];
  p.midGrey[0] = 207;
  grids[0] = colorgen::MakeGrid(p);
  EXPECT_FALSE(colorgen::CheckFixedValues(grids, colorgen::MakeAllCurveSets()).empty());
}

}  // namespace
