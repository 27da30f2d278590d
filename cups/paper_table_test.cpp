// The paper table against libcups' own media names: each paper's PWG name
// is a name libcups knows, for the paper's size.
#include "src_header/kxfiletool/paper_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <cups/cups.h>
#include <cups/pwg.h>

namespace {

TEST(PaperTableTest, PwgNamesNameThePapersSizes) {
  for (const PaperEntry& p : kPaperTable) {
    const pwg_media_t* media = pwgMediaForPWG(p.pwgName);
    ASSERT_NE(media, nullptr) << p.keyword << ": " << p.pwgName;
    EXPECT_STREQ(media->pwg, p.pwgName) << p.keyword;
    // PWG names give the short side first; a rotated paper is fed wide.
    int width = PWG_FROM_POINTS(PaperWidthPt(p));
    int length = PWG_FROM_POINTS(PaperLengthPt(p));
    if (width > length) std::swap(width, length);
    EXPECT_LE(std::abs(media->width - width), 1) << p.keyword;
    EXPECT_LE(std::abs(media->length - length), 1) << p.keyword;
  }
}

// Bordered and borderless twins share everything but the keyword, the PPD
// name and the text.
TEST(PaperTableTest, BorderlessPapersFollowTheirTwin) {
  for (const PaperEntry& p : kPaperTable) {
    if (!IsBorderlessPaper(p)) continue;
    const std::string ppdName = p.ppdName;
    ASSERT_EQ(ppdName.size() > 10 && ppdName.ends_with(".Fullbleed"), true) << p.keyword;
    const PaperEntry* twin = nullptr;
    for (const PaperEntry& q : kPaperTable) {
      if (ppdName == std::string(q.ppdName) + ".Fullbleed") twin = &q;
    }
    ASSERT_NE(twin, nullptr) << p.keyword;
    EXPECT_EQ(twin->code, p.code) << p.keyword;
    EXPECT_STREQ(twin->pwgName, p.pwgName) << p.keyword;
    EXPECT_EQ(PaperWidthPt(*twin), PaperWidthPt(p)) << p.keyword;
    EXPECT_EQ(PaperLengthPt(*twin), PaperLengthPt(p)) << p.keyword;
    EXPECT_FALSE(twin->envelope) << p.keyword;
  }
}

}  // namespace
