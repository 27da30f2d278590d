#include "jpeg/jpeg_band.h"

#include <array>
#include <cstring>
#include <new>

#include "base/threads.h"
#include "base/work_ahead.h"
#include "command/commands.h"
#include "base/job_state.h"
#include "jpeg/jpeg_encoder.h"
#include "command/command_context.h"
#include "jpeg/jpeg_context.h"
#include "page/page_context.h"

namespace {

// JFIF APP0: marker, length 16, "JFIF" 00, version 1.0, densities in dots
// per inch (bytes 12-13 horizontal, 14-15 vertical), no thumbnail.
constexpr uint8_t kApp0Template[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                       0x01, 0x00, 0x01, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00};

// Sampling factors of Y, Cb and Cr for each value of a luminance nibble of
// jpegSampling. The configuration points into this table, so it stays valid
// for as long as the context does.
struct FactorTriple {
  uint8_t factor[3];
};
constexpr auto kSamplingFactors = [] {
  std::array<FactorTriple, 16> table{};
  for (int n = 0; n < 16; ++n) table[n] = FactorTriple{{static_cast<uint8_t>(n), 1, 1}};
  return table;
}();

constexpr uint32_t kDataBlockBytes = 4096;

void FreePreparedRows(JpegContext* jp) {
  for (JpegPreparedRow*& row : jp->jpegPrepared) {
    FreeJpegPreparedRow(row);
    row = nullptr;
  }
}

void ReleasePage(JpegContext* jp) {
  delete jp->jpegAhead;  // joins the helper before its rows go
  jp->jpegAhead = nullptr;
  FreePreparedRows(jp);
  FreeJpegEncoder(jp->jpegEncoder);
  jp->jpegEncoder = nullptr;
  JpegFree(jp->jpegInput);
  jp->jpegInput = nullptr;
}

// First band of a page: APP0, configuration, encoder and input row.
// Returns false when the page cannot be encoded; it then gets no data.
bool StartPage(const PageSetup* page, JpegContext* jp, const BandBuffer* band) {
  ReleasePage(jp);  // whatever an unfinished earlier page left behind
  std::memcpy(jp->jpegApp0, kApp0Template, sizeof kApp0Template);
  const auto dpi = static_cast<uint16_t>(page->resolutionDpi);
  jp->jpegApp0[12] = jp->jpegApp0[14] = static_cast<uint8_t>(dpi >> 8);
  jp->jpegApp0[13] = jp->jpegApp0[15] = static_cast<uint8_t>(dpi);

  const int64_t height =
      (int64_t{page->bandCount} - 1) * 8 * (band->rows / 8) + page->lastBandHeight;
  // The image size travels in 16 bits; a page outside 1..65535 pixels either
  // way cannot be one JPEG image and gets no data.
  if (band->width < 1 || band->width > 0xFFFF || height < 1 || height > 0xFFFF) return false;

  JpegConfig& config = jp->jpegConfig;
  config.width = static_cast<uint16_t>(band->width);
  config.height = static_cast<uint16_t>(height);
  config.componentCount = 3;
  config.hSampling = kSamplingFactors[(page->jpegSampling >> 4) & 0xF].factor;
  config.vSampling = kSamplingFactors[page->jpegSampling & 0xF].factor;
  config.quality = page->jpegQuality;
  config.colorMode = page->colorMode;
  config.app0 = jp->jpegApp0;
  config.app0Length = sizeof jp->jpegApp0;
  // The kernel choice and the allocation budget stay as the context's owner
  // set them (zero: the vector kernels where present, no limit).

  jp->jpegEncoder = CreateJpegEncoder(&config);
  if (jp->jpegEncoder == nullptr) return false;
  jp->jpegInput = static_cast<uint8_t*>(JpegAlloc(jp->jpegEncoder->inputLength, config.allocationBudget));
  if (jp->jpegInput == nullptr) {
    ReleasePage(jp);
    return false;
  }
  // With two threads the MCU rows are prepared ahead; without the memory
  // for all of them the page is coded row by row as with one thread.
  if (FilterThreads() > 1) {
    bool made = true;
    for (JpegPreparedRow*& row : jp->jpegPrepared) {
      row = CreateJpegPreparedRow(jp->jpegEncoder);
      made = made && row != nullptr;
    }
    if (made) jp->jpegAhead = new (std::nothrow) WorkAhead;
    if (jp->jpegAhead == nullptr) FreePreparedRows(jp);
  }
  return true;
}

// The MCU rows of a band prepared ahead on a helper while the main thread
// codes and sends the rows before them: item k is the chunk of rows from
// row k x chunk of the band, read in the band's order.
struct BandRows {
  // A copy of the encoder for the helper to read: the encoder itself is
  // written block by block by the main thread, and the helper's reads of
  // the same cache lines would slow both threads down.
  JpegEncoder encoder;
  const uint8_t* first;  // the band's first row in reading order
  ptrdiff_t step;        // to the next row in reading order
  int32_t rows;
  int32_t chunk;
  JpegPreparedRow* const* slots;
  uint32_t RowsOf(int item) const {
    const int32_t s = item * chunk;
    return static_cast<uint32_t>(rows - s < chunk ? rows - s : chunk);
  }
  const uint8_t* FirstOf(int item) const { return first + step * static_cast<ptrdiff_t>(item) * chunk; }
  static void Make(void* data, int item, int slot) {
    const auto* b = static_cast<const BandRows*>(data);
    PrepareJpegRow(&b->encoder, b->FirstOf(item), b->step, b->RowsOf(item), b->slots[slot]);
  }
};

// Runs the encoder with `call` (one encoder step) and sends every buffer
// of compressed output until the encoder asks for input or is done.
// Returns false when the encoder failed and the page must stop.
template <typename EncoderStep>
bool DrainEncoder(JpegContext* jp, CommandContext* out, EncoderStep call) {
  for (;;) {
    jp->jpegResult = call();
    switch (jp->jpegResult.code) {
      case JPEG_OUTPUT_READY:
        if (jp->jpegResult.length > 0) {
          SendJpegData(out, jp->jpegResult.data, jp->jpegResult.length, kDataBlockBytes);
        }
        FreeJpegOutput(jp->jpegResult.data);
        jp->jpegResult.data = nullptr;
        break;
      case JPEG_CONTINUE:
        break;
      case JPEG_NEED_INPUT:
      case JPEG_DONE:
        return true;
      default:
        return false;
    }
  }
}

// Codes one chunk of rows and sends its output: `rows` rows at `first`,
// `step` bytes apart, read where they are, or (first null) the rows held in
// jpegInput, `length` bytes.
bool EncodeChunk(JpegContext* jp, CommandContext* out, uint32_t length, const uint8_t* first = nullptr,
                 ptrdiff_t step = 0, uint32_t rows = 0) {
  return DrainEncoder(jp, out, [&] {
    return first != nullptr ? EncodeJpegRows(jp->jpegEncoder, first, step, rows)
                            : EncodeJpeg(jp->jpegEncoder, jp->jpegInput, length);
  });
}

}  // namespace

