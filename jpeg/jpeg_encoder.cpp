// The encoder's life: creation from the configuration, and EncodeJpeg, the
// step function that writes the header segments, codes the blocks of each
// MCU row and ends the image with EOI, handing out a buffer whenever one is
// full.
#include "jpeg/jpeg_encoder.h"

#include <cstdlib>
#include <new>

#include "jpeg/jpeg_stages.h"

namespace {

// The Huffman codes of the two table pairs, generated from their counts
// and symbols.
constexpr auto kLumDcCodes = GenerateHuffmanCodes<12>(kLuminanceDc);
constexpr auto kLumAcCodes = GenerateHuffmanCodes<256>(kLuminanceAc);
constexpr auto kChromDcCodes = GenerateHuffmanCodes<12>(kChrominanceDc);
constexpr auto kChromAcCodes = GenerateHuffmanCodes<256>(kChrominanceAc);

template <int kSymbols>
void CopyCountsAndSymbols(const HuffmanTableDef<kSymbols>& def, uint8_t* out) {
  for (int i = 0; i < 16; ++i) out[i] = def.counts[i];
  for (int i = 0; i < kSymbols; ++i) out[16 + i] = def.symbols[i];
}

template <size_t kSize>
void CopyCodes(const std::array<HuffmanCode, kSize>& codes, HuffmanCode* out) {
  for (size_t i = 0; i < kSize; ++i) out[i] = codes[i];
}

// The marker segment written after `marker` in the header.
uint8_t NextHeaderMarker(uint8_t marker) {
  switch (marker) {
    case 0xD8: return 0xE0;  // SOI, then APP0
    case 0xE0: return 0xFE;  // COM
    case 0xFE: return 0xDB;  // DQT
    case 0xDB: return 0xDD;  // DRI
    case 0xDD: return 0xC0;  // SOF0
    case 0xC0: return 0xC4;  // DHT
    default: return 0xDA;    // SOS
  }
}

uint8_t SamplingFactor(const uint8_t* factors, int component) {
  return factors == nullptr ? 1 : factors[component];
}

// Codes blocks of the current MCU row until the row is done or the buffer
// has fewer than 256 free bytes.
uint8_t CodeBlocks(JpegEncoder* e) {
  for (;;) {
    const JpegComponent& c = e->components[e->component];
    if (e->blockStep == 0) {
      if (e->prepared != nullptr) {
        e->codedBlock = e->prepared->coefficients + size_t{64} * e->blocksDone;
        e->blockMask = e->prepared->masks[e->blocksDone];
      } else {
        const uint64_t nonZero =
            e->transform(BlockSamples(e, e->component, e->hIndex, e->vIndex, e->mcuX),
                         e->planeStride[e->component], &e->quantRecip[c.quantTable], e->block);
        e->blockMask = ZigzagMask(nonZero);
        e->codedBlock = e->block;
      }
      e->blockStep = 1;
    }
    if (e->outFree < kJpegBlockReserve) return JPEG_OUTPUT_READY;
    EncodeBlockEntropy(e, e->component);
    e->blockStep = 0;
    ++e->blocksDone;
    if (++e->hIndex > c.h) {
      e->hIndex = 1;
      if (++e->vIndex > c.v) {
        e->vIndex = 1;
        if (++e->component == e->componentCount) {
          e->component = 0;
          e->mcuX = static_cast<uint16_t>(e->mcuX + 8 * e->hMax);
        }
      }
    }
    if (e->blocksDone == e->blocksPerMcuRow) {
      const uint16_t rows = static_cast<uint16_t>(8 * e->vMax);
      e->rowsLeft = e->rowsLeft > rows ? static_cast<uint16_t>(e->rowsLeft - rows) : 0;
      e->blocksDone = 0;
      e->mcuX = 0;
      ++e->mcuRowsDone;
      if (e->mcuRowsDone < e->mcuRows) return JPEG_NEED_INPUT;
      e->nextMarker = 0xD9;
      e->phase = JPEG_PHASE_TRAILER;
      return JPEG_CONTINUE;
    }
  }
}

// Bytes of the three planes of one MCU row, and their places in `memory`.
size_t PlaneBytes(const JpegEncoder* e) {
  return size_t{e->planeStride[0]} * 8u * e->vMax + 2 * size_t{e->planeStride[1]} * 8;
}
void SetPlanes(const JpegEncoder* e, uint8_t* memory, uint8_t** planes) {
  planes[0] = memory;
  planes[1] = memory + size_t{e->planeStride[0]} * 8u * e->vMax;
  planes[2] = planes[1] + size_t{e->planeStride[1]} * 8;
}

// Runs the phases until a result is due.
uint8_t Run(JpegEncoder* e) {
  for (;;) {
    switch (e->phase) {
      case JPEG_PHASE_HEADERS:
        if (!WriteMarkerSegment(e, e->nextMarker)) return JPEG_OUTPUT_READY;
        if (e->nextMarker == 0xDA) {
          for (int16_t& predictor : e->dcPredictor) predictor = 0;
          e->phase = JPEG_PHASE_SCAN;
        } else {
          e->nextMarker = NextHeaderMarker(e->nextMarker);
        }
        break;
      case JPEG_PHASE_TRAILER:
        if (!WriteMarkerSegment(e, 0xD9)) return JPEG_OUTPUT_READY;
        e->phase = JPEG_PHASE_FINISHED;
        return JPEG_OUTPUT_READY;
      default:
        return CodeBlocks(e);
    }
  }
}

}  // namespace

