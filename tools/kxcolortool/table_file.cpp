// Writing, listing and verifying colour table files.
#include "tools/kxcolortool/table_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "color/builtin_tables.h"
#include "color/color_tables.h"
#include "color/color_context.h"
#include "page/print_mode.h"

namespace kxcolor {
namespace {

// Stores the most significant byte first, the order of the header counts and directory fields:
// 0x00008123 becomes 00 00 81 23. Indexing is unchecked, so the caller must have sized b to hold
// all four bytes.
void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

// The opposite byte order to the directory: shapes, ink limits and table values inside a block go
// low byte first, so 1023 (0x03FF) is stored as FF 03.
void PutLittle16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The array type lets only four-character literals compile; the terminating zero is not written.
void PutText(std::vector<uint8_t>& b, size_t at, const char (&text)[5]) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

uint32_t GetBig32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

uint16_t GetLittle16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The true length of a block, before the padding that EncodeTableFile puts between blocks.
uint32_t BlockBytes(const TableBlock& block) {
  return kBlockHeaderBytes + 2 * static_cast<uint32_t>(block.values.size());
}

// Media kind and slow drying of each table index (the reverse of the
// filter's table index rule); index 4 names no file.
struct TableMedia {
  int16_t mediaType;
  uint32_t slowDrying;
  const char* name;
  const char* rcMedia;  // the rc file's Media value
};
constexpr TableMedia kTableMedia[kTableFileCount] = {
    {MEDIA_PLAIN, 0, "plain paper", "Plain"},
    {MEDIA_INKJET, 0, "inkjet paper", "Inkjet"},
    {MEDIA_GLOSSY, 0, "glossy", "Glossy"},
    {MEDIA_KESTRIN_GLOSSY, 0, "Kestrin glossy", "KestrinGlossy"},
    {-1, 0, nullptr, nullptr},
    {MEDIA_KESTRIN_GLOSSY_R, 0, "Kestrin glossy R", "KestrinGlossyR"},
    {MEDIA_TRANSPARENCY, 0, "transparencies", "Transparencies"},
    {MEDIA_PLAIN, 1, "plain paper, slow drying", "Plain"},
};

// Print modes by resolution class, 600 dpi first. On glossy media the
// 1200 dpi mode is 0x508; on transparencies 600 and 1200 dpi carry 0x10.
struct ModeChoice {
  // The mode before ModeForMedia adapts it to the media.
  uint16_t printMode;
  const char* name;
  bool dither;  // whether dither can be chosen at this resolution
};
constexpr ModeChoice kModes[] = {
    {0x300, "600 dpi", true},           {0x107, "150 dpi", true},
    {0x205, "300 dpi", true},           {0x500, "1200 dpi", false},
    {0x600, "1200x2400 dpi", false},    {0x700, "1200x6000 dpi", false},
};

// Glossy 0x500 becomes 0x508, and transparencies turn 0x300 into 0x310; the other resolutions pass
// through unchanged on every media.
uint16_t ModeForMedia(uint16_t mode, int16_t media) {
  bool glossy = media == MEDIA_GLOSSY || media == MEDIA_KESTRIN_GLOSSY || media == MEDIA_KESTRIN_GLOSSY_R;
  if (mode == MODE_CLASS_1200 && glossy) return MODE_GLOSSY_1200;
  if (media == MEDIA_TRANSPARENCY && (mode == MODE_CLASS_600 || mode == MODE_CLASS_1200)) {
    return mode | MODE_TRANSPARENCY;
  }
  return mode;
}

// A colour matching choice as the two inputs the filter's tag computation takes: the switch in the
// context and the natural argument.
struct MatchChoice {
  uint32_t colorMatchOn;
  int natural;
  const char* name;
};
constexpr MatchChoice kMatches[] = {
    {1, kNatural, "Natural"}, {1, kNotNatural, "Vivid"}, {0, kNatural, "colour matching off"}};
// Bound by position, so the colour-matching-off row must stay third in kMatches.
constexpr const MatchChoice& kMatchingOff = kMatches[2];

// Finds the grid by its address, not its contents, so it works only on pointers into the built-in
// tables. Grid numbers start at 1, which leaves 0 for not found.
int GridNumberOf(const uint16_t* grid) {
  for (int i = 0; i < kBuiltInGridCount; ++i)
    if (grid == kBuiltInGrids[i]) return i + 1;
  return 0;
}

// Also an address comparison, but curve sets count from 0, so not found is -1.
int CurveSetOf(const uint16_t* curves) {
  for (int i = 0; i < kBuiltInCurveSetCount; ++i)
    if (curves == kBuiltInCurveSets[i]) return i;
  return -1;
}

}  // namespace

// Works in two passes: the first gives each block its offset, so that the directory, which comes
// before the blocks, can be written with final positions.
std::vector<uint8_t> EncodeTableFile(const TableFile& file) {
  uint32_t count = static_cast<uint32_t>(file.directory.size());
  std::vector<uint32_t> offsets;
  uint32_t at = kDirectoryOffset + kDirectoryEntryBytes * count;
  for (const TableBlock& block : file.blocks) {
    offsets.push_back(at);
    // Rounds each block up to a multiple of four, so a block of 50 bytes would take 52. The
    // directory still records the unpadded size.
    at += (BlockBytes(block) + 3) & ~3u;
  }
  // The zero fill supplies the padding and every header byte not set below, including the 00 after
  // the version's 02.
  std::vector<uint8_t> b(at, 0);
  // Header in the manner of a device profile; the filter reads only the
  // version bytes 02 00 at offset 8.
  PutBig32(b, 0, at);
  PutText(b, 4, "KXCT");
  b[kTableFileVersionOffset] = 2;
  PutText(b, 12, "prtr");
  PutText(b, 16, "RGB ");
  PutText(b, 20, "CMYK");
  PutText(b, 36, "acsp");
  PutBig32(b, kTagCountOffset, count);
  for (uint32_t j = 0; j < count; ++j) {
    const TableEntry& e = file.directory[j];
    size_t entry = kDirectoryOffset + kDirectoryEntryBytes * j;
    PutBig32(b, entry, e.tag);
    // Several entries may name the same block and then share its offset. A block index outside the
    // file's blocks throws std::out_of_range here.
    PutBig32(b, entry + 4, offsets.at(e.block));
    // A sizeOverride other than 0 is written as it stands, even if it differs from the block's
    // real size.
    PutBig32(b, entry + 8, e.sizeOverride ? e.sizeOverride : BlockBytes(file.blocks.at(e.block)));
  }
  for (size_t n = 0; n < file.blocks.size(); ++n) {
    const TableBlock& block = file.blocks[n];
    size_t h = offsets[n];
    // Block header: type, shape and (curve sets) the ink limit at 12.
    if (block.kind == BlockKind::kGrid) {
      PutText(b, h, "grid");
      PutLittle16(b, h + 8, kGridNodes);
      PutLittle16(b, h + 10, 4);
    } else {
      PutText(b, h, "curv");
      // Nine curves of 256 entries each; the grid branch stores its nodes per axis and four inks
      // in the same two fields.
      PutLittle16(b, h + 8, 9);
      PutLittle16(b, h + 10, 256);
      PutLittle16(b, h + kInkLimitOffset, block.inkLimit);
    }
    for (size_t i = 0; i < block.values.size(); ++i)
      PutLittle16(b, h + kBlockHeaderBytes + 2 * i, block.values[i]);
  }
  return b;
}

// Replaces an existing file; its old contents are gone once the open succeeds, even if the write
// then fails.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the result is tested only afterwards. A failed open or
  // write leaves the stream in a failed state, and the one test covers all three steps.
  out.close();
  return static_cast<bool>(out);
}

