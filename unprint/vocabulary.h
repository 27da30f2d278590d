#pragma once
// The printer's command vocabulary as kxunprint reads it: byte values, the
// fixed sequences of the job and page starts, and the tables that give the
// meaning of command parameters (resolution, head format, media, paper).
// Kept apart from the filter's encoders on purpose: the decoder must judge a
// stream by what its bytes say, not by what the filter would have sent.
#include <cstddef>
#include <cstdint>

namespace unprint {

// Command bytes.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kResetCode = 0x40;       // 1B 40
constexpr uint8_t kModeSelectCode = 0x7C;  // 1B 7C m 00 0B
constexpr uint8_t kModeRaster = 0x01;
constexpr uint8_t kModeJpeg = 0x02;
constexpr uint8_t kCmdR = 'R';
constexpr uint8_t kCmdI = 'I';
constexpr uint8_t kCmdM = 'M';
constexpr uint8_t kCmdD = 'D';
constexpr uint8_t kCmdN = 'N';
constexpr uint8_t kCmdP = 'P';
constexpr uint8_t kCmdT = 'T';
constexpr uint8_t kCmdSmallS = 's';
constexpr uint8_t kCmdS = 'S';
constexpr uint8_t kCmd2 = '2';
constexpr uint8_t kCmdSmallY = 'y';
constexpr uint8_t kCmdY = 'Y';
constexpr uint8_t kCmdX = 'X';
constexpr uint8_t kCmdQ = 'q';
constexpr uint8_t kCmdSmallP = 'p';
constexpr uint8_t kCmdH = 'h';
constexpr uint8_t kCmdFeed = 'F';
constexpr uint8_t kCmdBlank = 'Z';
constexpr uint8_t kCmdRecord = 'G';
constexpr uint8_t kCmdRelease = 't';
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kPassHeader[5] = {0x69, 0x76, 0x54, 0x32, 0x01};
constexpr uint8_t kSlotEncodingZeroRuns = 0x08;  // "M" 08
constexpr uint8_t kJpegBlockData = 0x00;         // "G" lo hi 00
constexpr uint8_t kJpegPageEnd = 0xFF;           // 47 00 00 FF

// Zero runs: 4096 bytes open and close a job, 768 bytes close a raster page
// start.
constexpr size_t kJobZeroBytes = 4096;
constexpr size_t kPageZeroBytes = 768;

// Paper movement is counted in 1/24000 inch; the head's nozzle rows are
// 160 units (1/150 inch) apart, and the black nozzle column sits half a row
// (80 units) below the colour rows of the same number.
constexpr uint32_t kUnitsPerInch = 24000;
constexpr uint32_t kRowPitch = 160;
constexpr uint32_t kBlackRowOffset = 80;

// The longest plane line a pass buffer of the head can take, in bytes.
constexpr uint32_t kMaxLineBytes = 3088;
// JPEG data is sent in blocks of at most this many bytes.
constexpr uint32_t kMaxJpegBlock = 4096;

// "R": the resolution of the page. Its two bytes name the vertical line
// spacing (feed per raster line) and, through the print mode, how many dots
// a line holds per inch across the page.
struct Resolution {
  uint8_t a, b;           // "R" parameters
  const char* name;
  uint16_t feedUnit;      // 1/24000 inch per raster line
  uint16_t dotsPerInch;   // dot pitch across the page
  uint8_t repeats;        // masked repeats that print one halftoned line
  uint8_t jpegQ;          // "q" parameter (both bytes) of a JPEG page
};
const Resolution* FindResolution(uint8_t a, uint8_t b);

// "P": the head format of a raster page, which fixes the nozzle rows of a
// pass.
struct HeadFormat {
  uint8_t x, y;  // "P" parameters after 80
  uint8_t nozzles;
};
const HeadFormat* FindHeadFormat(uint8_t x, uint8_t y);

// "N" 05: media code. Returns null for a code the printer does not know.
const char* MediaName(uint8_t code);

// "s" z: the paper size id. Returns null for an unknown id.
const char* PaperName(uint8_t id);
// Ids of the papers printed in hold mode at 150x150 dpi (Letter and A4).
bool IsHoldPaper(uint8_t id);

// "I" parameter of a raster page: the dot depth and the planes of a line.
struct PrintModeByte {
  uint8_t value;
  uint8_t bitsPerDot;    // 1 or 2
  uint8_t slotsPerRow;   // 5: cyan, magenta, yellow, blank, black; 2: blank, black
  const char* name;
};
const PrintModeByte* FindPrintModeByte(uint8_t value);

// Which ink a slot carries, by its index within a nozzle row; -1 for the
// slot that is always blank.
enum Ink : int8_t { kInkBlank = -1, kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };
constexpr int kInkCount = 4;
Ink SlotInk(uint32_t slotInRow, uint32_t slotsPerRow);
const char* InkName(int ink);

}  // namespace unprint
