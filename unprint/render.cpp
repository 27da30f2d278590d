/*
 * Draws the pages of a command stream as PNG files, pixels in memory, or both. RenderStream runs
 * AnalyzeStream with a RenderSink, which gathers the passes or JPEG blocks of a page and draws
 * them at PageEnd. RasterPage reads the passes twice: Measure finds the page's extent, then
 * DrawOne adds the dots to the preview sums and to a sliding window of ink planes. JPEG pages go
 * through DecodeJpeg into a JpegPngSink. Passes refer to the stream by offset, so its bytes must
 * stay in place throughout.
 */
#include "unprint/render.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "unprint/jpeg_page.h"
#include "unprint/png_writer.h"
#include "unprint/zero_runs.h"

namespace unprint {
namespace {

unsigned long long Off(uint64_t offset) { return static_cast<unsigned long long>(offset); }

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Ink per drop size, relative to a full dot, for the preview: the values the
// halftoning gives its drops, so that the preview's darkness follows the ink
// amounts of the image. The 1200-dpi modes print larger drops (they print
// two dots for every 600-dpi pixel, half of them on lines of their own).
constexpr float kOneBitWeights[4] = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kTwoBitWeights[4] = {0.0f, 447.0f / 1023, 506.0f / 1023, 1.0f};
// The last weight is above 1, so sums can exceed the full area; WritePreview limits them.
constexpr float kTwoBitFineWeights[4] = {0.0f, 731.0f / 1023, 792.0f / 1023, 1536.0f / 1023};

// Darkness of a drop in the full-resolution ink images.
constexpr uint8_t kOneBitDarkness[2] = {0, 255};
constexpr uint8_t kTwoBitDarkness[4] = {0, 85, 170, 255};

// The compact form of a pass kept for drawing.
struct DrawPass {
  uint64_t dataOffset, endOffset;
  int64_t position;
  uint16_t nozzles;
  uint8_t slotsPerRow, bitsPerDot;
};

// The index counts from 0 and the names from 1: index 0 with the suffix "-full" gives
// "/page-0001-full.png" below outDir.
std::string PageFile(const RenderOptions& o, uint32_t index, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "/page-%04u%s.png", index + 1, suffix);
  return o.outDir + name;
}

// Draws one raster page.
class RasterPage {
 public:
  RasterPage(const uint8_t* data, const PageState& page, const std::vector<DrawPass>& passes,
             const RenderOptions& options, RenderedPage& out)
      : data_(data), page_(page), passes_(passes), options_(options), out_(out) {}

  // Returns false when a file could not be written.
  bool Draw();

 private:
  int64_t LineOf(int64_t y) const { return FloorDiv(y - origin_ + feedUnit_ / 2, feedUnit_); }
  // Calls f(row, ink, data, length) for every slot of the pass: data is null
  // for a blank slot, else the record's compressed data.
  template <class F>
  void ForEachSlot(const DrawPass& pass, F&& f) const;
  void Measure();
  void SetUpPreview();
  bool OpenInkImages();
  void DrawOne(const DrawPass& pass);
  void PlaceLine(int ink, int64_t line, uint32_t length, uint32_t bits);
  bool EmitPlaneRows(int64_t upTo);
  bool WritePreview();

  const uint8_t* data_;
  const PageState& page_;
  const std::vector<DrawPass>& passes_;
  const RenderOptions& options_;
  RenderedPage& out_;

  int64_t origin_ = 0;   // paper position of raster line 0, 1/24000 inch
  int64_t feedUnit_ = 1;
  uint32_t repeats_ = 1;
  uint32_t width_ = 0;
  uint32_t lines_ = 0;
  uint32_t planeRows_ = 0;
  const float* twoBitWeights_ = kTwoBitWeights;
  uint8_t line_[kMaxLineBytes];

  // Preview: ink sums per preview pixel, and how many dot places each
  // preview column and row covers.
  uint32_t ppi_ = 0, pw_ = 0, ph_ = 0;
  std::vector<uint32_t> previewColumn_;  // preview column of every dot column
  std::vector<uint32_t> columnCount_, rowCount_;
  // Indexed by preview row times pw_ plus preview column, one array per ink.
  std::vector<float> sums_[kInkCount];

