#pragma once
// The streaming baseline JPEG encoder of JPEG printing. The caller creates
// it for one page image, hands it the image one MCU row at a time and takes
// the compressed bytes in buffers of 1024 bytes:
//
//   JpegEncoder* enc = CreateJpegEncoder(&config);
//   loop: result = EncodeJpeg(enc, row, length)
//     JPEG_NEED_INPUT    pass the next MCU row
//     JPEG_OUTPUT_READY  take result.data (result.length bytes), release it
//                        with FreeJpegOutput, call again with the same row
//     JPEG_CONTINUE      call again
//     JPEG_DONE          the image including EOI has been handed out
//     JPEG_NO_MEMORY     stop
//   FreeJpegEncoder(enc);
#include <cstddef>
#include <cstdint>

#include "jpeg/jpeg_kernels.h"
#include "jpeg/jpeg_tables.h"
#include "jpeg/jpeg_types.h"

// Encoder phases.
constexpr uint8_t JPEG_PHASE_HEADERS = 0;
constexpr uint8_t JPEG_PHASE_TRAILER = 2;
constexpr uint8_t JPEG_PHASE_SCAN = 4;
constexpr uint8_t JPEG_PHASE_FINISHED = 5;

// Output buffers: 1024 bytes are handed out, and no block is coded while
// fewer than 256 of them are free. A block can in theory code to more than
// 256 bytes (up to kJpegMaxBlockBytes), so every buffer carries a reserve
// behind its 1024 bytes that such a block spills into; the buffer then goes
// out longer than 1024 bytes instead of overflowing.
constexpr uint32_t kJpegBufferBytes = 1024;
constexpr uint32_t kJpegBlockReserve = 256;
// 20 bits of DC, 63 coefficients of at most 26 bits, every byte stuffed.
constexpr uint32_t kJpegMaxBlockBytes = 2 * ((20 + 63 * 26 + 7) / 8);
constexpr uint32_t kJpegBufferCapacity = kJpegBufferBytes + kJpegMaxBlockBytes;

struct JpegPreparedRow;

struct JpegComponent {
  uint8_t id;
  uint8_t h, v;
  uint8_t quantTable;
  uint8_t dcTable, acTable;
};

struct JpegQuantTable {
  uint8_t number;
  uint8_t divisors[64];  // zigzag order
};

// One DC and one AC Huffman table as written in DHT.
struct JpegHuffmanPair {
  uint16_t dcSymbolCount, acSymbolCount;
  uint8_t dc[16 + 12];   // counts, symbols
  uint8_t ac[16 + 162];  // counts, symbols
};

struct JpegCodeTables {
  HuffmanCode dc[12];
  HuffmanCode ac[256];
};

struct JpegEncoder {
  uint8_t phase;
  uint8_t nextMarker;  // second byte of the next marker segment
  uint8_t lastCode;    // code returned by the previous call
  // Quantised coefficients, kept in natural order; blockMask gives their
  // zigzag order.
  alignas(32) int16_t block[64];
  uint16_t blocksDone;            // blocks coded in the current MCU row
  uint16_t mcuRowsDone;
  uint8_t blockStep;  // 1: block transformed, waiting to be coded
  uint8_t component, hIndex, vIndex;
  uint16_t mcuX;  // left pixel of the current MCU
  uint8_t precision;
  uint8_t componentCount;
  uint16_t height, width, restartInterval;
  JpegComponent components[3];
  const uint8_t* app0;
  uint16_t app0Length;
  uint8_t quantCount;
  JpegQuantTable quantTables[2];
  uint8_t huffmanCount;
  JpegHuffmanPair huffmanTables[2];
  JpegCodeTables codes[2];  // dc and ac codes per table pair
  JpegConvertFn convert;
  JpegConvertFromFn convertFrom;  // the same conversion, pixels left as they are
  uint8_t vMax, hMax, blocksPerMcu;
  int16_t dcPredictor[3];
  uint8_t* outBuffer;  // null while no buffer is open
  uint8_t* outPos;
  uint32_t outFree;    // of the 1024 bytes
  uint8_t* input;
  uint32_t inputLength;  // at creation: bytes of one MCU row of input
  uint16_t mcusPerRow, mcuRows, blocksPerMcuRow, rowsLeft;
  uint8_t bitBuffer;  // partial output byte, filled from its high bit
  uint8_t bitsFree;   // 8: empty

