#pragma once
// The fuzz harnesses of the filter's readers. Each takes one input and
// returns 0, as LLVMFuzzerTestOneInput does; a fault shows as a sanitizer
// report or as an abort on a broken invariant. fuzz_entry.cpp turns one of
// them into a libFuzzer program; fuzz_replay_test.cpp feeds the committed
// corpora and regressions to all of them in the normal build.
#include <cstddef>
#include <cstdint>

struct ColorStageContext;

extern "C" {
// The PPM page header reader, on a stream of one or more headers.
int FuzzPpmHeader(const uint8_t* data, size_t size);
// The rc file reader, then the option table, the paper file (the sample
// papers) and the device settings built from what it read.
int FuzzRcFile(const uint8_t* data, size_t size);
// The paper file reader with the raster limits. Byte 0 chooses the paper,
// byte 1 the resolution; the rest is the file.
int FuzzPaperInfo(const uint8_t* data, size_t size);
// The colour table file reader, table preparation and a few conversions.
// The first kColorSettingsBytes bytes choose the settings (see
// DecodeColorSettings); the rest is the file.
int FuzzColorTable(const uint8_t* data, size_t size);
// The CUPS raster input of rastertokestrin: the stream printed as a job.
// Bytes 0 and 1 choose the paper's raster width and height (1..32 pixels
// at 150 dpi), bit 7 of byte 1 grey; the rest is the raster stream.
int FuzzCupsRaster(const uint8_t* data, size_t size);
}

struct FuzzHarness {
  const char* name;  // folder under fuzz/corpus and fuzz/regressions
  int (*run)(const uint8_t* data, size_t size);
};

inline constexpr FuzzHarness kFuzzHarnesses[] = {
    {"ppm_header", FuzzPpmHeader},
    {"rc_file", FuzzRcFile},
    {"paper_info", FuzzPaperInfo},
    {"color_table", FuzzColorTable},
#ifdef KX_FUZZ_CUPS
    {"cups_raster", FuzzCupsRaster},
#endif
};

// Settings prefix of the colour table input:
//   byte 0: media (low 3 bits pick one of seven kinds), bit 7 slow drying;
//   byte 1: print mode: resolution class in bits 4-6, low nibble as is;
//   byte 2: bit 0 colour, bit 1 colour matching on, bit 2 Natural,
//           bit 3 dither, bit 4 print mode bit 12, bit 5 print mode bit 14;
//   bytes 3-7: brightness, contrast, red, green and blue keys (signed).
constexpr size_t kColorSettingsBytes = 8;
// Sets the fields of `ctx` that table choice, tone curves and conversion
// read; returns the Natural choice (kNatural or kNotNatural).
int DecodeColorSettings(const uint8_t* prefix, ColorStageContext* ctx);
