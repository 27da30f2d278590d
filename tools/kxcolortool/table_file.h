#pragma once
// Writing and inspecting colour table files (".bcm"): the code behind
// kxcolortool, also used by the filter's tests to make their fixture files.
// Reading for use goes through the filter's own reader (ReadColorTableFile),
// so "accepted" here means exactly what the filter accepts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kxcolor {

enum class BlockKind { kGrid, kCurves };

// One block of a table file: a 32-byte header and its values.
struct TableBlock {
  BlockKind kind;
  std::vector<uint16_t> values;  // 19652 for a grid, 2304 for a curve set
  uint16_t inkLimit = 0;         // curve sets: total ink limit
};

// One directory entry: a tag and the block it names. Several entries may
// name the same block.
struct TableEntry {
  uint32_t tag;
  int block;                  // index into TableFile::blocks
  uint32_t sizeOverride = 0;  // when non-zero, written as the block size
};

struct TableFile {
  std::vector<TableBlock> blocks;      // stored in this order after the directory
  std::vector<TableEntry> directory;   // in this order
};

// The bytes of a table file: a 128-byte header (version 2.0), the tag count,
// the directory and the blocks.
std::vector<uint8_t> EncodeTableFile(const TableFile& file);
[[nodiscard]] bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Built-in blocks.
TableBlock BuiltInGridBlock(int gridNumber);      // 1..6
TableBlock BuiltInCurveBlock(int curveSetIndex);  // BuiltInCurveSet

// A tag pair the filter may ask of a table file, with the first settings
// (in the order of TagRequests) that ask for it.
struct TagRequest {
  uint32_t gridTag;
  uint32_t curveTag;
  int gridNumber;     // built-in grid the filter uses for these settings
  int curveSetIndex;  // built-in curve set for these settings
  std::string settings;
  int matching;          // 0 colour matching off, kNatural or kNotNatural (Vivid)
  uint32_t offGridTag;   // the tags the same settings ask with colour
  uint32_t offCurveTag;  // matching off
};

// Every tag pair that the filter may ask of the file of `tableIndex`, for
// every resolution, colour matching and halftone method. Settings are
// visited at 600 dpi first, so that a tag shared by several resolutions
// (papers and transparencies share one tag for 150 to 600 dpi) names the
// 600 dpi tables.
std::vector<TagRequest> TagRequests(int tableIndex);

// The table file of `tableIndex` made from the built-in tables: each tag the
// filter may ask names the built-in table it would otherwise use (for a
// shared tag, the first request's); each built-in table is stored once.
TableFile BuiltInTableFile(int tableIndex);

// The table index of a media as the rc file names it ("Plain", "Inkjet",
// ...; plain paper with slow drying has a file of its own), or -1.
int TableIndexOfMedia(const std::string& rcMedia, bool slowDrying);
// What the file of a table index serves ("inkjet paper"), or null.
const char* TableMediaName(int tableIndex);

// The table index named by a file name ("kxio08ba.bcm" -> 1), or -1.
int TableIndexOfPath(const std::string& path);

// What a table file holds, for listing.
struct InspectedEntry {
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  const char* kind = "other";  // "grid", "curves" or "other"
  uint32_t requiredSize = 0;   // 0 for "other"
  bool blockInFile = false;    // offset + required size within the file
  bool valuesInRange = true;   // grids: every value 0..1023
  bool hasInkLimit = false;
  uint16_t inkLimit = 0;
};

struct Inspection {
  bool opened = false;
  uint64_t fileSize = 0;
  uint16_t versionWord = 0;
  uint32_t tagCount = 0;
  std::vector<InspectedEntry> entries;
  std::vector<std::string> problems;  // one line per fault found
};

Inspection InspectTableFile(const std::string& path);
std::string FormatInspection(const std::string& path, const Inspection& inspection);

// The grid of `gridTag` and the curve set of `curveTag` as the filter's
// reader reads them from the file at `path` (either may be null); false
// when the filter would not use them.
bool ReadTables(const std::string& path, uint32_t gridTag, uint32_t curveTag, TableBlock* grid,
                TableBlock* curves);

// A table file naming each tag's block: equal blocks are stored once, and a
// tag listed again keeps its first block.
TableFile AssembleTableFile(const std::vector<std::pair<uint32_t, TableBlock>>& tagged);

struct VerifyResult {
  TagRequest request;
  bool accepted;
};
// Runs the filter's reader for every tag pair of TagRequests(tableIndex).
std::vector<VerifyResult> VerifyTableFile(const std::string& path, int tableIndex);

}  // namespace kxcolor