// gridNumber runs from 1 to kBuiltInGridCount, as GridNumberOf returns it. The values are copied,
// and a grid's ink limit is 0.
TableBlock BuiltInGridBlock(int gridNumber) {
  const uint16_t* g = kBuiltInGrids[gridNumber - 1];
  return {BlockKind::kGrid, std::vector<uint16_t>(g, g + kGridValueCount), 0};
}

// curveSetIndex counts from 0 and picks the ink limit that belongs to the same curve set.
TableBlock BuiltInCurveBlock(int curveSetIndex) {
  const uint16_t* c = kBuiltInCurveSets[curveSetIndex];
  return {BlockKind::kCurves, std::vector<uint16_t>(c, c + kCurveSetValueCount),
          kBuiltInInkLimits[curveSetIndex]};
}

// Runs the filter's own tag computation over every resolution, matching choice and halftone, so
// the list follows the filter's rules without repeating them. That is 27 settings at most: three
// modes with two halftones and three with one, each under three matching choices. An index without
// a file gives an empty list.
std::vector<TagRequest> TagRequests(int tableIndex) {
  std::vector<TagRequest> requests;
  if (ColorTableFileName(tableIndex) == nullptr) return requests;
  const TableMedia& media = kTableMedia[tableIndex];
  auto ctx = std::make_unique<ColorStageContext>();
  ctx->mediaType = media.mediaType;
  ctx->slowDrying = media.slowDrying;
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const ModeChoice& mode : kModes)
    for (const MatchChoice& match : kMatches)
      for (uint8_t selector : {uint8_t{2}, uint8_t{1}}) {
        if (selector == 1 && !mode.dither) continue;
        ctx->printMode = ModeForMedia(mode.printMode, media.mediaType);
        ctx->halftoneSelector = selector;
        // The colour-matching-off tags of the same settings are computed first and copied out,
        // because the second computation overwrites the tags in the context.
        ctx->colorMatchOn = kMatchingOff.colorMatchOn;
        ComputeTableTags(ctx.get(), ctx.get(), kMatchingOff.natural);
        uint32_t offGridTag = ctx->gridTag, offCurveTag = ctx->curveTag;
        ctx->colorMatchOn = match.colorMatchOn;
        ComputeTableTags(ctx.get(), ctx.get(), match.natural);
        // Settings that share both tags need one request only. The first one met gives its text,
        // and error diffusion is tried before dither.
        if (!seen.insert({ctx->gridTag, ctx->curveTag}).second) continue;
        // Points colorGrid and curveSource at the built-in tables for the settings now in the
        // context; the two lookups below depend on those pointers.
        UseBuiltInTables(ctx.get(), ctx.get(), match.natural);
        TagRequest r;
        r.gridTag = ctx->gridTag;
        r.curveTag = ctx->curveTag;
        r.gridNumber = GridNumberOf(ctx->colorGrid);
        r.curveSetIndex = CurveSetOf(ctx->curveSource);
        char text[128];
        std::snprintf(text, sizeof text, "%s, %s (mode 0x%03X), %s, %s", media.name, mode.name,
                      ctx->printMode, match.name, selector == 1 ? "dither" : "error diffusion");
        r.settings = text;
        r.matching = match.colorMatchOn == 0 ? 0 : match.natural;
        r.offGridTag = offGridTag;
        r.offCurveTag = offCurveTag;
        requests.push_back(r);
      }
  return requests;
}

