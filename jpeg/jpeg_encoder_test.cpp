/*
 * Checks the streaming JPEG encoder from three sides: exact bytes of the stream, quantised
 * coefficients, and decoded pixels. A small reference model converts RGB, fetches blocks with edge
 * filling, and transforms and quantises them entry by entry; its result is compared with the
 * coefficients read back from the encoded stream. Most tests run a whole image through EncodeImage
 * and look at the buffers and result codes it collected. The others drive an encoder by hand to
 * test the calling order, the block planes, the choice of kernels and rows prepared ahead.
 * Checksums of complete streams pin the output of both kernel sets.
 */
#include "jpeg/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "jpeg/jpeg_stages.h"
#include "jpeg/jpeg_test_support.h"
#include "command/capture_test_support.h"

namespace {

// ---- a reference for the quantised coefficients -----------------------------
// Written from the rules of the block fetch, entry by entry, straight on the
// RGB image: it shares only the conversion formula and the one-dimensional
// transform with the encoder.

struct Ycc {
  // Samples as they are before the level shift, so 128 is the neutral value of cb and cr.
  int y, cb, cr;
};

// Rounds a 16.16 fixed-point value to the nearest integer by adding one half before the shift.
int Rnd(int v) { return (v + 32768) >> 16; }
// Needed for chroma, which can round to one above the byte range: pure blue gives 128 + Rnd(32768
// * 255) = 128 + 128 = 256, which becomes 255.
int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Luminance needs no clamp: its weights add up to 65536, so white gives exactly 255. Without
// `full` both chroma samples stay at 128, which is how the grey colour mode is modelled.
Ycc ConvertPixel(const uint8_t* p, bool full) {
  const int r = p[0], g = p[1], b = p[2];
  Ycc c{Rnd(19595 * r + 38470 * g + 7471 * b), 128, 128};
  if (full) {
    // The three weights of each chroma sum add up to 0, so a grey pixel gives exactly 128 in both.
    c.cb = Clamp(128 + Rnd(-11058 * r - 21710 * g + 32768 * b));
    c.cr = Clamp(128 + Rnd(32768 * r - 27439 * g - 5329 * b));
  }
  return c;
}

// Samples of one block: component 0 at pixel step 1, chroma at step
// (hMax, vMax); (x0, y0) in component samples; the MCU row spans rowsInRow
// image rows from rowTop.
void FetchReference(const std::vector<uint8_t>& rgb, int width, int height, bool full,
                    int component, int hStep, int vStep, int x0, int y0, int rowTop,
                    int mcuRowHeight, int* out) {
  // The last MCU row may hold fewer image rows: with height 17 and MCU rows of 16, the second one
  // has a single row.
  const int rowsInRow = std::min(mcuRowHeight, height - rowTop);
  // Sample counts round up, so a partly covered chroma cell still counts. Width 5 at step 2 gives
  // 3 columns, taken from pixels 0, 2 and 4.
  const int validCols = (width + hStep - 1) / hStep;
  const int validRows = (rowsInRow + vStep - 1) / vStep;
  // A block that starts outside the image is flat 128, which the level shift turns into zeros, so
  // all its coefficients are 0. At width 100 this holds for the luminance block at column 104,
  // while the one at 96 is filled by replication.
  if (x0 >= validCols || y0 >= validRows) {
    for (int i = 0; i < 64; ++i) out[i] = 128;
    return;
  }
  int last = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Rows below the image repeat the very last sample fetched, the right end of the last valid
      // row, and not the sample above them. Row 0 of the block is valid here because of the test
      // on y0, so `last` is set before it is used.
      if (y0 + r >= validRows) {
        out[r * 8 + c] = last;
        continue;
      }
      // Chroma is picked from the top left pixel of its cell, not averaged. The column is limited
      // before scaling: at width 100 and step 2, sample 53 becomes 49 and reads pixel column 98.
      const int col = std::min(x0 + c, validCols - 1) * hStep;
      const int row = rowTop + (y0 + r) * vStep;
      const Ycc v = ConvertPixel(rgb.data() + (static_cast<size_t>(row) * width + col) * 3, full);
      last = component == 0 ? v.y : (component == 1 ? v.cb : v.cr);
      out[r * 8 + c] = last;
    }
  }
}