  // Ink planes: a window of plane rows, written out as the paper moves on.
  bool planesOn_ = false;
  // The window is a ring: plane row r lives in row r % windowRows_ until EmitPlaneRows writes and
  // clears it.
  uint32_t windowRows_ = 0;
  int64_t nextRow_ = 0;  // first plane row not yet written
  std::vector<uint8_t> window_[kInkCount];
  std::unique_ptr<PngWriter> inkFiles_[kInkCount];
  std::vector<uint8_t> greyRow_;
  bool filesOk_ = true;
};

// Slots are stored row by row: with 4 slots per row, slot 9 is row 2, position 1. The walk ends at
// endOffset even if slots are still due, so f may be called fewer times than the pass has slots.
template <class F>
void RasterPage::ForEachSlot(const DrawPass& pass, F&& f) const {
  const uint32_t total = uint32_t{pass.nozzles} * pass.slotsPerRow;
  uint64_t at = pass.dataOffset;
  for (uint32_t slot = 0; slot < total && at < pass.endOffset; ++slot) {
    const uint32_t row = slot / pass.slotsPerRow;
    const Ink ink = SlotInk(slot % pass.slotsPerRow, pass.slotsPerRow);
    if (data_[at] == kCmdRecord && at + 3 <= pass.endOffset) {
      // The length is little-endian: 2C 01 is 300, so the next slot begins 303 bytes later.
      const uint32_t n = static_cast<uint32_t>(data_[at + 1] | data_[at + 2] << 8);
      // A record that runs past the end of the pass is dropped, and the walk ends there.
      if (at + 3 + n > pass.endOffset) return;
      f(row, ink, data_ + at + 3, n);
      at += 3 + uint64_t{n};
    } else {
      f(row, ink, nullptr, 0u);
      ++at;
    }
  }
}

// Needs feedUnit_, repeats_ and origin_, and sets the lines_ and planeRows_ that size the later
// buffers.
void RasterPage::Measure() {
  for (const DrawPass& pass : passes_) {
    ForEachSlot(pass, [&](uint32_t row, Ink ink, const uint8_t* record, uint32_t n) {
      if (record == nullptr || ink == kInkBlank) return;
      // Without an output buffer the expansion just tells whether the record has ink, so records
      // of blank data do not lengthen the page.
      if (!ExpandZeroRuns(record, n, nullptr, kMaxLineBytes).hasInk) return;
      const int64_t y = pass.position + int64_t{kRowPitch} * row + (ink == kBlack ? kBlackRowOffset : 0);
      const int64_t line = LineOf(y);
      out_.lastInkLine = std::max(out_.lastInkLine, line);
      if (out_.firstInkLine < 0 || line < out_.firstInkLine) out_.firstInkLine = line;
    });
  }
  // The page length is not in the stream: the drawing reaches down to the
  // last line with ink, or to where the paper feed of the page ended if that
  // is further.
  const int64_t fedLines = LineOf(page_.position);
  // At least one line, so that later sizes are not zero. A last ink line of 6599 with 6500 fed
  // lines gives 6600.
  int64_t lines = std::max<int64_t>({out_.lastInkLine + 1, fedLines, 1});
  // With a feed unit of 40 an inch holds 600 lines.
  const int64_t maxLines = int64_t{options_.maxPageInches} * kUnitsPerInch / feedUnit_;
  if (lines > maxLines) {
    lines = maxLines;
    out_.note = "the page is longer than the drawing limit; its end is left out";
  }
  lines_ = static_cast<uint32_t>(lines);
  // Rounds up so that a partly filled group of repeated lines keeps its row: 7 lines with 2
  // repeats make 4 plane rows.
  planeRows_ = static_cast<uint32_t>((lines + repeats_ - 1) / repeats_);
}

// Picks the preview resolution and maps dots to preview pixels. The resolution is at most that of
// the dots, so each preview column covers at least one dot column.
void RasterPage::SetUpPreview() {
  const uint32_t dpi = out_.dotsPerInch;
  const uint64_t pitch = uint64_t(feedUnit_) * repeats_;
  ppi_ = std::max<uint32_t>(1, std::min(options_.previewDpi, dpi));
  for (;;) {
    // The last dot's column plus one: 4800 dots at 600 dpi and 100 ppi give 4799 * 100 / 600 =
    // 799, so 800 columns.
    pw_ = static_cast<uint32_t>(uint64_t(width_ - 1) * ppi_ / dpi + 1);
    ph_ = static_cast<uint32_t>(uint64_t(planeRows_ - 1) * pitch * ppi_ / kUnitsPerInch + 1);
    const uint64_t pixels = uint64_t{pw_} * ph_;
    if (pixels <= options_.maxPreviewPixels || ppi_ == 1) break;
    const double shrink = std::sqrt(static_cast<double>(options_.maxPreviewPixels) / pixels);
    // Pixels grow with the square of the resolution, hence the root: four times too many halves
    // ppi_. Taking at least 1 off each round makes sure the loop ends.
    ppi_ = std::max<uint32_t>(1, std::min(ppi_ - 1, static_cast<uint32_t>(ppi_ * shrink)));
  }
  previewColumn_.resize(width_);
  columnCount_.assign(pw_, 0);
  for (uint32_t x = 0; x < width_; ++x) {
    previewColumn_[x] = static_cast<uint32_t>(uint64_t{x} * ppi_ / dpi);
    // The counts can differ between neighbours: at 250 ppi from 600 dpi, column 0 covers dots 0 to
    // 2 and column 1 covers dots 3 and 4.
    ++columnCount_[previewColumn_[x]];
  }
  rowCount_.assign(ph_, 0);
  for (uint32_t r = 0; r < planeRows_; ++r) {
    // PlaceLine computes its preview row with the same formula; the two must stay alike, or sums
    // and areas no longer match.
    ++rowCount_[static_cast<size_t>(uint64_t{r} * pitch * ppi_ / kUnitsPerInch)];
  }
  for (auto& s : sums_) s.assign(size_t{pw_} * ph_, 0.0f);
}

// Sets up the window when planes are wanted in files or in memory. Too many pixels is not a
// failure: a note is left, planesOn_ stays false and the preview is still drawn.
bool RasterPage::OpenInkImages() {
  const bool files = options_.inkImages && !options_.outDir.empty();
  if (!files && !options_.keepPixels) return true;
  if (uint64_t{width_} * planeRows_ > options_.maxInkPixels) {
    out_.note = "the ink images would be too large; only the preview is drawn";
    return true;
  }
  planesOn_ = true;
  // One pass reaches a head height (plus the black column's offset and the
  // rounding of a line) below its first line.
  const uint64_t pitch = uint64_t(feedUnit_) * repeats_;
  // Sized for a head of 94 rows. PlaceLine leaves dots below the window out of the planes, though
  // they still count for the preview.
  windowRows_ = static_cast<uint32_t>(std::min<uint64_t>(
      (kRowPitch * 94 + kBlackRowOffset + feedUnit_) / pitch + 3, planeRows_));
  for (auto& w : window_) w.assign(size_t{windowRows_} * width_, 0);
  if (options_.keepPixels) {
    for (auto& p : out_.planes) p.assign(size_t{planeRows_} * width_, 0);
  }
  if (!files) return true;
  greyRow_.resize(width_);
  bool ok = true;
  for (int ink = 0; ink < kInkCount; ++ink) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%s", InkName(ink));
    const std::string path = PageFile(options_, page_.index, suffix);
    inkFiles_[ink] = std::make_unique<PngWriter>();
    if (inkFiles_[ink]->Open(path, width_, planeRows_, PngWriter::Kind::kGrey, true)) {
      out_.files.push_back(path);
    } else {
      // The other inks are still written; the writer that failed stays in place and is skipped
      // because its ok() is false.
      ok = false;
    }
  }
  return ok;
}