// Tags repeated between requests are passed on as they come; AssembleTableFile drops the repeats
// and shares equal blocks.
TableFile BuiltInTableFile(int tableIndex) {
  std::vector<std::pair<uint32_t, TableBlock>> tagged;
  for (const TagRequest& r : TagRequests(tableIndex)) {
    tagged.emplace_back(r.gridTag, BuiltInGridBlock(r.gridNumber));
    tagged.emplace_back(r.curveTag, BuiltInCurveBlock(r.curveSetIndex));
  }
  return AssembleTableFile(tagged);
}

// An exact match of media and drying returns at once; otherwise the normal-drying row is the
// fallback. "Plain" with slow drying notes index 0, then returns 7; "Glossy" with slow drying ends
// with 2. An unknown media gives -1.
int TableIndexOfMedia(const std::string& rcMedia, bool slowDrying) {
  // Slow drying has tables of its own on plain paper only.
  int found = -1;
  for (int i = 0; i < kTableFileCount; ++i) {
    // The null test must come first, since index 4 has no name and a std::string may not be
    // compared with a null pointer.
    if (kTableMedia[i].rcMedia == nullptr || rcMedia != kTableMedia[i].rcMedia) continue;
    if ((kTableMedia[i].slowDrying != 0) == slowDrying) return i;
    if (kTableMedia[i].slowDrying == 0) found = i;
  }
  return found;
}

