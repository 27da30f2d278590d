// Writes the seed corpus of the colour table harness: for a few settings, a
// settings prefix and a table file that holds exactly the grid and curve
// set those settings ask for, so that fuzzing starts from files the reader
// accepts.
//   kxfuzz_color_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "color/builtin_tables.h"
#include "color/color_tables.h"
#include "fuzz/harnesses.h"
#include "color/color_context.h"
#include "tools/kxcolortool/table_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kxfuzz_color_seeds DIR\n");
    return 2;
  }
  struct Seed {
    const char* name;
    uint8_t prefix[kColorSettingsBytes];
  };
  const Seed seeds[] = {
      {"plain-600-natural", {0x00, 0x30, 0x07, 0, 0, 0, 0, 0}},
      {"glossy-1200-vivid-dither-tone", {0x02, 0x60, 0x0B, 20, 0xF6, 5, 0x80, 127}},
      {"transparency-mono-dither", {0x05, 0x20, 0x3A, 0, 40, 0, 0, 0}},
      {"plain-slow-drying-150-unmatched", {0x80, 0x10, 0x09, 0, 0, 0, 0, 0}},
  };
  std::vector<uint16_t> tables(kColorTableBytes / 2);
  for (const Seed& seed : seeds) {
    ColorStageContext ctx{};
    ctx.colorTableBuffer = reinterpret_cast<uint8_t*>(tables.data());
    const int natural = DecodeColorSettings(seed.prefix, &ctx);
    ComputeTableTags(&ctx, &ctx, natural);
    kxcolor::TableFile file;
    file.blocks = {kxcolor::BuiltInGridBlock(3), kxcolor::BuiltInCurveBlock(CURVES_S1440)};
    file.directory = {{ctx.gridTag, 0}, {ctx.curveTag, 1}};
    std::vector<uint8_t> bytes(seed.prefix, seed.prefix + kColorSettingsBytes);
    const std::vector<uint8_t> table = kxcolor::EncodeTableFile(file);
    bytes.insert(bytes.end(), table.begin(), table.end());

    // Every seed must be a file the reader accepts for its settings.
    ctx.gridLoadArea = reinterpret_cast<uint16_t*>(ctx.colorTableBuffer + kCurveAreaBytes);
    ctx.curveSource = reinterpret_cast<const uint16_t*>(ctx.colorTableBuffer);
    if (ReadColorTableBytes(&ctx, table.data(), table.size()) != 1) {
      std::fprintf(stderr, "kxfuzz_color_seeds: %s is not accepted\n", seed.name);
      return 1;
    }
    if (!kxcolor::WriteBytes(std::string(argv[1]) + "/" + seed.name, bytes)) return 1;
  }
  return 0;
}
