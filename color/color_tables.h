#pragma once
// Colour table preparation: the colour table file (".bcm"), the choice of
// tables by media, print mode and colour matching, the built-in tables, and
// the tone and output curves derived from them. color.h holds the per-pixel
// side; everything here runs once per job or once per band.
#include <cstddef>
#include <cstdint>

#include "color/color_context.h"
#include "page/page_context.h"


// ---- Colour table file -----------------------------------------------------
// A header of 128 bytes (only the version word at offset 8 is examined), a
// big-endian tag count at 128 and a directory of 12-byte entries (tag, block
// offset, block size, each big-endian) from 132. Every block is a 32-byte
// header followed by little-endian 16-bit values.
constexpr uint32_t kTableFileVersionOffset = 8;
constexpr uint16_t kTableFileVersion = 2;  // bytes 02 00
constexpr uint32_t kTableFileHeaderBytes = 128;
constexpr uint32_t kTagCountOffset = 128;
constexpr uint32_t kDirectoryOffset = 132;
constexpr uint32_t kDirectoryEntryBytes = 12;
constexpr uint32_t kBlockHeaderBytes = 32;
constexpr uint32_t kInkLimitOffset = 12;  // in the curve block header, little-endian

constexpr int kGridNodes = 17;
constexpr uint32_t kGridValues = 17 * 17 * 17 * 4;  // 19652
constexpr uint32_t kCurveValues = 9 * 256;          // 2304
constexpr uint32_t kGridBlockBytes = kBlockHeaderBytes + 2 * kGridValues;    // 39336
constexpr uint32_t kCurveBlockBytes = kBlockHeaderBytes + 2 * kCurveValues;  // 4640
constexpr uint16_t kMaxGridValue = 1023;

// colorTableBuffer: the curve set, then the grid.
constexpr uint32_t kCurveAreaBytes = 2 * kCurveValues;  // 4608
constexpr uint32_t kColorTableBytes = kCurveAreaBytes + 2 * kGridValues;  // 43912

constexpr size_t kColorTablePathBytes = 128;
constexpr int kTableFileCount = 8;  // table indexes 0..7; index 4 names no file
constexpr int kNoTableFile = -1;

// The file name of a table index ("kxio08b.bcm" ...), or null when the index
// names no file.
const char* ColorTableFileName(int tableIndex);
// "/opt/kestrin/Printers/<model>/inf/lut/<file name>" into `path`; false when
// the index names no file.
bool BuildColorTablePath(char (&path)[kColorTablePathBytes], const char* model, int tableIndex);
// The model name the colour table files of `color` are read under: its
// printerModel, "" when it has none.
const char* ColorTableModel(const ColorContext* color);

// Reads the grid of `gridTag` and the curve set of `curveTag` from the colour
// table file of `tableIndex`; 1 when both were read and accepted, else 0.
[[nodiscard]] int LoadColorTables(ColorContext* color, int tableIndex);
// The same for an explicit path. The grid goes to `gridLoadArea`, the curve
// set to the start of `colorTableBuffer` (where `curveSource` points while a
// file is loaded), its ink limit to `inkLimit`. On 0 those may hold partial
// data and the caller replaces all three.
[[nodiscard]] int ReadColorTableFile(ColorContext* color, const char* path);
// The same on the `size` bytes of a table file held in memory.
[[nodiscard]] int ReadColorTableBytes(ColorContext* color, const uint8_t* data, size_t size);

// ---- Table choice -------------------------------------------------------------
// `natural` is kNatural for "Natural" and kNotNatural otherwise.
constexpr int kNatural = 1;
constexpr int kNotNatural = 2;

// The table index (colour table file) of the job's media, kNoTableFile for a
// media kind without one.
int ColorTableIndex(const PageSetup* page);
void ComputeTableTags(const PageSetup* page, ColorContext* color, int natural);
void UseBuiltInTables(const PageSetup* page, ColorContext* color, int natural);
// Computes the tags, loads the file or takes the built-in tables and builds
// the output curves; returns the grid that becomes `colorGrid`.
const uint16_t* SelectColorTables(const PageSetup* page, ColorContext* color, int natural);
// The same with the colour table file given as `size` bytes in memory, the
// output curves built by `buildOutputCurves` (BuildOutputCurves or a caller's
// cache of its results).
const uint16_t* SelectColorTablesFromBytes(const PageSetup* page, ColorContext* color, int natural, const uint8_t* data,
                                           size_t size,
                                           void (*buildOutputCurves)(const PageSetup*, ColorContext*));

// ---- Curves ---------------------------------------------------------------------
// The tone table: six curves of 256 bytes.
enum ToneCurveIndex : int {
  TONE_BRIGHTNESS = 0,
  TONE_CONTRAST,
  TONE_RED,
  TONE_GREEN,
  TONE_BLUE,
  TONE_GREY,
  kToneCurveCount
};
constexpr uint32_t kToneCurveEntries = 256;

// Curves of a curve set, 256 entries each.
enum CurveSetCurve : int { CURVE_INK = 0, CURVE_DARKNESS = 4, CURVE_BLACK_ONLY = 8 };

// Offsets in 16-bit entries of the derived curves in `derivedCurveArea`.
constexpr uint32_t kInkCurveOffset = 0;          // 4 x 1024
constexpr uint32_t kDarknessCurveOffset = 4096;  // 4 x 1024, signed
constexpr uint32_t kGreyInkCurveOffset = 8192;   // 256
constexpr uint32_t kDerivedCurveEntries = kGreyInkCurveOffset + 256;

void BuildToneCurves(const PageSetup* page, ColorContext* color);
void BuildOutputCurves(const PageSetup* page, ColorContext* color);
// Entry i (0..1023) of an n-entry source curve stretched to 1024 entries and
// scaled from full scale 65535 to 1023.
uint16_t ResampleCurve(int n, const uint16_t* source, int i);
// The same with the source entries read as signed 16-bit values.
int16_t ResampleSignedCurve(int n, const uint16_t* source, int i);