  // ---- working state of this implementation -------------------------------
  JpegTransformFn transform;
  // The mirror kernel of the same set, for the band path's mirrored rows.
  JpegMirrorFn mirrorRow;
  // The configuration's allocation budget (null: no limit), for the output
  // buffers and the prepared rows.
  int32_t* allocationBudget;
  JpegQuantRecip quantRecip[2];
  uint64_t blockMask;  // bit k set: zigzag coefficient k is not zero
  // The coefficients being coded: `block`, or a block of the prepared MCU
  // row below.
  const int16_t* codedBlock;
  // The MCU row being coded when it was handed over prepared; null when
  // the encoder lays out and transforms its blocks itself.
  const JpegPreparedRow* prepared;
  // The current MCU row as one padded plane per component: the luminance
  // plane 8 vMax rows by mcusPerRow x 8 hMax columns, the chrominance planes
  // 8 rows by mcusPerRow x 8 columns, with the edges filled as the block
  // fetch asks (replication, 128 outside the image).
  uint8_t* planes[3];
  uint32_t planeStride[3];
  uint8_t* planeMemory;
};

// Returns a new encoder, or null when memory is short or the configuration
// is not one this encoder codes (see the definition).
[[nodiscard]] JpegEncoder* CreateJpegEncoder(const JpegConfig* config);
// One step of the encoder; see the calling order above. The first call opens
// the first output buffer. A row shorter than the rows it must hold is left
// untouched and asked for again (JPEG_NEED_INPUT with the same address and
// length); a taken row is converted in place. A null encoder answers
// JPEG_NO_MEMORY.
[[nodiscard]] JpegResult EncodeJpeg(JpegEncoder* encoder, uint8_t* input, uint32_t length);
// EncodeJpeg with the input given as `rows` rows of width x 3 bytes, the
// first at `first` and each `step` bytes after the one before (negative:
// upward), which are read and left as they are. A JPEG_NEED_INPUT result
// carries no data: the next call passes the rows that follow.
[[nodiscard]] JpegResult EncodeJpegRows(JpegEncoder* encoder, const uint8_t* first,
                                        ptrdiff_t step, uint32_t rows);
// An MCU row made ready for entropy coding ahead of its turn, on another
// thread while the encoder codes the rows before it: laid out, transformed
// and quantised, the blocks in coding order. The bytes are the same as
// when the encoder transforms the row itself.
struct JpegPreparedRow {
  uint32_t rows;          // image rows it was made from
  int16_t* coefficients;  // 64 per block, natural order
  uint64_t* masks;        // per block, zigzag order
  uint8_t* planes[3];     // its own planes, as the encoder's
  uint8_t* memory;
};
// Memory for one prepared row of the encoder's image, or null.
[[nodiscard]] JpegPreparedRow* CreateJpegPreparedRow(const JpegEncoder* encoder);
void FreeJpegPreparedRow(JpegPreparedRow* row);
// Prepares the MCU row of `rows` rows (1 to 8 vMax) from `first`, each
// `step` bytes after the one before, read and left as they are. It reads
// only what the encoder's configuration holds, which stays as it is while
// the encoder codes, so it may run beside EncodeJpegPrepared on earlier rows.
void PrepareJpegRow(const JpegEncoder* encoder, const uint8_t* first, ptrdiff_t step,
                    uint32_t rows, JpegPreparedRow* out);
// The number of rows the encoder's next MCU row takes.
[[nodiscard]] uint32_t JpegRowsWanted(const JpegEncoder* encoder);
// EncodeJpegRows with the next MCU row given prepared. The row must have
// been prepared from JpegRowsWanted rows, else the answer is
// JPEG_NEED_INPUT and nothing is taken. The row is read until the encoder
// asks for input again or is done: it must stay as it is until then.
[[nodiscard]] JpegResult EncodeJpegPrepared(JpegEncoder* encoder, const JpegPreparedRow* row);
// Releases the encoder and its open output buffer, if any. Null is ignored.
void FreeJpegEncoder(JpegEncoder* encoder);
// Releases a buffer handed out with JPEG_OUTPUT_READY.
void FreeJpegOutput(uint8_t* data);

// All memory of the JPEG path comes from here (64-byte aligned), charged to
// `budget` (JpegConfig::allocationBudget; null: no limit): with no
// allocation left in it the answer is null.
[[nodiscard]] void* JpegAlloc(size_t bytes, int32_t* budget);
void JpegFree(void* memory);
