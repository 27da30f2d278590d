/*
 * Writes 8-bit grey or RGB PNG files through libpng, one row per call. Open creates the file and
 * writes the header, WriteRow adds rows from the top down, and Close writes the end and reports
 * the overall result. The private Begin, Row and End wrap the libpng calls and turn its error
 * jumps into false. The shared ok_ flag drops to false at the first failure, after which WriteRow
 * does nothing more.
 */
#include "unprint/png_writer.h"

#include <png.h>

#include <csetjmp>

namespace unprint {
namespace {

void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

PngWriter::~PngWriter() { Release(); }

// Drops an unfinished file without writing its end; what has reached the disk stays there. The
// pointers are cleared, so a second call does nothing.
void PngWriter::Release() {
  if (png_ != nullptr) {
    png_structp png = png_;
    png_infop info = info_;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    png_ = nullptr;
    info_ = nullptr;
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool PngWriter::Open(const std::string& path, uint32_t width, uint32_t height, Kind kind,
                     bool fast) {
  // Lets one writer be opened again: an image still open is abandoned, not completed.
  Release();
  ok_ = false;
  // Checked before fopen, so a refused size neither creates a file nor empties an existing one.
  if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) {
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (png_ == nullptr || info_ == nullptr) {
    Release();
    return false;
  }
  ok_ = Begin(width, height, kind, fast);
  if (!ok_) Release();
  return ok_;
}

// libpng reports errors by jumping back to the setjmp of the call that was
// running; each call is kept in a function of its own without objects that
// would need unwinding.
bool PngWriter::Begin(uint32_t width, uint32_t height, Kind kind, bool fast) {
  // The jump target is valid only while this function runs, which is why Row and End set their
  // own.
  if (setjmp(png_jmpbuf(png_))) return false;
  png_init_io(png_, file_);
  png_set_user_limits(png_, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
  png_set_IHDR(png_, info_, width, height, 8,
               kind == Kind::kGrey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 1 is zlib's fastest compression.
  if (fast) png_set_compression_level(png_, 1);
  png_write_info(png_, info_);
  return true;
}

bool PngWriter::Row(const uint8_t* row) {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_write_row(png_, const_cast<png_bytep>(row));
  return true;
}

bool PngWriter::End() {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_write_end(png_, nullptr);
  return true;
}

bool PngWriter::WriteRow(const uint8_t* row) {
  if (!ok_) return false;
  ok_ = Row(row);
  return ok_;
}

bool PngWriter::Close() {
  // True after a failed Open and on a second Close, so both report failure.
  if (png_ == nullptr) return false;
  if (ok_) ok_ = End();
  if (png_ != nullptr) {
    png_structp png = png_;
    png_infop info = info_;
    png_destroy_write_struct(&png, &info);
    png_ = nullptr;
    info_ = nullptr;
  }
  if (file_ != nullptr) {
    // Buffered data may reach the disk only here, so a full disk can show up as late as fclose.
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
  }
  return ok_;
}

}  // namespace unprint