// Writes the plane rows before upTo and frees their places in the window. Rows go out in order and
// once each, so dots for a row already written can no longer reach the planes.
bool RasterPage::EmitPlaneRows(int64_t upTo) {
  if (!planesOn_) return true;
  upTo = std::min<int64_t>(upTo, planeRows_);
  for (; nextRow_ < upTo; ++nextRow_) {
    // With a window of 100 rows, row 250 lies in place 50, which row 350 uses next.
    const size_t slot = static_cast<size_t>(nextRow_ % windowRows_) * width_;
    for (int ink = 0; ink < kInkCount; ++ink) {
      uint8_t* row = window_[ink].data() + slot;
      if (options_.keepPixels) {
        std::copy(row, row + width_, out_.planes[ink].data() + static_cast<size_t>(nextRow_) * width_);
      }
      if (inkFiles_[ink] && inkFiles_[ink]->ok()) {
        // The planes hold darkness, 255 being full ink, while grey in a PNG has 0 as black.
        for (uint32_t x = 0; x < width_; ++x) greyRow_[x] = static_cast<uint8_t>(255 - row[x]);
        // WriteRow stands first so that a failure of one ink does not keep the others from being
        // written.
        filesOk_ = inkFiles_[ink]->WriteRow(greyRow_.data()) && filesOk_;
      }
      // The place must be empty before a later row uses it, since PlaceLine keeps the darker of
      // the old and new values.
      std::fill(row, row + width_, 0);
    }
  }
  return filesOk_;
}