// Turns 64 samples into quantised coefficients in natural order, while the divisors come in zigzag
// order.
void TransformReference(const int* samples, const uint8_t* zigzagDivisors, int16_t* natural) {
  int32_t m[64];
  for (int i = 0; i < 64; ++i) m[i] = samples[i] - 128;
  // Each pass transforms the rows and stores them transposed, so the second pass works on the
  // columns and its transpose brings the block back to natural orientation.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t t[64];
    for (int r = 0; r < 8; ++r) {
      FdctPass(m + r * 8);
      for (int c = 0; c < 8; ++c) t[c * 8 + r] = m[r * 8 + c];
    }
    std::memcpy(m, t, sizeof m);
  }
  for (int k = 0; k < 64; ++k) {
    const int n = kZigzag[k];
    // Both the order and the kind of rounding matter for an exact match: the shift rounds down,
    // the division then truncates toward zero. With divisor 2, -9 goes to -3 and then to -1.
    natural[n] = static_cast<int16_t>((m[n] >> 2) / zigzagDivisors[k]);
  }
}

// Compares every quantised coefficient libjpeg reads from the stream with
// the reference.
void ExpectCoefficients(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& rgb,
                        const JpegConfig& config) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
  const CoefficientImage image = ReadCoefficients(stream);
  ASSERT_TRUE(image.ok);
  const int width = config.width, height = config.height;
  // The luminance factors serve as the maxima and chroma is taken as 1 x 1, which fits the encoder
  // since it refuses larger chroma factors.
  const int hMax = config.hSampling[0], vMax = config.vSampling[0];
  const bool full = config.colorMode == 2;
  const auto lum = ScaleQuantTable(kLuminanceQuant, config.quality);
  const auto chrom = ScaleQuantTable(kChrominanceQuant, config.quality);
  const int mcusWide = (width + 8 * hMax - 1) / (8 * hMax);
  const int mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
  // Counts reported differences over the whole image, so that one wrong rule does not print
  // thousands of lines; after five no more are compared.
  int mismatches = 0;
  for (int my = 0; my < mcusHigh; ++my) {
    for (int mx = 0; mx < mcusWide; ++mx) {
      for (int component = 0; component < 3; ++component) {
        const int h = component == 0 ? hMax : 1, v = component == 0 ? vMax : 1;
        const int hStep = hMax / h, vStep = vMax / v;
        for (int bv = 0; bv < v; ++bv) {
          for (int bh = 0; bh < h; ++bh) {
            int samples[64];
            // In samples of the component, not pixels. For MCU 6 with hMax 2 the luminance blocks
            // start at 96 and 104 and the chroma block at 96 / 2 = 48. The vertical position
            // passed below counts from the top of the MCU row instead.
            const int x0 = (mx * 8 * hMax) / hStep + bh * 8;
            FetchReference(rgb, width, height, full, component, hStep, vStep, x0, bv * 8,
                           my * 8 * vMax, 8 * vMax, samples);
            int16_t expected[64];
            TransformReference(samples, component == 0 ? lum.data() : chrom.data(), expected);
            const int bx = mx * h + bh, by = my * v + bv;
            // Padding blocks of the last MCU may lie past the block counts of the coefficient
            // image. At width 100, seven MCUs hold 14 luminance blocks across, though 13 cover the
            // image.
            if (bx >= image.blocksWide[component] || by >= image.blocksHigh[component]) continue;
            const int16_t* actual = image.Block(component, bx, by);
            for (int i = 0; i < 64 && mismatches < 5; ++i) {
              if (actual[i] != expected[i]) {
                ++mismatches;
                ADD_FAILURE() << "component " << component << " block (" << bx << ", " << by
                              << ") coefficient " << i << ": " << actual[i] << " != "
                              << expected[i];
              }
            }
          }
        }
      }
    }
  }
}

// A linear congruential generator on wrapping 32-bit arithmetic, so the same seed gives the same
// image on each platform. Bits 16 to 23 are used because the low bits of such a generator repeat
// after short periods.
std::vector<uint8_t> RandomImage(int width, int height, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint8_t& b : rgb) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return rgb;
}

// ---- segments -------------------------------------------------------------------

