#include "jpeg/jpeg_band.h"

#include "base/threads.h"

#include <gtest/gtest.h>

#include <string>

#include "command/capture_test_support.h"
#include "command/output_writer.h"
#include "base/job_state.h"
#include "jpeg/jpeg_encoder.h"
#include "jpeg/jpeg_test_support.h"

namespace {

// The records the JPEG band path is handed: the page setup, its own and the
// command stream's it writes to.
struct JpegTestContext : PageSetup, JpegContext, CommandContext {};

// The JPEG bytes of a stream of "G" data blocks; fails on a malformed block.
std::vector<uint8_t> Unwrap(const std::vector<uint8_t>& out, std::vector<uint32_t>* lengths = nullptr) {
  std::vector<uint8_t> jpeg;
  size_t i = 0;
  while (i < out.size()) {
    EXPECT_GE(out.size() - i, 4u);
    if (out.size() - i < 4) break;
    EXPECT_EQ(out[i], 0x47);
    EXPECT_EQ(out[i + 3], 0x00);
    const uint32_t n = out[i + 1] | (out[i + 2] << 8);
    EXPECT_LE(i + 4 + n, out.size());
    if (i + 4 + n > out.size()) break;
    if (lengths != nullptr) lengths->push_back(n);
    jpeg.insert(jpeg.end(), out.begin() + static_cast<long>(i) + 4,
                out.begin() + static_cast<long>(i + 4 + n));
    i += 4 + n;
  }
  return jpeg;
}

class JpegBandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = new JpegTestContext{};
    ASSERT_NE(ctx_, nullptr);
    ctx_->resolutionDpi = 600;
    ctx_->colorMode = 2;
    ctx_->jpegQuality = 0.5f;
    ctx_->jpegSampling = 0x22;
    ctx_->jpegPrinting = 1;
  }
  void TearDown() override {
    ReleaseJpegPage(ctx_);
    delete ctx_;
  }

  // Sends a page of `rgb` as bands of `bandRows` rows and returns what went
  // to standard output.
  std::vector<uint8_t> SendPage(std::vector<uint8_t>& rgb, int width, int height, int bandRows) {
    std::vector<uint8_t> out;
    Capture capture(ctx_, &out);
    ctx_->bandCount = static_cast<uint16_t>((height + bandRows - 1) / bandRows);
    ctx_->bandHeight = static_cast<uint16_t>(bandRows);
    ctx_->lastBandHeight = static_cast<uint16_t>(height - (ctx_->bandCount - 1) * bandRows);
    for (uint16_t b = 0; b < ctx_->bandCount; ++b) {
      ctx_->bandIndex = b;
      BandBuffer band{};
      band.width = width;
      band.rows = b + 1 == ctx_->bandCount ? ctx_->lastBandHeight : bandRows;
      band.pixelCount = band.width * band.rows;
      band.data = rgb.data() + static_cast<size_t>(b) * bandRows * width * 3;
      band.cursor = band.data;
      band.stride = width * 3;
      band.format = BAND_FORMAT_RGB;
      EXPECT_EQ(SendJpegBandData(ctx_, ctx_, ctx_, &band), StageStatus::kDone);
    }
    capture.Stop();
    return out;
  }

  JpegTestContext* ctx_ = nullptr;
};