// Adds one expanded line of an ink, read from line_, to the preview sums and, where its row is in
// the window, to the plane. Dots beyond the page's lines or width are counted in droppedDots
// instead.
void RasterPage::PlaceLine(int ink, int64_t line, uint32_t length, uint32_t bits) {
  const uint32_t dotsPerByte = 8 / bits;
  const uint32_t mask = (1u << bits) - 1;
  const float* weights = bits == 1 ? kOneBitWeights : twoBitWeights_;
  const uint8_t* darkness = bits == 1 ? kOneBitDarkness : kTwoBitDarkness;
  const bool inside = line >= 0 && line < int64_t{lines_};
  const int64_t planeRow = inside ? line / repeats_ : 0;
  const bool inWindow = planesOn_ && inside && planeRow >= nextRow_ && planeRow < nextRow_ + windowRows_;
  uint8_t* windowRow =
      inWindow ? window_[ink].data() + static_cast<size_t>(planeRow % windowRows_) * width_ : nullptr;
  float* sums = inside ? sums_[ink].data() +
                             static_cast<size_t>(uint64_t(planeRow) * feedUnit_ * repeats_ * ppi_ /
                                                 kUnitsPerInch) * pw_
                       : nullptr;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = line_[i];
    if (b == 0) continue;
    for (uint32_t k = 0; k < dotsPerByte; ++k) {
      // The leftmost dot is in the highest bits: with 2 bits per dot, 1B gives levels 0, 1, 2, 3.
      const uint32_t level = (b >> (8 - bits * (k + 1))) & mask;
      if (level == 0) continue;
      const uint32_t x = i * dotsPerByte + k;
      if (!inside || x >= width_) {
        ++out_.droppedDots;
        continue;
      }
      ++out_.dots[ink];
      sums[previewColumn_[x]] += weights[level];
      // A dot printed again keeps its darkest value here, while its ink adds up in the preview
      // sum.
      if (windowRow != nullptr) windowRow[x] = std::max(windowRow[x], darkness[level]);
    }
  }
}

void RasterPage::DrawOne(const DrawPass& pass) {
  const int64_t firstLine = LineOf(pass.position);
  // Rows above the first line of this pass are finished, provided that passes arrive in the order
  // of the paper feed.
  filesOk_ = EmitPlaneRows(FloorDiv(firstLine, repeats_)) && filesOk_;
  ForEachSlot(pass, [&](uint32_t row, Ink ink, const uint8_t* record, uint32_t n) {
    if (ink == kInkBlank) return;
    const int64_t y = pass.position + int64_t{kRowPitch} * row + (ink == kBlack ? kBlackRowOffset : 0);
    const int64_t line = LineOf(y);
    // Only records print: a blank slot passes over its line without ink, as
    // the top rows of the last, shortened sweeps of a staggered page do over
    // lines printed before.
    if (record != nullptr && line >= 0 && line < int64_t{lines_} && options_.keepPixels &&
        ink != kMagenta && ink != kYellow) {
      // Magenta and yellow are passed over, so that a colour row does not count once per ink. The
      // count stops at 255 to avoid wrapping to 0.
      uint8_t& hits = ink == kBlack ? out_.blackHits[line] : out_.colourHits[line];
      if (hits < 255) ++hits;
    }
    if (record == nullptr) return;
    const ZeroRunResult r = ExpandZeroRuns(record, n, line_, kMaxLineBytes);
    PlaceLine(ink, line, r.length, pass.bitsPerDot);
  });
}