void* JpegAlloc(size_t bytes, int32_t* budget) {
  if (budget != nullptr) {
    if (*budget <= 0) return nullptr;
    --*budget;
  }
  constexpr size_t kAlign = 64;
  return std::aligned_alloc(kAlign, (bytes + kAlign - 1) / kAlign * kAlign);
}

void JpegFree(void* memory) { std::free(memory); }

// The encoder codes three components with luminance sampling factors of 1
// or 2 each way and chrominance factors of 1, an image of at least one
// pixel, and an APP0 segment that fits one output buffer. Anything else
// gives null, as a lack of memory does: the caller then sends no image.
JpegEncoder* CreateJpegEncoder(const JpegConfig* config) {
  if (config == nullptr || config->width == 0 || config->height == 0 ||
      config->componentCount != 3) {
    return nullptr;
  }
  if (config->app0Length > kJpegBufferBytes || (config->app0 == nullptr && config->app0Length > 0)) {
    return nullptr;
  }
  uint8_t h[3], v[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = SamplingFactor(config->hSampling, i);
    v[i] = SamplingFactor(config->vSampling, i);
  }
  if (h[0] < 1 || h[0] > 2 || v[0] < 1 || v[0] > 2) return nullptr;
  if (h[1] != 1 || v[1] != 1 || h[2] != 1 || v[2] != 1) return nullptr;

  void* memory = JpegAlloc(sizeof(JpegEncoder), config->allocationBudget);
  if (memory == nullptr) return nullptr;
  JpegEncoder* e = new (memory) JpegEncoder{};
  e->allocationBudget = config->allocationBudget;

  e->precision = 8;
  e->componentCount = 3;
  e->width = config->width;
  e->height = config->height;
  e->restartInterval = 0;
  e->hMax = h[0];
  e->vMax = v[0];
  e->blocksPerMcu = static_cast<uint8_t>(h[0] * v[0] + 2);
  // Y takes quantisation table 0 and Huffman pair 0; Cb and Cr share the
  // chrominance tables, number 1.
  for (int i = 0; i < 3; ++i) {
    const uint8_t table = i == 0 ? 0 : 1;
    e->components[i] = JpegComponent{static_cast<uint8_t>(i + 1), h[i], v[i], table, table, table};
  }
  e->app0 = config->app0;
  e->app0Length = config->app0Length;

  e->quantCount = 2;
  e->quantTables[0].number = 0;
  e->quantTables[1].number = 1;
  const auto lumDivisors = ScaleQuantTable(kLuminanceQuant, config->quality);
  const auto chromDivisors = ScaleQuantTable(kChrominanceQuant, config->quality);
  for (int k = 0; k < 64; ++k) {
    e->quantTables[0].divisors[k] = lumDivisors[k];
    e->quantTables[1].divisors[k] = chromDivisors[k];
  }
  BuildQuantRecip(e->quantTables[0].divisors, &e->quantRecip[0]);
  BuildQuantRecip(e->quantTables[1].divisors, &e->quantRecip[1]);

  e->huffmanCount = 2;
  for (JpegHuffmanPair& pair : e->huffmanTables) {
    pair.dcSymbolCount = 12;
    pair.acSymbolCount = 162;
  }
  CopyCountsAndSymbols(kLuminanceDc, e->huffmanTables[0].dc);
  CopyCountsAndSymbols(kLuminanceAc, e->huffmanTables[0].ac);
  CopyCountsAndSymbols(kChrominanceDc, e->huffmanTables[1].dc);
  CopyCountsAndSymbols(kChrominanceAc, e->huffmanTables[1].ac);
  CopyCodes(kLumDcCodes, e->codes[0].dc);
  CopyCodes(kLumAcCodes, e->codes[0].ac);
  CopyCodes(kChromDcCodes, e->codes[1].dc);
  CopyCodes(kChromAcCodes, e->codes[1].ac);

  const JpegKernels& kernels = ChooseJpegKernels(config->portableKernels != 0);
  e->convert = config->colorMode == 2 ? kernels.convertFull : kernels.convertLuminance;
  e->convertFrom = config->colorMode == 2 ? kernels.convertFullFrom : kernels.convertLuminanceFrom;
  e->transform = kernels.transform;
  e->mirrorRow = kernels.mirrorRow;

  const uint32_t mcuWidth = 8u * e->hMax, mcuHeight = 8u * e->vMax;
  e->inputLength = e->width * mcuHeight * 3;
  e->mcusPerRow = static_cast<uint16_t>((e->width + mcuWidth - 1) / mcuWidth);
  e->mcuRows = static_cast<uint16_t>((e->height + mcuHeight - 1) / mcuHeight);
  e->blocksPerMcuRow = static_cast<uint16_t>(e->mcusPerRow * e->blocksPerMcu);
  e->rowsLeft = e->height;

  e->planeStride[0] = e->mcusPerRow * mcuWidth;
  e->planeStride[1] = e->planeStride[2] = e->mcusPerRow * 8u;
  e->planeMemory = static_cast<uint8_t*>(JpegAlloc(PlaneBytes(e), e->allocationBudget));
  if (e->planeMemory == nullptr) {
    FreeJpegEncoder(e);
    return nullptr;
  }
  SetPlanes(e, e->planeMemory, e->planes);

  e->phase = JPEG_PHASE_HEADERS;
  e->nextMarker = 0xD8;
  e->lastCode = JPEG_NEED_INPUT;
  e->mcuX = 0;
  e->component = 0;
  e->hIndex = e->vIndex = 1;
  e->bitsFree = 8;
  return e;
}