TEST_F(JpegBandTest, DataBlocksCarryAtMostTheBlockSize) {
  struct Case {
    uint32_t length, blockSize;
    std::vector<std::vector<uint8_t>> headers;
  };
  const Case cases[] = {
      {700, 4096, {{0x47, 0xBC, 0x02, 0x00}}},
      {4096, 4096, {{0x47, 0x00, 0x10, 0x00}}},
      {8197, 4096, {{0x47, 0x00, 0x10, 0x00}, {0x47, 0x00, 0x10, 0x00}, {0x47, 0x05, 0x00, 0x00}}},
      {1, 4096, {{0x47, 0x01, 0x00, 0x00}}},
      {0, 4096, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> data(c.length);
    for (uint32_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out;
    Capture capture(ctx_, &out);
    EXPECT_EQ(SendJpegData(ctx_, data.data(), c.length, c.blockSize), 1);
    capture.Stop();
    std::vector<uint8_t> expected;
    uint32_t offset = 0;
    for (const auto& header : c.headers) {
      const uint32_t n = header[1] | (header[2] << 8);
      expected.insert(expected.end(), header.begin(), header.end());
      expected.insert(expected.end(), data.begin() + offset, data.begin() + offset + n);
      offset += n;
    }
    EXPECT_EQ(out, expected);
  }
}

// A page of 100 rows goes in chunks of 16 six times and a last chunk of 4;
// one of 97 rows ends with a chunk of one row. Both come out as one whole
// image, ending with EOI, with the APP0 densities 600 (02 58).
TEST_F(JpegBandTest, PageBecomesOneImageInDataBlocks) {
  for (int height : {100, 97}) {
    SCOPED_TRACE(height);
    auto rgb = SmoothImage(100, height);
    const auto original = rgb;
    std::vector<uint32_t> lengths;
    const std::vector<uint8_t> jpeg = Unwrap(SendPage(rgb, 100, height, height), &lengths);
    ASSERT_GT(jpeg.size(), 650u);
    for (uint32_t n : lengths) EXPECT_LE(n, kJpegBufferBytes);
    EXPECT_EQ(std::vector<uint8_t>(jpeg.begin() + 14, jpeg.begin() + 18),
              (std::vector<uint8_t>{0x02, 0x58, 0x02, 0x58}));
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9);
    const DecodedImage image = DecodeJpeg(jpeg);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, height);
    EXPECT_GE(Psnr(image.pixels, original), 30.0);
    EXPECT_EQ(rgb, original);  // the band itself is never converted
    EXPECT_EQ(ctx_->jpegEncoder, nullptr);
    EXPECT_EQ(ctx_->jpegInput, nullptr);
    // The same bytes as the encoder gives for the image on its own.
    EXPECT_EQ(jpeg, EncodeImage(PrintingConfig(100, height, 2), original).Stream());
  }
}

// Mirror and reverse printing: neither, as read; mirror only, each row
// reversed; reverse only, the page turned by 180 degrees; both, rows
// bottom-up, not reversed. The page is encoded exactly as that image.
TEST_F(JpegBandTest, OrientationsFollowMirrorAndReversePrinting) {
  const int width = 37, height = 45;
  const auto source = BusyImage(width, height, 9);
  struct Case {
    uint32_t pageFlags;
    uint32_t reversePrinting;
    bool flipRows, reverseRows;
  };
  const Case cases[] = {
      {0, 0, false, false}, {1, 0, false, true}, {2, 1, true, true}, {3, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageFlags);
    ctx_->pageFlags = c.pageFlags;
    ctx_->reversePrinting = c.reversePrinting;
    std::vector<uint8_t> turned(source.size());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sy = c.flipRows ? height - 1 - y : y;
        const int sx = c.reverseRows ? width - 1 - x : x;
        for (int k = 0; k < 3; ++k) {
          turned[(y * width + x) * 3 + k] = source[(sy * width + sx) * 3 + k];
        }
      }
    }
    auto rgb = source;
    const std::vector<uint8_t> jpeg = Unwrap(SendPage(rgb, width, height, height));
    EXPECT_EQ(jpeg, EncodeImage(PrintingConfig(width, height, 2), turned).Stream());
  }
}

TEST_F(JpegBandTest, BandsOfWholeMcuRowsMakeOneImage) {
  auto rgb = SmoothImage(50, 84);
  const auto original = rgb;
  const std::vector<uint8_t> jpeg = Unwrap(SendPage(rgb, 50, 84, 32));
  EXPECT_EQ(jpeg, EncodeImage(PrintingConfig(50, 84, 2), original).Stream());
}