bool RasterPage::WritePreview() {
  out_.previewWidth = pw_;
  out_.previewHeight = ph_;
  out_.previewDpi = ppi_;
  PngWriter png;
  const bool toFile = !options_.outDir.empty();
  const std::string path = PageFile(options_, page_.index, "");
  bool ok = !toFile || png.Open(path, pw_, ph_, PngWriter::Kind::kRgb, false);
  std::vector<uint8_t> row(size_t{pw_} * 3);
  if (options_.keepPixels) out_.preview.resize(size_t{pw_} * ph_ * 3);
  for (uint32_t y = 0; y < ph_; ++y) {
    for (uint32_t x = 0; x < pw_; ++x) {
      const size_t at = size_t{y} * pw_ + x;
      // Number of dot places under this preview pixel. It is 0 where the preview has finer rows
      // than the planes; such a row stays white.
      const float area = static_cast<float>(uint64_t{columnCount_[x]} * rowCount_[y]);
      float c[kInkCount];
      for (int ink = 0; ink < kInkCount; ++ink) {
        c[ink] = area > 0 ? std::min(1.0f, sums_[ink][at] / area) : 0.0f;
      }
      // Black darkens all three channels: cyan 0.5 and black 0.2 give a red value of 255 * 0.5 *
      // 0.8 = 102.
      const float k = 1.0f - c[kBlack];
      row[3 * x + 0] = static_cast<uint8_t>(std::lround(255.0f * (1.0f - c[kCyan]) * k));
      row[3 * x + 1] = static_cast<uint8_t>(std::lround(255.0f * (1.0f - c[kMagenta]) * k));
      row[3 * x + 2] = static_cast<uint8_t>(std::lround(255.0f * (1.0f - c[kYellow]) * k));
    }
    if (options_.keepPixels) std::copy(row.begin(), row.end(), out_.preview.begin() + size_t{y} * pw_ * 3);
    if (toFile && ok) ok = png.WriteRow(row.data());
  }
  if (toFile) {
    ok = png.Close() && ok;
    // Placed first so that the preview comes before the ink images already in the list.
    if (ok) out_.files.insert(out_.files.begin(), path);
  }
  return ok;
}

// The order matters: the geometry is set first, Measure finds the lines, and the buffers are sized
// from both before any pass is drawn. A page of unknown format gets a note and is not a failure.
bool RasterPage::Draw() {
  const Resolution* resolution = page_.setup.resolution;
  if (resolution == nullptr || page_.setup.head == nullptr) {
    out_.note = "not drawn: the page's resolution or head format is unknown";
    return true;
  }
  feedUnit_ = resolution->feedUnit;
  repeats_ = resolution->repeats;
  out_.feedUnit = resolution->feedUnit;
  out_.repeats = repeats_;
  out_.dotsPerInch = resolution->dotsPerInch;
  // A feed unit of 20 or less means 1200 lines per inch or finer.
  twoBitWeights_ = feedUnit_ <= 20 ? kTwoBitFineWeights : kTwoBitWeights;
  // Raster line 0 is printed by the top colour row once the paper has moved
  // a head height and one line, less the half row by which the black
  // column is offset; black rows print half a row lower than colour rows.
  origin_ = int64_t{kRowPitch} * page_.setup.head->nozzles + feedUnit_ - kBlackRowOffset;
  uint32_t bits = 2;
  // The smallest depth gives the most dots per byte, so the width fits every pass: 600 bytes are
  // 4800 dots at 1 bit and 2400 at 2 bits.
  for (const DrawPass& p : passes_) bits = std::min<uint32_t>(bits, p.bitsPerDot);
  // A page without any record has no line length: draw it 8 inches wide.
  width_ = page_.lineBytes > 0 ? page_.lineBytes * (8 / bits) : 8 * out_.dotsPerInch;
  out_.widthDots = width_;
  Measure();
  out_.lines = lines_;
  out_.planeRows = planeRows_;
  if (options_.keepPixels) {
    out_.colourHits.assign(lines_, 0);
    out_.blackHits.assign(lines_, 0);
  }
  SetUpPreview();
  bool ok = OpenInkImages();
  for (const DrawPass& pass : passes_) DrawOne(pass);
  // Writes what is left in the window and the blank rows below it, so each image gets the full
  // number of rows its header states.
  ok = EmitPlaneRows(planeRows_) && ok;
  for (auto& f : inkFiles_) {
    if (f) ok = f->Close() && ok;
  }
  ok = WritePreview() && ok;
  if (out_.droppedDots > 0 && out_.note.empty()) {
    out_.note = std::to_string(out_.droppedDots) + " dots fall outside the page and are not drawn";
  }
  out_.drawn = true;
  return ok;
}