TEST(JpegEncoderTest, FirstBufferStartsWithTheHeaderSegmentsByteForByte) {
  // The sides, 291 x 69, are chosen as hex values with differing bytes, so swapped bytes or
  // swapped width and height show in the frame header.
  const auto rgb = SmoothImage(0x0123, 0x0045);
  const JpegConfig config = PrintingConfig(0x0123, 0x0045, 2);
  const EncodeRun run = EncodeImage(config, rgb);
  ASSERT_FALSE(run.buffers.empty());
  const std::vector<uint8_t>& first = run.buffers[0];
  // Must stop the test when it fails, because the comparison below takes 648 bytes from this
  // buffer.
  ASSERT_GE(first.size(), 648u);

  std::vector<uint8_t> expected = {0xFF, 0xD8};
  expected.insert(expected.end(), config.app0, config.app0 + 18);
  const std::string comment = "Compressed by Kestrin Ind.,Ltd.";
  // Segment lengths count their own two bytes but not the marker: 0x21 is 2 + 31 characters of
  // text.
  expected.insert(expected.end(), {0xFF, 0xFE, 0x00, 0x21});
  expected.insert(expected.end(), comment.begin(), comment.end());
  // One segment carries both tables: 0x84 = 132 = 2 + 2 * (1 + 64).
  expected.insert(expected.end(), {0xFF, 0xDB, 0x00, 0x84, 0x00});
  const auto lum = ScaleQuantTable(kLuminanceQuant, 0.5f);
  const auto chrom = ScaleQuantTable(kChrominanceQuant, 0.5f);
  expected.insert(expected.end(), lum.begin(), lum.end());
  expected.push_back(0x01);
  expected.insert(expected.end(), chrom.begin(), chrom.end());
  expected.insert(expected.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00});
  // Height comes before width. The luminance factors 2 x 2 are packed as 0x22, and both chroma
  // components share quantisation table 1.
  expected.insert(expected.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x45, 0x01, 0x23, 0x03,
                                   0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
  // All four Huffman tables share one segment: 0x01A2 = 418 = 2 + 2 * (1 + 16 + 12) + 2 * (1 + 16
  // + 162).
  expected.insert(expected.end(), {0xFF, 0xC4, 0x01, 0xA2});
  // The first byte holds the table class in its high half (0 for DC, 1 for AC) and the table
  // number in its low half; the 16 counts per code length precede the symbols.
  auto table = [&](uint8_t classAndNumber, const uint8_t* counts, const uint8_t* symbols,
                   int symbolCount) {
    expected.push_back(classAndNumber);
    expected.insert(expected.end(), counts, counts + 16);
    expected.insert(expected.end(), symbols, symbols + symbolCount);
  };
  table(0x00, kLuminanceDc.counts.data(), kLuminanceDc.symbols.data(), 12);
  table(0x10, kLuminanceAc.counts.data(), kLuminanceAc.symbols.data(), 162);
  table(0x01, kChrominanceDc.counts.data(), kChrominanceDc.symbols.data(), 12);
  table(0x11, kChrominanceAc.counts.data(), kChrominanceAc.symbols.data(), 162);
  expected.insert(expected.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03,
                                   0x11, 0x00, 0x3F, 0x00});
  // Checks the expectation itself: 2 + 18 + 35 + 134 + 6 + 19 + 420 + 14 = 648. Other tests rely
  // on this as the offset of the first scan byte.
  ASSERT_EQ(expected.size(), 648u);
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 648), expected);
  // Divisors at quality 0.5 are (base + 1) / 2: 8, 6, 6, 7, 6, 5 and
  // 9, 9, 9, 12, 11, 12; 99 gives 50.
  EXPECT_EQ(std::vector<uint8_t>(lum.begin(), lum.begin() + 6),
            (std::vector<uint8_t>{8, 6, 6, 7, 6, 5}));
  EXPECT_EQ(std::vector<uint8_t>(chrom.begin(), chrom.begin() + 6),
            (std::vector<uint8_t>{9, 9, 9, 12, 11, 12}));
  EXPECT_EQ(chrom[63], 50);
}

// A white 16 x 16 image is one MCU whose blocks are DC only: Y DC 126
// (category 7, 11110 then 1111110) and EOB 1010, three Y blocks of DC
// difference 0 (00) and EOB, Cb and Cr with DC 0 (00) and EOB (00): 42 bits,
// the last byte padded with 0 bits, then EOI.
TEST(JpegEncoderTest, WhiteImageCodesDcOnlyAndPadsTheLastByteWithZeros) {
  const std::vector<uint8_t> rgb(16 * 16 * 3, 255);
  const EncodeRun run = EncodeImage(PrintingConfig(16, 16, 2), rgb);
  const std::vector<uint8_t> stream = run.Stream();
  // 42 bits padded to 48 make 6 bytes, followed by the two of EOI.
  ASSERT_EQ(stream.size(), 648u + 6 + 2);
  // The bits pack to F7 EA 28 A2 80 00. None of these is FF, so no stuffed byte enters and the
  // groups can be compared directly.
  const std::string bits = std::string("11110") + "1111110" + "1010" + "001010" + "001010" +
                           "001010" + "0000" + "0000" + "000000";
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < bits.size(); i += 8) {
    expected.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  }
  expected.insert(expected.end(), {0xFF, 0xD9});
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 648, stream.end()), expected);
}

