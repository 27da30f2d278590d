#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "src_header/kxfiletool/kxfiletool.h"

namespace {

TEST(ModelList, FiftyOneModelsAndAnEmptyEnd) {
  ASSERT_EQ(ModelCount(), 51);
  EXPECT_STREQ(kModelList[51].upper, "");
  EXPECT_STREQ(kModelList[51].lower, "");
}

TEST(ModelList, TwoFormsOfEachNameFitTheRecord) {
  std::set<std::string> seen;
  for (int i = 0; i < ModelCount(); ++i) {
    const ModelName& model = kModelList[i];
    SCOPED_TRACE(model.upper);
    const size_t length = std::strlen(model.upper);
    ASSERT_EQ(std::strlen(model.lower), length);
    // Fits printerModel and printerName with their end of string.
    EXPECT_LT(length, sizeof(RcInfo{}.printerModel));
    for (size_t k = 0; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(model.upper[k]);
      EXPECT_TRUE(std::isupper(c) || std::isdigit(c) || c == '-') << "character " << k;
      EXPECT_EQ(model.lower[k], static_cast<char>(std::tolower(c))) << "character " << k;
    }
    EXPECT_TRUE(seen.insert(model.upper).second) << "listed twice";
  }
}

// The first model whose name occurs in the section name wins, so a name
// that contains another listed name must come before it.
TEST(ModelList, LongerNamesComeBeforeTheNamesTheyContain) {
  for (int later = 0; later < ModelCount(); ++later) {
    for (int earlier = 0; earlier < later; ++earlier) {
      EXPECT_EQ(std::strstr(kModelList[later].upper, kModelList[earlier].upper), nullptr)
          << kModelList[later].upper << " would resolve to " << kModelList[earlier].upper;
    }
  }
}

}  // namespace