StageStatus SendJpegBandData(const PageSetup* page, JpegContext* jp, CommandContext* out, const BandBuffer* band) {
  if (page->bandIndex == 0 && !StartPage(page, jp, band)) {
    return StageStatus::kDone;
  }
  // A page whose encoder could not be made or failed sends nothing more.
  if (jp->jpegEncoder == nullptr) {
    return StageStatus::kDone;
  }
  // A band narrower than the page image cannot fill its rows: the page ends.
  if (band->width < jp->jpegEncoder->width) {
    ReleasePage(jp);
    return StageStatus::kDone;
  }
  const bool lastBand = page->bandIndex + 1 >= page->bandCount;
  int32_t rows = lastBand ? page->lastBandHeight : band->rows;
  if (rows > band->rows) rows = band->rows;  // never read past the band
  const uint32_t width = jp->jpegEncoder->width;
  const uint32_t chunk = 8u * jp->jpegEncoder->vMax;
  const bool reverse = page->reversePrinting == 1;
  // Mirror and reverse together give the page turned upside down only;
  // either alone reverses every row.
  const uint32_t flips = page->pageFlags & 3;
  const bool mirror = flips == 1 || flips == 2;

  const JpegMirrorFn mirrorRow = jp->jpegEncoder->mirrorRow;
  // Rows that are not mirrored are read where they are in the band, bottom
  // up when reversed; with two threads a helper prepares their MCU rows
  // ahead while this thread codes and sends.
  const ptrdiff_t step = reverse ? -static_cast<ptrdiff_t>(band->stride) : band->stride;
  BandRows bandRows{*jp->jpegEncoder,
                    band->data + static_cast<ptrdiff_t>(reverse ? rows - 1 : 0) * band->stride,
                    step, rows, static_cast<int32_t>(chunk), jp->jpegPrepared};
  // The helper works on this band only while this call runs: every path
  // out of the loop finishes its sequence first.
  WorkAhead* ahead = mirror ? nullptr : jp->jpegAhead;
  if (ahead != nullptr && rows > 0) {
    ahead->Start((rows + static_cast<int32_t>(chunk) - 1) / static_cast<int32_t>(chunk), kJpegAheadRows,
                 BandRows::Make, &bandRows);
  }
  bool failed = false;
  for (int32_t s = 0; s < rows && !failed; s += static_cast<int32_t>(chunk)) {
    const int32_t n = rows - s < static_cast<int32_t>(chunk) ? rows - s : static_cast<int32_t>(chunk);
    if (mirror) {
      // Mirrored rows are turned into jpegInput first.
      for (int32_t i = 0; i < n; ++i) {
        const int32_t r = reverse ? rows - s - 1 - i : s + i;
        mirrorRow(jp->jpegInput + size_t{width} * 3 * i,
                  band->data + static_cast<ptrdiff_t>(r) * band->stride, width);
      }
      failed = !EncodeChunk(jp, out, static_cast<uint32_t>(n) * width * 3);
    } else {
      const int slot = ahead != nullptr ? ahead->Take() : -1;
      const JpegPreparedRow* prepared = slot >= 0 ? jp->jpegPrepared[slot] : nullptr;
      // A prepared row is coded when it holds the very rows the encoder
      // takes next (anything else goes the plain way, with the same bytes).
      if (prepared != nullptr && prepared->rows == JpegRowsWanted(jp->jpegEncoder)) {
        failed = !DrainEncoder(jp, out, [&] { return EncodeJpegPrepared(jp->jpegEncoder, prepared); });
      } else {
        failed = !EncodeChunk(jp, out, 0, bandRows.FirstOf(s / static_cast<int32_t>(chunk)), step,
                              static_cast<uint32_t>(n));
      }
    }
    // Every data block of the row has gone out whole: a termination
    // request stops the page here and the job loop ends the job.
    if (StopRequested(out)) {
      ReleasePage(jp);
      return StageStatus::kTerminated;
    }
  }
  if (ahead != nullptr) ahead->Finish();
  if (failed || lastBand) ReleasePage(jp);
  return StageStatus::kDone;
}

void ReleaseJpegPage(JpegContext* jp) { ReleasePage(jp); }

int SendJpegData(CommandContext* out, const uint8_t* data, uint32_t length, uint32_t blockSize) {
  // The block length travels in 16 bits.
  if (blockSize == 0 || blockSize > 0xFFFF) blockSize = 0xFFFF;
  uint32_t offset = 0;
  while (offset < length) {
    const uint32_t n = length - offset < blockSize ? length - offset : blockSize;
    const uint8_t header[4] = {0x47, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x00};
    WriteOutput(out, header, sizeof header);
    WriteOutput(out, data + offset, n);
    offset += n;
  }
  return 1;
}