TEST(JpegEncoderTest, EveryFfInTheScanIsFollowedByZero) {
  const auto rgb = BusyImage(160, 96, 7);
  const std::vector<uint8_t> stream = EncodeImage(PrintingConfig(160, 96, 2), rgb).Stream();
  ASSERT_GT(stream.size(), 650u);
  int stuffed = 0;
  // Starts behind the headers, whose markers are real, and stops before the EOI pair. An unstuffed
  // FF as the last scan byte is still caught, since the byte after it would be the FF of EOI.
  for (size_t i = 648; i + 2 < stream.size(); ++i) {
    if (stream[i] == 0xFF) {
      ASSERT_EQ(stream[i + 1], 0x00) << "at " << i;
      ++stuffed;
      // Steps over the stuffed zero.
      ++i;
    }
  }
  // Without at least one FF in the scan the loop would have proved nothing.
  EXPECT_GT(stuffed, 0);
  EXPECT_EQ(stream[stream.size() - 2], 0xFF);
  EXPECT_EQ(stream.back(), 0xD9);
}

// ---- output buffers -----------------------------------------------------------

TEST(JpegEncoderTest, BuffersFillUntilFewerThan256BytesAreFree) {
  const auto rgb = BusyImage(400, 128, 3);
  const EncodeRun run = EncodeImage(PrintingConfig(400, 128, 2), rgb);
  ASSERT_GT(run.buffers.size(), 4u);
  // Every buffer but the one with EOI ends when a block no longer has 256
  // free bytes before it.
  for (size_t i = 0; i + 1 < run.buffers.size(); ++i) {
    // A buffer is closed once fewer than 256 of its 1024 bytes are free, so more than 768 are in
    // use.
    EXPECT_GT(run.buffers[i].size(), kJpegBufferBytes - kJpegBlockReserve) << "buffer " << i;
    EXPECT_LE(run.buffers[i].size(), kJpegBufferBytes) << "buffer " << i;
  }
  // The last buffer ends with the image, so it has no lower limit.
  EXPECT_LE(run.buffers.back().size(), kJpegBufferBytes);
  EXPECT_EQ(run.codes.back(), JPEG_DONE);
}

// With every divisor 1, grey noise codes to the longest blocks there are;
// they still land inside the buffer and the image decodes.
TEST(JpegEncoderTest, LongestBlocksStayInsideTheBuffer) {
  auto rgb = RandomImage(64, 64, 11);
  // Equal channels put the noise into luminance alone and leave chroma at 128.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 1] = rgb[i + 2] = rgb[i];
  JpegConfig config = PrintingConfig(64, 64, 2);
  config.quality = 0.001f;
  const EncodeRun run = EncodeImage(config, rgb);
  // The limit is the full capacity, 1024 + 416 = 1440 bytes, and not 1024, because a long block
  // may spill into the reserve.
  for (const auto& buffer : run.buffers) EXPECT_LE(buffer.size(), kJpegBufferCapacity);
  const DecodedImage image = DecodeJpeg(run.Stream());
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_GE(Psnr(image.pixels, rgb), 30.0);
}

// ---- decoding ---------------------------------------------------------------------

TEST(JpegEncoderTest, SmoothImageDecodesCloseToTheInput) {
  // Neither side is a multiple of 16: the stream codes 13 x 10 MCUs, or 208 x 160 pixels, and the
  // decoder must crop them by the size in the header.
  const auto rgb = SmoothImage(203, 151);
  const DecodedImage image = DecodeJpeg(EncodeImage(PrintingConfig(203, 151, 2), rgb).Stream());
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 203);
  EXPECT_EQ(image.height, 151);
  EXPECT_GE(Psnr(image.pixels, rgb), 30.0);
}

// Truncating quantisation takes the DC of white from 127.9 to 126 steps of 8,
// so white comes back one level below 255.
TEST(JpegEncoderTest, WhiteImageDecodesToWhite) {
  // With 40 rows the last MCU row is half full. Its lower luminance blocks are coded as 128, and
  // the check on the pixels would show it if they reached the visible image.
  const std::vector<uint8_t> rgb(48 * 40 * 3, 255);
  const DecodedImage image = DecodeJpeg(EncodeImage(PrintingConfig(48, 40, 2), rgb).Stream());
  ASSERT_TRUE(image.ok) << image.error;
  for (uint8_t v : image.pixels) ASSERT_GE(v, 254);
}

