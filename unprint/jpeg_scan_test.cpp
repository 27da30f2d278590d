/*
 * Tests the JPEG marker walk on a small image made with libjpeg: first whole, in blocks of several
 * sizes, then cut, without its start, with a byte too many, and empty. Both the verdict and the
 * reported stream offset are checked.
 */
#include "unprint/jpeg_scan.h"

#include <gtest/gtest.h>

#include "unprint/jpeg_test_support.h"

namespace unprint {
namespace {

std::vector<uint8_t> SampleJpeg() {
  return test::EncodeJpeg(test::GradientPixels(40, 24), 40, 24);
}

// The image is walked across arbitrary block boundaries.
TEST(JpegScan, AcceptsCompleteImageInAnyBlocks) {
  const std::vector<uint8_t> jpeg = SampleJpeg();
  // Blocks of 1 byte split every marker and length, 7 bytes cut at shifting places, and 1024 bytes
  // give large pieces.
  for (size_t block : {size_t{1}, size_t{7}, size_t{1024}}) {
    JpegScan scan;
    for (size_t at = 0; at < jpeg.size(); at += block) {
      // The base of 1000 stands for an image that begins in the middle of a stream.
      JpegScanFeed(scan, jpeg.data() + at, std::min(block, jpeg.size() - at), 1000 + at);
    }
    EXPECT_EQ(JpegScanFinish(scan), nullptr) << block;
    EXPECT_TRUE(scan.baseline);
    EXPECT_EQ(scan.width, 40);
    EXPECT_EQ(scan.height, 24);
    EXPECT_EQ(scan.components, 3);
  }
}

TEST(JpegScan, ReportsIncompleteImagesAtTheirOffset) {
  const std::vector<uint8_t> jpeg = SampleJpeg();
  {  // cut before EOI
    JpegScan scan;
    // The last two bytes are the EOI marker, FF D9.
    JpegScanFeed(scan, jpeg.data(), jpeg.size() - 2, 0);
    EXPECT_STREQ(JpegScanFinish(scan), "the image ends before EOI (FF D9)");
  }
  {  // no SOI: the image starts with its APP0 segment's length
    JpegScan scan;
    // Skips SOI and the APP0 marker, two bytes each. The first byte fed is then not FF, so the
    // fault lies at the start offset itself.
    JpegScanFeed(scan, jpeg.data() + 4, jpeg.size() - 4, 500);
    ASSERT_NE(JpegScanFinish(scan), nullptr);
    EXPECT_EQ(scan.faultOffset, 500u);
  }
  {  // a byte after EOI
    std::vector<uint8_t> longer = jpeg;
    longer.push_back(0x00);
    JpegScan scan;
    JpegScanFeed(scan, longer.data(), longer.size(), 10);
    EXPECT_STREQ(JpegScanFinish(scan), "data after EOI");
    // The extra byte has index jpeg.size(), counted from the start offset of 10.
    EXPECT_EQ(scan.faultOffset, 10 + jpeg.size());
  }
  {  // nothing at all
    JpegScan scan;
    EXPECT_STREQ(JpegScanFinish(scan), "the page holds no JPEG data");
  }
}

}  // namespace
}  // namespace unprint
