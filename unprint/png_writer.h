#pragma once
// Writes PNG files row by row through libpng, so that an image never has to
// be held whole in memory. Failures are returned, never thrown or exited.
#include <cstdint>
#include <cstdio>
#include <string>

struct png_struct_def;
struct png_info_def;

namespace unprint {

class PngWriter {
 public:
  enum class Kind : uint8_t { kGrey, kRgb };

  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // Creates `path` for an image of width x height pixels; `fast` trades
  // file size for speed (for the large full-resolution images).
  [[nodiscard]] bool Open(const std::string& path, uint32_t width, uint32_t height, Kind kind,
                          bool fast);
  // Writes the next row: width bytes (grey) or 3 x width bytes (RGB).
  [[nodiscard]] bool WriteRow(const uint8_t* row);
  // Finishes the file; false when any step failed.
  [[nodiscard]] bool Close();
  bool ok() const { return ok_; }

 private:
  bool Begin(uint32_t width, uint32_t height, Kind kind, bool fast);
  bool Row(const uint8_t* row);
  bool End();
  void Release();

  FILE* file_ = nullptr;
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  bool ok_ = false;
};

}  // namespace unprint