TEST(JpegEncoderTest, MonochromeImageDecodesToGreyWithEmptyChroma) {
  const auto rgb = SmoothImage(64, 48);
  const JpegConfig config = PrintingConfig(64, 48, 1);
  const std::vector<uint8_t> stream = EncodeImage(config, rgb).Stream();
  const DecodedImage image = DecodeJpeg(stream);
  ASSERT_TRUE(image.ok) << image.error;
  std::vector<uint8_t> grey(rgb.size());
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // Equal channels follow from neutral chroma.
    ASSERT_EQ(image.pixels[i], image.pixels[i + 1]);
    ASSERT_EQ(image.pixels[i], image.pixels[i + 2]);
    // The decoded image is measured against the luminance of the input, since against the coloured
    // input the lost colour would count as error.
    grey[i] = grey[i + 1] = grey[i + 2] = static_cast<uint8_t>(ConvertPixel(&rgb[i], false).y);
  }
  EXPECT_GE(Psnr(image.pixels, grey), 30.0);
  const CoefficientImage coefficients = ReadCoefficients(stream);
  ASSERT_TRUE(coefficients.ok);
  for (int c = 1; c < 3; ++c) {
    // Includes the DC values: samples of 128 are zero after the level shift, so nothing may remain
    // at all.
    for (int16_t v : coefficients.blocks[c]) ASSERT_EQ(v, 0);
  }
}

// Sizes for the block fetch: width 100 (the last MCU half outside, its chroma
// block from columns 96 and 98), a last MCU row of one row (17, 97), 100
// rows, images smaller than one block or one MCU, one pixel.
TEST(JpegEncoderTest, CoefficientsMatchTheReferenceAtEveryEdge) {
  const int sizes[][2] = {{100, 100}, {100, 17}, {100, 97}, {33, 1}, {16, 16},
                          {8, 8},     {5, 3},    {1, 1},    {17, 33}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    // The seed depends on the size, so the cases do not share one pixel sequence.
    const auto rgb = RandomImage(size[0], size[1], static_cast<uint32_t>(size[0] * 131 + size[1]));
    for (int colorMode : {2, 1}) {
      const JpegConfig config = PrintingConfig(size[0], size[1], colorMode);
      const std::vector<uint8_t> stream = EncodeImage(config, rgb).Stream();
      const DecodedImage image = DecodeJpeg(stream);
      ASSERT_TRUE(image.ok) << image.error;
      EXPECT_EQ(image.width, size[0]);
      EXPECT_EQ(image.height, size[1]);
      // Runs after the decode, which shows that the stream is valid and carries the right size;
      // this then finds errors too small to be seen in the pixels.
      ExpectCoefficients(stream, rgb, config);
    }
  }
}

TEST(JpegEncoderTest, OneByOneLuminanceSamplingCodesAndDecodes) {
  static const uint8_t kOne[3] = {1, 1, 1};
  const auto rgb = SmoothImage(37, 29);
  JpegConfig config = PrintingConfig(37, 29, 2);
  // The configuration keeps a pointer to the factors, so the array has to outlive its use. With
  // all factors 1 an MCU is 8 x 8 pixels in three blocks and chroma is taken at each pixel.
  config.hSampling = kOne;
  config.vSampling = kOne;
  const std::vector<uint8_t> stream = EncodeImage(config, rgb).Stream();
  const DecodedImage image = DecodeJpeg(stream);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_GE(Psnr(image.pixels, rgb), 30.0);
  ExpectCoefficients(stream, rgb, config);
}

