/*
 * Decodes a JPEG image from memory into RGB rows and hands them to the caller's sink one at a
 * time. DecodeJpeg limits its arguments, runs Decode and turns the Outcome into an error text.
 * Decode sets up libjpeg, refuses images with too many pixels, and gives the output size to Begin
 * before the first Row. An error inside libjpeg leaves through ErrorExit, which jumps back into
 * Decode, where the decompressor and the row buffer are released.
 */
#include "unprint/jpeg_page.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

namespace unprint {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Must not return to libjpeg. cinfo->err points at pub, the first member of ErrorManager, so the
// cast reaches the jump buffer and the message behind it.
void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings about damaged data are not printed: the image is drawn as far as
// it goes, and the stream check reports the damage.
void IgnoreMessage(j_common_ptr) {}

constexpr long kMaxDecoderMemory = 512L << 20;

enum class Outcome : uint8_t { kDone, kLibraryError, kTooLarge, kStopped, kNoMemory };

// libjpeg reports errors by jumping back here; nothing in this frame needs
// unwinding, and what is used after the jump is volatile.
Outcome Decode(const uint8_t* data, size_t size, unsigned scaleEighths, uint64_t maxPixels,
               RgbRowSink& sink, ErrorManager& err) {
  jpeg_decompress_struct cinfo{};
  uint8_t* volatile row = nullptr;
  // cinfo starts zeroed and the handler is in place before jpeg_create_decompress, so even an
  // error during creation can be cleaned up by the jump path.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = IgnoreMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return Outcome::kLibraryError;
  }
  jpeg_create_decompress(&cinfo);
  // Multi-scan images buffer their whole coefficient array; keep that bounded.
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Uses the header's size, before jpeg_start_decompress allocates its working buffers. The 64-bit
  // product cannot overflow for two 32-bit sizes.
  if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > maxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return Outcome::kTooLarge;
  }
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = scaleEighths;
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  // output_width is final once decompression has started: 1000 pixels at 4/8 become 500, a row of
  // 1500 bytes.
  row = static_cast<uint8_t*>(std::malloc(size_t{cinfo.output_width} * 3));
  if (row == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return Outcome::kNoMemory;
  }
  if (!sink.Begin(cinfo.output_width, cinfo.output_height)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return Outcome::kStopped;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row};
    // Stopping early destroys the decompressor without finishing it, because
    // jpeg_finish_decompress treats unread rows as an error.
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1 || !sink.Row(row)) {
      jpeg_destroy_decompress(&cinfo);
      std::free(row);
      return Outcome::kStopped;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(row);
  return Outcome::kDone;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, unsigned scaleEighths, uint64_t maxPixels,
                RgbRowSink& sink, std::string* error) {
  if (scaleEighths < 1) scaleEighths = 1;
  if (scaleEighths > 8) scaleEighths = 8;
  if (size == 0) {
    *error = "no JPEG data";
    return false;
  }
  ErrorManager err;
  switch (Decode(data, size, scaleEighths, maxPixels, sink, err)) {
    case Outcome::kDone: return true;
    case Outcome::kLibraryError: *error = err.message; return false;
    case Outcome::kTooLarge: *error = "the image is too large to draw"; return false;
    case Outcome::kStopped: *error = "the image could not be written"; return false;
    case Outcome::kNoMemory: *error = "out of memory"; return false;
  }
  return false;
}

}  // namespace unprint