namespace {

// Rows given by address and step, for EncodeJpegRows, or an MCU row given
// prepared, for EncodeJpegPrepared.
struct RowSource {
  const uint8_t* first;
  ptrdiff_t step;
  uint32_t rows;
  const JpegPreparedRow* prepared;
};

// EncodeJpeg, or EncodeJpegRows when `source` is not null.
JpegResult Step(JpegEncoder* e, uint8_t* input, uint32_t length, const RowSource* source) {
  JpegResult result{JPEG_CONTINUE, 0, nullptr};
  if (e == nullptr) {
    result.code = JPEG_NO_MEMORY;
    return result;
  }
  if (e->phase == JPEG_PHASE_FINISHED) {
    result.code = JPEG_DONE;
    e->lastCode = JPEG_DONE;
    return result;
  }
  // A buffer is opened after each one handed out, and at the first call.
  if (e->outBuffer == nullptr) {
    e->outBuffer = static_cast<uint8_t*>(JpegAlloc(kJpegBufferCapacity, e->allocationBudget));
    if (e->outBuffer == nullptr) {
      result.code = JPEG_NO_MEMORY;
      e->lastCode = JPEG_NO_MEMORY;
      return result;
    }
    e->outPos = e->outBuffer;
    e->outFree = kJpegBufferBytes;
  }
  const uint32_t rowBytes = e->inputLength;
  if (e->lastCode == JPEG_NEED_INPUT) {
    const uint32_t rows = JpegRowsWanted(e);
    // The input is checked before anything is converted: short input is
    // left untouched and asked for again.
    e->prepared = nullptr;
    if (source != nullptr && source->prepared != nullptr) {
      if (source->prepared->rows != rows) {
        result.code = JPEG_NEED_INPUT;
        e->lastCode = JPEG_NEED_INPUT;
        return result;
      }
      e->prepared = source->prepared;
    } else if (source != nullptr) {
      if (source->first == nullptr || source->rows < rows) {
        result.code = JPEG_NEED_INPUT;
        e->lastCode = JPEG_NEED_INPUT;
        return result;
      }
      LoadMcuRowFrom(e, source->first, source->step, rows);
    } else {
      if (input == nullptr || length < rows * e->width * 3) {
        result = JpegResult{JPEG_NEED_INPUT, length, input};
        e->lastCode = JPEG_NEED_INPUT;
        return result;
      }
      e->input = input;
      LoadMcuRow(e, input, rows);
    }
  }
  result.code = Run(e);
  if (result.code == JPEG_NEED_INPUT && source == nullptr) {
    const uint32_t consumed = length < rowBytes ? length : rowBytes;
    result.length = length - consumed;
    result.data = input == nullptr ? nullptr : input + consumed;
  } else if (result.code == JPEG_OUTPUT_READY) {
    result.length = static_cast<uint32_t>(e->outPos - e->outBuffer);
    result.data = e->outBuffer;
    e->outBuffer = nullptr;
    e->outPos = nullptr;
    e->outFree = 0;
  }
  e->lastCode = result.code;
  return result;
}

}  // namespace