// The plane of the last MCU of a 100-pixel row: luminance columns 96..99
// then 99 repeated, the next block 128; chroma from columns 96 and 98, then
// 98 repeated. With one row in the MCU row the rest of the upper blocks
// repeats their last sample and the lower blocks are 128.
TEST(JpegEncoderTest, BlockFetchReplicatesEdgesAndFillsOutsideBlocksWith128) {
  JpegConfig config = PrintingConfig(100, 17, 2);
  JpegEncoder* e = CreateJpegEncoder(&config);
  ASSERT_NE(e, nullptr);
  // Sized for a full MCU row of 16 image rows, but only the first row is filled below. The zeros
  // behind it would show in the planes if rows outside the image were read.
  std::vector<uint8_t> row(e->inputLength);
  for (int x = 0; x < 100; ++x) {
    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<uint8_t>(x);  // grey: Y = x
  }
  // Puts the encoder at the last MCU row of the 17-row image without coding the first 16 rows.
  e->rowsLeft = 1;
  LoadMcuRow(e, row.data(), 1);
  // The block indices count from 1, horizontal before vertical: y0 is the upper left luminance
  // block of the MCU at pixel 96, y1 the one to its right and y2 the one below.
  const uint8_t* y0 = BlockSamples(e, 0, 1, 1, 96);
  const uint8_t* y1 = BlockSamples(e, 0, 2, 1, 96);
  const uint8_t* y2 = BlockSamples(e, 0, 1, 2, 96);
  const uint8_t* cb = BlockSamples(e, 1, 1, 1, 96);
  // The samples lie in planes as wide as the whole MCU row, so the next row of a block is one
  // stride away, not 8 bytes.
  const uint32_t ls = e->planeStride[0], cs = e->planeStride[1];
  const uint8_t firstRow[8] = {96, 97, 98, 99, 99, 99, 99, 99};
  EXPECT_EQ(0, std::memcmp(y0, firstRow, 8));
  for (int r = 1; r < 8; ++r) {
    // Each lower row is 99 throughout. Copying the row above would give 96 in the first column
    // instead.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(y0[r * ls + c], 99);
  }
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(y1[r * ls + c], 128);
      EXPECT_EQ(y2[r * ls + c], 128);
    }
  }
  // Grey pixels have Cb 128; put distinct values in to see which are taken.
  std::vector<uint8_t> colourRow(e->inputLength);
  for (int x = 0; x < 100; ++x) colourRow[x * 3 + 2] = static_cast<uint8_t>(x * 2);  // blue
  // Fills the same planes again, so the pointer `cb` taken earlier now sees the new samples.
  LoadMcuRow(e, colourRow.data(), 1);
  // The temporary vector lives until the end of the full expression, long enough for the call.
  auto cbOf = [](int x) { return ConvertPixel(std::vector<uint8_t>{0, 0, uint8_t(x * 2)}.data(), true).cb; };
  EXPECT_EQ(cb[0], cbOf(96));
  EXPECT_EQ(cb[1], cbOf(98));
  for (int c = 2; c < 8; ++c) EXPECT_EQ(cb[c], cbOf(98));
  for (int r = 1; r < 8; ++r) {
    // Column 98 gives 226 and column 96 gives 224, so the first column tells repetition of the
    // last sample from a copy of the row above.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(cb[r * cs + c], cbOf(98));
  }
  FreeJpegEncoder(e);
}

// ---- calling protocol and failures -----------------------------------------

TEST(JpegEncoderTest, ShortInputIsAskedForAgainAndLeftUntouched) {
  // Twenty rows make two MCU rows, so that after the first the encoder asks for more instead of
  // finishing.
  const auto rgb = SmoothImage(40, 20);
  JpegConfig config = PrintingConfig(40, 20, 2);
  JpegEncoder* e = CreateJpegEncoder(&config);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->inputLength, 40u * 16 * 3);
  std::vector<uint8_t> input(rgb.begin(), rgb.begin() + 40 * 16 * 3);
  const std::vector<uint8_t> original = input;
  // One row short of the 16 that the first MCU row needs.
  JpegResult result = EncodeJpeg(e, input.data(), 40 * 15 * 3);
  EXPECT_EQ(result.code, JPEG_NEED_INPUT);
  EXPECT_EQ(input, original);
  // The whole row is taken; the first call writes the headers and codes the
  // row, then asks for the next one.
  result = EncodeJpeg(e, input.data(), 40 * 16 * 3);
  // This needs a small scan: the headers take 648 bytes and the buffer closes once more than 768
  // are used, in which case JPEG_OUTPUT_READY would come first.
  EXPECT_EQ(result.code, JPEG_NEED_INPUT);
  EXPECT_EQ(result.length, 0u);
  // The returned address is just behind the rows taken, where a caller with the whole image in
  // memory continues.
  EXPECT_EQ(result.data, input.data() + 40 * 16 * 3);
  EXPECT_NE(input, original);  // converted in place
  EXPECT_EQ(input[0], ConvertPixel(original.data(), true).y);
  FreeJpegEncoder(e);
}