// Null for an index out of range and also for index 4.
const char* TableMediaName(int tableIndex) {
  return tableIndex >= 0 && tableIndex < kTableFileCount ? kTableMedia[tableIndex].name : nullptr;
}

// The part after the last slash must equal a table file name exactly, case included:
// "out/kxio08ba.bcm" gives 1.
int TableIndexOfPath(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  for (int i = 0; i < kTableFileCount; ++i)
    if (ColorTableFileName(i) != nullptr && name == ColorTableFileName(i)) return i;
  return -1;
}

// Collects problems instead of stopping at the first, so one listing shows them all. Only a file
// that cannot be opened or is too short for its header ends the inspection early.
Inspection InspectTableFile(const std::string& path) {
  Inspection result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.problems.push_back("cannot open the file");
    return result;
  }
  result.opened = true;
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  result.fileSize = b.size();
  // Guards the unchecked reads of version and tag count, and keeps the subtraction for the
  // directory room from wrapping.
  if (b.size() < kDirectoryOffset) {
    result.problems.push_back("shorter than the 132 bytes of header and tag count");
    return result;
  }
  result.versionWord = GetLittle16(b, kTableFileVersionOffset);
  if (result.versionWord != kTableFileVersion) result.problems.push_back("version bytes are not 02 00");
  result.tagCount = GetBig32(b, kTagCountOffset);
  if (result.tagCount == 0) result.problems.push_back("tag count is 0");
  // Whole entries that fit in the file. The loop stops at this number too, so an overlarge tag
  // count is reported without reading past the end.
  uint64_t room = (b.size() - kDirectoryOffset) / kDirectoryEntryBytes;
  if (result.tagCount > room) result.problems.push_back("the directory runs past the end of the file");
  std::set<uint32_t> tags;
  for (uint64_t j = 0; j < result.tagCount && j < room; ++j) {
    size_t at = kDirectoryOffset + kDirectoryEntryBytes * j;
    InspectedEntry e;
    e.tag = GetBig32(b, at);
    e.offset = GetBig32(b, at + 4);
    e.size = GetBig32(b, at + 8);
    char line[96];
    // A repeated tag is still listed and its block still checked.
    if (!tags.insert(e.tag).second) {
      std::snprintf(line, sizeof line, "tag 0x%04X is listed again; the filter uses the first entry", e.tag);
      result.problems.push_back(line);
    }
    // The top four of the tag's low 16 bits give the kind: 0x8123 would be a grid, 0xC123 a curve
    // set. Other tags are given no kind or required size here.
    if ((e.tag & 0xF000) == 0x8000) {
      e.kind = "grid";
      e.requiredSize = kGridBlockBytes;
    } else if ((e.tag & 0xF000) == 0xC000) {
      e.kind = "curves";
      e.requiredSize = kCurveBlockBytes;
    }
    if (e.requiredSize != 0) {
      // Added in 64 bits, since an offset near the 32-bit limit would otherwise wrap and seem to
      // fit. The test uses the size the filter needs, not the one the directory claims; a block
      // may end exactly at the end of the file.
      e.blockInFile = static_cast<uint64_t>(e.offset) + e.requiredSize <= b.size();
      if (e.size != e.requiredSize) {
        std::snprintf(line, sizeof line, "tag 0x%04X: block size %u, the filter needs %u", e.tag, e.size,
                      e.requiredSize);
        result.problems.push_back(line);
      }
      if (!e.blockInFile) {
        std::snprintf(line, sizeof line, "tag 0x%04X: the block ends beyond the end of the file", e.tag);
        result.problems.push_back(line);
      } else if (e.requiredSize == kCurveBlockBytes) {
        // Read only once the whole block is known to lie in the file; the grid scan below relies
        // on the same test.
        e.hasInkLimit = true;
        e.inkLimit = GetLittle16(b, e.offset + kInkLimitOffset);
      } else {
        // Scans the whole grid but reports at most one problem for it, however many values are too
        // high.
        for (uint32_t i = 0; i < kGridValues; ++i)
          if (GetLittle16(b, e.offset + kBlockHeaderBytes + 2 * i) > kMaxGridValue) e.valuesInRange = false;
        if (!e.valuesInRange) {
          std::snprintf(line, sizeof line, "tag 0x%04X: grid values above 1023", e.tag);
          result.problems.push_back(line);
        }
      }
    }
    result.entries.push_back(e);
  }
  return result;
}

