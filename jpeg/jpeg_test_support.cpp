/*
 * Feeds the JPEG tests from both ends: it draws repeatable RGB images, runs them through the
 * encoder, and reads the streams back with libjpeg as an independent judge. An image goes through
 * EncodeImage one MCU row at a time, the output buffers are joined by Stream, and the result is
 * decoded to pixels or to quantised coefficients. Psnr then compares pixels. Errors raised by
 * libjpeg come back as a false ok flag instead of ending the test process.
 */
#include "jpeg/jpeg_test_support.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "jpeg/jpeg_encoder.h"

namespace {

// base must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and OnError
// casts it back to the whole record.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, so this jumps back to the setjmp of the running
// reader. The text is formatted first, while cinfo still describes the error.
void OnError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings (such as corrupt data) count as failures too.
void OnMessage(j_common_ptr cinfo, int level) {
  // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped here.
  if (level < 0) OnError(cinfo);
}

// The encoder copies APP0 as given, so the marker and length field are part of the array.
// JpegConfig holds bare pointers, hence static storage for this and the sampling factors.
constexpr uint8_t kApp0[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                               0x01, 0x00, 0x01, 0x02, 0x58, 0x02, 0x58, 0x00, 0x00};
constexpr uint8_t kFactorsY[3] = {2, 1, 1};

// Plain C-style bodies: nothing with a destructor lives across setjmp.
bool DecodeInto(const std::vector<uint8_t>& stream, DecodedImage* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnMessage;
  // Armed before the first libjpeg call that can fail; a later error lands here with a non-zero
  // value.
  if (setjmp(err.jump) != 0) {
    out->error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), stream.size());
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, because jpeg_read_header resets the decompression parameters to
  // defaults.
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  // Components stored in the stream; the pixels are three bytes each whatever this says.
  out->components = cinfo.num_components;
  out->pixels.resize(static_cast<size_t>(out->width) * out->height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool CoefficientsInto(const std::vector<uint8_t>& stream, CoefficientImage* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnMessage;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), stream.size());
  jpeg_read_header(&cinfo, TRUE);
  // Stops after entropy decoding, so the values are the encoder's quantised ones, free of
  // dequantisation and inverse DCT rounding.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
    const jpeg_component_info& info = cinfo.comp_info[c];
    // Counts only blocks that cover the image, not those padding the last MCU. At 20 pixels wide
    // with 2 x 2 luminance, Y has 3 blocks per row although two MCUs code 4.
    out->blocksWide[c] = static_cast<int>(info.width_in_blocks);
    out->blocksHigh[c] = static_cast<int>(info.height_in_blocks);
    out->blocks[c].resize(static_cast<size_t>(info.width_in_blocks) * info.height_in_blocks * 64);
    for (JDIMENSION by = 0; by < info.height_in_blocks; ++by) {
      JBLOCKARRAY rows = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                       arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < info.width_in_blocks; ++bx) {
        for (int k = 0; k < 64; ++k) {
          out->blocks[c][(static_cast<size_t>(by) * info.width_in_blocks + bx) * 64 + k] =
              rows[0][bx][k];
        }
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat with short
// periods.
uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Clamps, then rounds to nearest by adding 0.5 before truncation: 99.6 gives 100, and 254.7 gives
// 255.
uint8_t ToByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5)); }

}  // namespace

DecodedImage DecodeJpeg(const std::vector<uint8_t>& stream) {
  DecodedImage image;
  image.ok = DecodeInto(stream, &image);
  return image;
}

CoefficientImage ReadCoefficients(const std::vector<uint8_t>& stream) {
  CoefficientImage image;
  image.ok = CoefficientsInto(stream, &image);
  return image;
}

// Peak signal-to-noise ratio in dB over all samples. Images off by 1 everywhere give 10
// log10(65025), about 48.1. Identical images would divide by zero and give 99; empty or
// differently sized ones give 0.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

std::vector<uint8_t> SmoothImage(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = ToByte(128 + 90 * std::sin(x / 37.0) * std::cos(y / 53.0));
      p[1] = ToByte(40 + 170.0 * y / height + 20 * std::sin((x + y) / 29.0));
      p[2] = ToByte(200 - 150.0 * x / width + 25 * std::cos(y / 17.0));
    }
  }
  return rgb;
}

std::vector<uint8_t> BusyImage(int width, int height, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      const double texture = 35 * std::sin(x / 3.1 + 2 * std::sin(y / 41.0)) * std::cos(y / 4.3);
      // Integer division makes tiles of 97 x 61 pixels, alternately 30 brighter and 30 darker.
      const double edge = ((x / 97 + y / 61) % 2 == 0) ? 30 : -30;
      for (int c = 0; c < 3; ++c) {
        // Noise from -20 to 20; the cast comes before the subtraction, which would wrap in
        // unsigned arithmetic.
        const double noise = static_cast<int>(NextRandom(&state) % 41) - 20;
        p[c] = ToByte(128 + 60 * std::sin((x + 170 * c) / 211.0 + y / 157.0) + texture + edge +
                      noise);
      }
    }
  }
  return rgb;
}

JpegConfig PrintingConfig(int width, int height, int colorMode) {
  JpegConfig config{};
  config.width = static_cast<uint16_t>(width);
  config.height = static_cast<uint16_t>(height);
  config.componentCount = 3;
  config.hSampling = kFactorsY;
  config.vSampling = kFactorsY;
  config.quality = 0.5f;
  config.colorMode = static_cast<int16_t>(colorMode);
  config.app0 = kApp0;
  config.app0Length = sizeof kApp0;
  return config;
}

std::vector<uint8_t> EncodeRun::Stream() const {
  std::vector<uint8_t> all;
  for (const auto& buffer : buffers) all.insert(all.end(), buffer.begin(), buffer.end());
  return all;
}

EncodeRun EncodeImage(const JpegConfig& config, const std::vector<uint8_t>& rgb) {
  EncodeRun run;
  JpegEncoder* encoder = CreateJpegEncoder(&config);
  if (encoder == nullptr) return run;
  const uint32_t rowBytes = config.width * 3u;
  // Rows in one MCU row: 16 when vMax is 2, so a 20-row image is sent as 16 rows and then 4.
  const uint32_t chunk = 8u * encoder->vMax;
  std::vector<uint8_t> input(encoder->inputLength);
  for (uint32_t s = 0; s < config.height; s += chunk) {
    const uint32_t n = config.height - s < chunk ? config.height - s : chunk;
    // The encoder gets a copy because colour conversion works in place and would overwrite the
    // caller's image.
    std::memcpy(input.data(), rgb.data() + static_cast<size_t>(s) * rowBytes, n * rowBytes);
    // The same rows are offered again after JPEG_CONTINUE and JPEG_OUTPUT_READY, until another
    // code ends the loop. An output buffer belongs to the caller, so it is copied and freed at
    // once.
    for (;;) {
      const JpegResult result = EncodeJpeg(encoder, input.data(), n * rowBytes);
      run.codes.push_back(result.code);
      if (result.code == JPEG_OUTPUT_READY) {
        run.buffers.emplace_back(result.data, result.data + result.length);
        FreeJpegOutput(result.data);
      } else if (result.code != JPEG_CONTINUE) {
        break;
      }
    }
    // Only JPEG_NEED_INPUT leads on to the next rows; after JPEG_DONE or a failure the run keeps
    // what it has collected.
    if (run.codes.back() != JPEG_NEED_INPUT) break;
  }
  FreeJpegEncoder(encoder);
  return run;
}