TEST(JpegEncoderTest, UnsupportedConfigurationsGiveNoEncoder) {
  static const uint8_t kThree[3] = {3, 1, 1};
  static const uint8_t kChromaTwo[3] = {2, 2, 1};
  static const uint8_t kBig[1100] = {};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(JpegConfig*);
  };
  const Case cases[] = {
      {"width 0", [](JpegConfig* c) { c->width = 0; }},
      {"height 0", [](JpegConfig* c) { c->height = 0; }},
      {"one component", [](JpegConfig* c) { c->componentCount = 1; }},
      {"luminance factor 3", [](JpegConfig* c) { c->hSampling = kThree; }},
      {"chroma factor 2", [](JpegConfig* c) { c->vSampling = kChromaTwo; }},
      {"APP0 beyond a buffer", [](JpegConfig* c) { c->app0 = kBig; c->app0Length = 1100; }},
      {"APP0 length without bytes", [](JpegConfig* c) { c->app0 = nullptr; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid configuration, so its one change is the sole reason for
    // the refusal.
    JpegConfig config = PrintingConfig(32, 32, 2);
    c.change(&config);
    EXPECT_EQ(CreateJpegEncoder(&config), nullptr) << c.name;
  }
  EXPECT_EQ(CreateJpegEncoder(nullptr), nullptr);
}

TEST(JpegEncoderTest, FailedAllocationsEndCleanly) {
  const auto rgb = BusyImage(128, 96, 5);
  const JpegConfig config = PrintingConfig(128, 96, 2);
  const EncodeRun full = EncodeImage(config, rgb);
  // Enough buffers that the allocation also fails in the middle of the image.
  ASSERT_GT(full.buffers.size(), 3u);
  // Allocations: the encoder, its planes, then one per output buffer.
  for (int allowed = 0; allowed < 2 + static_cast<int>(full.buffers.size()); ++allowed) {
    SCOPED_TRACE(allowed);
    int32_t budget = allowed;
    JpegConfig limited = config;
    limited.allocationBudget = &budget;
    const EncodeRun run = EncodeImage(limited, rgb);
    if (allowed < 2) {
      // No encoder was made, so no encoding call gave a code.
      EXPECT_TRUE(run.codes.empty());
      continue;
    }
    EXPECT_EQ(run.codes.back(), JPEG_NO_MEMORY);
    // With 5 allocations allowed, two go to the encoder and its planes, three buffers come out and
    // opening the fourth fails. What was handed out before must equal the complete run.
    ASSERT_EQ(run.buffers.size(), static_cast<size_t>(allowed - 2));
    for (size_t i = 0; i < run.buffers.size(); ++i) EXPECT_EQ(run.buffers[i], full.buffers[i]);
  }
}

TEST(JpegEncoderTest, FinishedEncoderKeepsAnsweringDone) {
  const auto rgb = SmoothImage(16, 16);
  JpegConfig config = PrintingConfig(16, 16, 2);
  JpegEncoder* e = CreateJpegEncoder(&config);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> input = rgb;
  JpegResult result{};
  int calls = 0;
  do {
    // The same address and length are passed each time, as JPEG_OUTPUT_READY requires; the row is
    // converted in place, hence the copy of the image.
    result = EncodeJpeg(e, input.data(), static_cast<uint32_t>(input.size()));
    if (result.code == JPEG_OUTPUT_READY) FreeJpegOutput(result.data);
  } while (result.code != JPEG_DONE && ++calls < 10);
  EXPECT_EQ(result.code, JPEG_DONE);
  // Once finished, the encoder needs no input, so null with length 0 is accepted.
  EXPECT_EQ(EncodeJpeg(e, nullptr, 0).code, JPEG_DONE);
  FreeJpegEncoder(e);
}

// ---- the vector kernels change nothing ---------------------------------------

// Each encoder holds the kernel set its configuration chose when it was
// made, whatever another encoder alive beside it chose.
TEST(JpegEncoderTest, EncodersKeepTheKernelsTheirConfigurationsChose) {
  const JpegKernels* vector = VectorJpegKernels();
  const JpegKernels& portable = PortableJpegKernels();
  JpegConfig config = PrintingConfig(16, 16, 2);
  config.portableKernels = 0;
  JpegEncoder* best = CreateJpegEncoder(&config);
  // The same configuration object is changed while the first encoder is alive, which must not
  // alter the kernels that one already holds.
  config.portableKernels = 1;
  JpegEncoder* plain = CreateJpegEncoder(&config);
  ASSERT_NE(best, nullptr);
  ASSERT_NE(plain, nullptr);
  auto expectSet = [](const JpegEncoder* e, const JpegKernels& set) {
    // Colour mode 2 selects the full conversions, hence convertFull and not a grey one.
    EXPECT_EQ(e->convert, set.convertFull);
    EXPECT_EQ(e->convertFrom, set.convertFullFrom);
    EXPECT_EQ(e->transform, set.transform);
    EXPECT_EQ(e->mirrorRow, set.mirrorRow);
  };
  // Without a vector set on this processor or build, both encoders use the portable one.
  expectSet(best, vector != nullptr ? *vector : portable);
  expectSet(plain, portable);
  FreeJpegEncoder(best);
  FreeJpegEncoder(plain);
}

// One image setup and the checksum of its complete stream. The headers are included, so a change
// to a segment alters the value as much as one to the scan.
struct GoldenCase {
  int width, height, colorMode;
  float quality;
  uint64_t checksum;
};

// Checksums of whole encoded images; they guard every later change of the
// kernels, the fetch and the entropy coder.
TEST(JpegEncoderTest, EncodedImagesKeepTheirChecksums) {
  const GoldenCase cases[] = {
      {301, 203, 2, 0.5f, 0x3c96635188fad6d8},
      {301, 203, 1, 0.5f, 0xa4229e8ebb44243a},
      {100, 97, 2, 0.5f, 0x506b5af01df5c225},
      {128, 64, 2, 0.01f, 0xcde6b3ce35fbfda7},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto rgb = BusyImage(c.width, c.height, 1234);
    JpegConfig config = PrintingConfig(c.width, c.height, c.colorMode);
    config.quality = c.quality;
    std::vector<uint64_t> sums;
    // Both kernel sets must reach the same constant. Comparing them with each other first tells a
    // difference between the sets from a change common to both.
    for (uint8_t portable : {1, 0}) {
      config.portableKernels = portable;
      sums.push_back(Fnv1a(EncodeImage(config, rgb).Stream()));
    }
    EXPECT_EQ(sums[0], sums[1]);
    // On failure the new value is printed in hex, in the form used in the table above.
    EXPECT_EQ(sums[0], c.checksum) << std::hex << "0x" << sums[0];
  }
}

}  // namespace