// Collects the rows of a decoded JPEG image into a PNG file and, for tests,
// into memory.
class JpegPngSink : public RgbRowSink {
 public:
  JpegPngSink(const std::string& path, bool keep, RenderedPage& out)
      : path_(path), keep_(keep), out_(out) {}
  bool Begin(uint32_t width, uint32_t height) override {
    width_ = width;
    out_.previewWidth = width;
    out_.previewHeight = height;
    if (keep_) out_.preview.reserve(size_t{width} * height * 3);
    return path_.empty() || png_.Open(path_, width, height, PngWriter::Kind::kRgb, false);
  }
  bool Row(const uint8_t* rgb) override {
    if (keep_) out_.preview.insert(out_.preview.end(), rgb, rgb + size_t{width_} * 3);
    return path_.empty() || png_.WriteRow(rgb);
  }
  bool Finish() { return path_.empty() || png_.Close(); }

 private:
  std::string path_;
  bool keep_;
  RenderedPage& out_;
  uint32_t width_ = 0;
  PngWriter png_;
};

// Collects one page at a time: PageStart empties the lists, Pass and JpegBlock fill them, and
// PageEnd draws from them. The limits in the options bound the memory that a stream can claim.
class RenderSink : public StreamSink {
 public:
  RenderSink(const uint8_t* data, const RenderOptions& options, FILE* log,
             RenderSummary* summary)
      : data_(data), options_(options), log_(log), summary_(summary) {}

  void PageStart(const PageState&) override {
    passes_.clear();
    jpeg_.clear();
    tooManyPasses_ = false;
    jpegTooLarge_ = false;
  }
  void Pass(const PageState&, const PassInfo& pass) override {
    if (passes_.size() >= options_.maxPasses) {
      tooManyPasses_ = true;
      return;
    }
    passes_.push_back({pass.dataOffset, pass.endOffset, pass.position,
                       static_cast<uint16_t>(pass.nozzles), static_cast<uint8_t>(pass.slotsPerRow),
                       static_cast<uint8_t>(pass.bitsPerDot)});
  }
  void JpegBlock(const PageState&, uint64_t dataOffset, uint32_t length) override {
    if (jpeg_.size() + length > options_.maxJpegBytes) {
      // The flag makes DrawJpeg leave the page undrawn, so data with a block missing is not
      // decoded.
      jpegTooLarge_ = true;
      return;
    }
    jpeg_.insert(jpeg_.end(), data_ + dataOffset, data_ + dataOffset + length);
  }
  void PageEnd(const PageState& page) override;
  void Problem(uint64_t offset, const std::string& message) override {
    // Messages beyond the first 100 are not logged; the result of RenderStream uses the decoder's
    // own count.
    if (log_ != nullptr && ++problems_ <= kLoggedProblems) {
      std::fprintf(log_, "offset %llu (0x%llX): %s\n", Off(offset), Off(offset), message.c_str());
    }
  }

  uint32_t failures = 0;

 private:
  static constexpr uint32_t kLoggedProblems = 100;

  void DrawJpeg(const PageState& page, RenderedPage& out);

  const uint8_t* data_;
  const RenderOptions& options_;
  FILE* log_;
  RenderSummary* summary_;
  std::vector<DrawPass> passes_;
  std::vector<uint8_t> jpeg_;
  bool tooManyPasses_ = false;
  bool jpegTooLarge_ = false;
  uint32_t problems_ = 0;
  bool pageLimitNoted_ = false;
};