JpegResult EncodeJpeg(JpegEncoder* e, uint8_t* input, uint32_t length) {
  return Step(e, input, length, nullptr);
}

JpegResult EncodeJpegRows(JpegEncoder* e, const uint8_t* first, ptrdiff_t step, uint32_t rows) {
  const RowSource source{first, step, rows, nullptr};
  return Step(e, nullptr, 0, &source);
}

JpegResult EncodeJpegPrepared(JpegEncoder* e, const JpegPreparedRow* row) {
  const RowSource source{nullptr, 0, 0, row};
  return Step(e, nullptr, 0, &source);
}

uint32_t JpegRowsWanted(const JpegEncoder* e) {
  return e->rowsLeft < 8u * e->vMax ? e->rowsLeft : 8u * e->vMax;
}

JpegPreparedRow* CreateJpegPreparedRow(const JpegEncoder* e) {
  if (e == nullptr) return nullptr;
  const size_t blocks = e->blocksPerMcuRow;
  const size_t coefficientBytes = blocks * 64 * sizeof(int16_t);
  const size_t maskBytes = blocks * sizeof(uint64_t);
  void* head = JpegAlloc(sizeof(JpegPreparedRow), e->allocationBudget);
  if (head == nullptr) return nullptr;
  auto* row = new (head) JpegPreparedRow{};
  // Coefficients first: JpegAlloc's alignment serves the vector transform.
  row->memory = static_cast<uint8_t*>(
      JpegAlloc(coefficientBytes + maskBytes + PlaneBytes(e), e->allocationBudget));
  if (row->memory == nullptr) {
    FreeJpegPreparedRow(row);
    return nullptr;
  }
  row->coefficients = reinterpret_cast<int16_t*>(row->memory);
  row->masks = reinterpret_cast<uint64_t*>(row->memory + coefficientBytes);
  SetPlanes(e, row->memory + coefficientBytes + maskBytes, row->planes);
  return row;
}

void FreeJpegPreparedRow(JpegPreparedRow* row) {
  if (row == nullptr) return;
  JpegFree(row->memory);
  row->~JpegPreparedRow();
  JpegFree(row);
}

void PrepareJpegRow(const JpegEncoder* e, const uint8_t* first, ptrdiff_t step, uint32_t rows,
                    JpegPreparedRow* out) {
  LoadMcuRowInto(e, out->planes, first, step, rows);
  out->rows = rows;
  // The coding order: per MCU, per component, its blocks row by row.
  size_t b = 0;
  for (uint32_t mcu = 0; mcu < e->mcusPerRow; ++mcu) {
    const uint32_t mcuX = mcu * 8u * e->hMax;
    for (int component = 0; component < e->componentCount; ++component) {
      const JpegComponent& c = e->components[component];
      for (int v = 1; v <= c.v; ++v) {
        for (int h = 1; h <= c.h; ++h, ++b) {
          const uint64_t nonZero =
              e->transform(BlockSamplesIn(e, out->planes, component, h, v, mcuX),
                           e->planeStride[component], &e->quantRecip[c.quantTable],
                           out->coefficients + 64 * b);
          out->masks[b] = ZigzagMask(nonZero);
        }
      }
    }
  }
}

void FreeJpegEncoder(JpegEncoder* e) {
  if (e == nullptr) return;
  JpegFree(e->outBuffer);
  JpegFree(e->planeMemory);
  e->~JpegEncoder();
  JpegFree(e);
}

void FreeJpegOutput(uint8_t* data) { JpegFree(data); }