// MCU rows prepared ahead (as a helper thread does) code to the very
// buffers of the plain way, for every sampling the encoder takes, at every
// edge, in colour and grey; a prepared row of another row count is refused
// with nothing taken.
TEST(JpegEncoderTest, PreparedRowsCodeToTheSameBuffers) {
  static const uint8_t kOne[3] = {1, 1, 1}, kTwo[3] = {2, 1, 1};
  const int sizes[][2] = {{100, 100}, {100, 17}, {33, 1}, {8, 8}, {5, 3}, {1, 1}, {17, 33}};
  for (const auto& size : sizes) {
    // Bit 0 doubles the horizontal luminance factor and bit 1 the vertical one, so 0 to 3 cover 1
    // x 1, 2 x 1, 1 x 2 and 2 x 2.
    for (int sampling = 0; sampling < 4; ++sampling) {
      for (int colorMode : {2, 1}) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " sampling " +
                     std::to_string(sampling) + " mode " + std::to_string(colorMode));
        const auto rgb = RandomImage(size[0], size[1], static_cast<uint32_t>(size[0] * 7 + size[1]));
        JpegConfig config = PrintingConfig(size[0], size[1], colorMode);
        config.hSampling = (sampling & 1) != 0 ? kTwo : kOne;
        config.vSampling = (sampling & 2) != 0 ? kTwo : kOne;
        const EncodeRun plain = EncodeImage(config, rgb);
        ASSERT_FALSE(plain.buffers.empty());

        JpegEncoder* e = CreateJpegEncoder(&config);
        // One prepared row serves the whole image: the encoder is done reading it when it asks for
        // input, and only then is it filled again.
        JpegPreparedRow* row = CreateJpegPreparedRow(e);
        ASSERT_NE(row, nullptr);
        const uint32_t rowBytes = config.width * 3u, chunk = 8u * e->vMax;
        std::vector<std::vector<uint8_t>> buffers;
        for (uint32_t s = 0; s < config.height; s += chunk) {
          const uint32_t n = std::min(chunk, config.height - s);
          const uint8_t* first = rgb.data() + size_t{s} * rowBytes;
          // A row made from one image row too few must be refused. With n = 1 there is no smaller
          // valid count, as preparing takes at least one row.
          if (n > 1) {
            PrepareJpegRow(e, first, rowBytes, n - 1, row);
            const JpegResult refused = EncodeJpegPrepared(e, row);
            EXPECT_EQ(refused.code, JPEG_NEED_INPUT);
          }
          ASSERT_EQ(JpegRowsWanted(e), n);
          // Overwrites the refused preparation with one of the right row count.
          PrepareJpegRow(e, first, rowBytes, n, row);
          JpegResult result;
          // Repeats with the same prepared row until the encoder wants the next one or is done, as
          // its blocks may spread over several output buffers.
          do {
            result = EncodeJpegPrepared(e, row);
            if (result.code == JPEG_OUTPUT_READY) {
              buffers.emplace_back(result.data, result.data + result.length);
              FreeJpegOutput(result.data);
            }
          } while (result.code == JPEG_OUTPUT_READY || result.code == JPEG_CONTINUE);
          ASSERT_TRUE(result.code == JPEG_NEED_INPUT || result.code == JPEG_DONE);
        }
        // Compares buffer by buffer, so the places where the stream is cut must agree as well as
        // its bytes, and the refused calls must have added nothing.
        EXPECT_EQ(buffers, plain.buffers);
        FreeJpegPreparedRow(row);
        FreeJpegEncoder(e);
      }
    }
  }
}