void RenderSink::DrawJpeg(const PageState& page, RenderedPage& out) {
  if (jpegTooLarge_) {
    out.note = "not drawn: the JPEG data of the page is too large";
    return;
  }
  // The printer receives JPEG pages at 600 dots per inch.
  constexpr unsigned kJpegDpi = 600;
  // Rounds to the nearest eighth of 600 dpi: 200 gives 1900 / 600 = 3, so 225 dpi, while 20 gives
  // 0 and is raised to 1.
  const unsigned eighths = std::clamp((8 * options_.previewDpi + kJpegDpi / 2) / kJpegDpi, 1u, 8u);
  out.previewDpi = kJpegDpi * eighths / 8;
  const std::string path = options_.outDir.empty() ? "" : PageFile(options_, page.index, "");
  JpegPngSink sink(path, options_.keepPixels, out);
  std::string error;
  bool ok = DecodeJpeg(jpeg_.data(), jpeg_.size(), eighths, options_.maxJpegPixels, sink, &error);
  // Finish runs first, so the file is closed whether or not the decoding worked.
  ok = sink.Finish() && ok;
  if (!ok) {
    out.note = "not drawn: " + error;
    ++failures;
    return;
  }
  out.drawn = true;
  if (!path.empty()) out.files.push_back(path);
  if (options_.inkImages && !options_.outDir.empty()) {
    // Takes the size that the second decoding reports, so the preview size in out is not
    // overwritten.
    RenderedPage full;
    const std::string fullPath = PageFile(options_, page.index, "-full");
    JpegPngSink fullSink(fullPath, false, full);
    ok = DecodeJpeg(jpeg_.data(), jpeg_.size(), 8, options_.maxJpegPixels, fullSink, &error);
    if (fullSink.Finish() && ok) out.files.push_back(fullPath);
    else ++failures;
  }
}

void RenderSink::PageEnd(const PageState& page) {
  // The index counts from 0, so a limit of 3 draws indexes 0 to 2. Later pages get no entry in the
  // summary, and the log mentions the limit once.
  if (page.index >= options_.maxPages) {
    if (!pageLimitNoted_ && log_ != nullptr) {
      std::fprintf(log_, "pages after page %u are checked but not drawn\n", options_.maxPages);
    }
    pageLimitNoted_ = true;
    return;
  }
  RenderedPage out;
  out.index = page.index;
  out.kind = page.setup.kind;
  if (page.setup.kind == PageKind::kRaster) {
    RasterPage raster(data_, page, passes_, options_, out);
    if (!raster.Draw()) ++failures;
    // Replaces any note from the drawing, while an incomplete page is put in front of the existing
    // note below.
    if (tooManyPasses_) out.note = "the page has too many passes; the later ones are left out";
  } else {
    DrawJpeg(page, out);
  }
  if (!page.complete) {
    out.note = out.note.empty() ? "the page is incomplete" : "the page is incomplete; " + out.note;
  }
  if (log_ != nullptr) {
    std::fprintf(log_, "page %u (%s):", page.index + 1,
                 page.setup.kind == PageKind::kRaster ? "raster" : "JPEG");
    if (out.drawn && out.kind == PageKind::kRaster) {
      std::fprintf(log_, " %u dots x %u lines,", out.widthDots, out.lines);
    }
    for (const std::string& f : out.files) std::fprintf(log_, " %s", f.c_str());
    if (!out.note.empty()) std::fprintf(log_, " (%s)", out.note.c_str());
    std::fprintf(log_, "\n");
  }
  // Comes last because the move empties out, which the log lines above still read.
  if (summary_ != nullptr) summary_->pages.push_back(std::move(out));
}

}  // namespace

// Returns 0 when the decoder found no problem and no drawing failed, else 1. Both log and summary
// may be null.
int RenderStream(const uint8_t* data, size_t size, const RenderOptions& options, FILE* log,
                 RenderSummary* summary) {
  RenderSink sink(data, options, log, summary);
  const DecodeSummary decoded = AnalyzeStream(data, size, sink);
  if (summary != nullptr) {
    summary->decode = decoded;
    summary->failures = sink.failures;
  }
  return decoded.problems == 0 && sink.failures == 0 ? 0 : 1;
}

}  // namespace unprint