std::string FormatInspection(const std::string& path, const Inspection& s) {
  std::string out;
  char line[160];
  // The version word was read low byte first, so printing its low byte first restores file order:
  // the value 2 shows as 02 00.
  std::snprintf(line, sizeof line, "%s: %llu bytes, version bytes %02X %02X, %u tags\n", path.c_str(),
                static_cast<unsigned long long>(s.fileSize), s.versionWord & 0xFF, s.versionWord >> 8,
                s.tagCount);
  out += line;
  if (!s.entries.empty()) out += "  tag     kind    offset     size  ink limit\n";
  for (const InspectedEntry& e : s.entries) {
    std::snprintf(line, sizeof line, "  0x%04X  %-6s  %8u  %7u", e.tag, e.kind, e.offset, e.size);
    out += line;
    if (e.hasInkLimit) {
      std::snprintf(line, sizeof line, "  %u", e.inkLimit);
      out += line;
    }
    out += "\n";
  }
  for (const std::string& p : s.problems) out += "  problem: " + p + "\n";
  return out;
}

// Loads one tag pair through the filter's own reader, so acceptance here means acceptance by that
// reader. Either output may be null when only the answer matters, as in VerifyTableFile; on
// failure neither is touched.
bool ReadTables(const std::string& path, uint32_t gridTag, uint32_t curveTag, TableBlock* grid,
                TableBlock* curves) {
  auto ctx = std::make_unique<ColorStageContext>();
  // One buffer holds both tables, curves first and the grid after the curve area. Byte sizes are
  // halved because the elements are 16-bit values.
  std::vector<uint16_t> buffer(kColorTableBytes / 2);
  ctx->colorTableBuffer = reinterpret_cast<uint8_t*>(buffer.data());
  ctx->gridTag = gridTag;
  ctx->curveTag = curveTag;
  ctx->curveSource = buffer.data();
  ctx->gridLoadArea = buffer.data() + kCurveAreaBytes / 2;
  if (ReadColorTableFile(ctx.get(), path.c_str()) != 1) return false;
  // Copied out, since the buffer is freed when the function returns.
  if (grid != nullptr)
    *grid = {BlockKind::kGrid, std::vector<uint16_t>(ctx->gridLoadArea, ctx->gridLoadArea + kGridValues), 0};
  if (curves != nullptr)
    *curves = {BlockKind::kCurves, std::vector<uint16_t>(buffer.data(), buffer.data() + kCurveValues),
               ctx->inkLimit};
  return true;
}

// Turns tagged blocks into a directory plus distinct blocks. Two tags with equal content yield two
// entries and one stored block; when a tag comes twice, the first block given for it stays.
TableFile AssembleTableFile(const std::vector<std::pair<uint32_t, TableBlock>>& tagged) {
  TableFile file;
  // The ink limit is part of the key, so curve sets with equal values but different limits remain
  // separate blocks.
  std::map<std::pair<uint16_t, std::vector<uint16_t>>, int> stored;
  std::set<uint32_t> tags;
  for (const auto& [tag, block] : tagged) {
    if (!tags.insert(tag).second) continue;
    // Offers the index the block would get if appended. If equal content is already stored, the
    // insert changes nothing and at leads to the earlier index.
    auto [at, added] = stored.insert({{block.inkLimit, block.values}, static_cast<int>(file.blocks.size())});
    if (added) file.blocks.push_back(block);
    file.directory.push_back({tag, at->second});
  }
  return file;
}

// Reads the file afresh for each pair, with results in the order of TagRequests. A file that
// cannot be read shows up as every pair rejected, not as an empty list.
std::vector<VerifyResult> VerifyTableFile(const std::string& path, int tableIndex) {
  std::vector<VerifyResult> results;
  for (const TagRequest& r : TagRequests(tableIndex))
    results.push_back({r, ReadTables(path, r.gridTag, r.curveTag, nullptr, nullptr)});
  return results;
}

}  // namespace kxcolor