TEST_F(JpegBandTest, MonochromePageDecodesToGrey) {
  ctx_->colorMode = 1;
  auto rgb = SmoothImage(40, 24);
  const DecodedImage image = DecodeJpeg(Unwrap(SendPage(rgb, 40, 24, 24)));
  ASSERT_TRUE(image.ok) << image.error;
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    ASSERT_EQ(image.pixels[i], image.pixels[i + 1]);
    ASSERT_EQ(image.pixels[i], image.pixels[i + 2]);
  }
}

// Allocations of a page: the encoder, its planes, the input row, then one
// per output buffer. Without the first three the page sends nothing; a
// missing output buffer ends the page after the buffers already sent, each
// sent once.
TEST_F(JpegBandTest, FailedAllocationsLeaveThePageWithoutFurtherData) {
  auto rgb = BusyImage(128, 96, 2);
  const auto original = rgb;
  std::vector<uint32_t> fullLengths;
  const std::vector<uint8_t> full = Unwrap(SendPage(rgb, 128, 96, 96), &fullLengths);
  ASSERT_GT(fullLengths.size(), 3u);
  // Encoder, planes and input row first; with two threads then the MCU rows
  // prepared ahead (two allocations each); then the output buffers.
  const int prepared = FilterThreads() > 1 ? 2 * kJpegAheadRows : 0;
  for (int allowed = 0; allowed < 3 + prepared + static_cast<int>(fullLengths.size()); ++allowed) {
    SCOPED_TRACE(allowed);
    rgb = original;
    int32_t budget = allowed;
    ctx_->jpegConfig.allocationBudget = &budget;
    std::vector<uint32_t> lengths;
    const std::vector<uint8_t> jpeg = Unwrap(SendPage(rgb, 128, 96, 96), &lengths);
    ctx_->jpegConfig.allocationBudget = nullptr;
    const size_t buffers = allowed < 3 + prepared ? 0 : static_cast<size_t>(allowed - 3 - prepared);
    ASSERT_EQ(lengths.size(), buffers);
    EXPECT_EQ(jpeg, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(jpeg.size())));
    EXPECT_EQ(ctx_->jpegEncoder, nullptr);
    EXPECT_EQ(ctx_->jpegInput, nullptr);
  }
}

// A later band narrower than the page cannot fill the encoder's rows: the
// page ends there, without EOI, and nothing is read beyond the band.
TEST_F(JpegBandTest, NarrowerLaterBandEndsThePage) {
  std::vector<uint8_t> wide = SmoothImage(32, 16);
  std::vector<uint8_t> narrow(16 * 16 * 3, 50);
  std::vector<uint8_t> out;
  Capture capture(ctx_, &out);
  ctx_->bandCount = 2;
  ctx_->lastBandHeight = 16;
  BandBuffer band{32, 16, 32 * 16, wide.data(), wide.data(), 32 * 3, BAND_FORMAT_RGB};
  ctx_->bandIndex = 0;
  EXPECT_EQ(SendJpegBandData(ctx_, ctx_, ctx_, &band), StageStatus::kDone);
  EXPECT_NE(ctx_->jpegEncoder, nullptr);
  band = BandBuffer{16, 16, 16 * 16, narrow.data(), narrow.data(), 16 * 3, BAND_FORMAT_RGB};
  ctx_->bandIndex = 1;
  EXPECT_EQ(SendJpegBandData(ctx_, ctx_, ctx_, &band), StageStatus::kDone);
  capture.Stop();
  EXPECT_EQ(ctx_->jpegEncoder, nullptr);
  EXPECT_EQ(ctx_->jpegInput, nullptr);
  const std::vector<uint8_t> jpeg = Unwrap(out);
  EXPECT_FALSE(jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9);
}

TEST_F(JpegBandTest, PagesTheEncoderCannotCodeSendNothing) {
  std::vector<uint8_t> rgb(16 * 3, 200);
  EXPECT_TRUE(SendPage(rgb, 0, 16, 16).empty());
  ctx_->jpegSampling = 0x33;  // factors the encoder does not code
  EXPECT_TRUE(SendPage(rgb, 16, 1, 1).empty());
  EXPECT_EQ(ctx_->jpegEncoder, nullptr);
}

}  // namespace
