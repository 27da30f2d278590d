#pragma once
// Colour tables from an ICC profile of the printer. The printer, printing
// with colour matching off, is a fixed RGB device; a profile of it (made by
// measuring a printed chart) says which colour each device RGB value gives.
// For each node of the colour grid the source colour (sRGB unless another
// source profile is named) goes through the profile connection space into
// the printer's device RGB, and from there through the colour-matching-off
// grid to inks. The curve sets (and so the ink limits) of colour matching
// off are kept, since the chart was printed with them. Little-CMS does the
// colour maths.
#include <cstdint>
#include <string>
#include <vector>

#include "color/color_tables.h"
#include "tools/kxcolortool/table_file.h"

namespace kxcolor {

// Rendering intents by their Little-CMS numbers.
struct IntentName {
  int intent;
  const char* name;
};
inline constexpr IntentName kIntents[] = {{0, "perceptual"}, {1, "relative"}, {2, "saturation"}};
// The intent of a name, or -1.
int IntentOfName(const std::string& name);
const char* NameOfIntent(int intent);

// What a profile check found: usable or not, why not, and what the note
// beside the tables keeps of it.
struct ProfileFacts {
  bool usable = false;
  std::string problem;      // one sentence when not usable
  std::string description;  // the profile's description
  std::string created;      // its creation date, "YYYY-MM-DD HH:MM:SS"
  bool ownTable = true;     // printer profiles: a table of its own for the intent
};

// A profile of the printer: a complete ICC profile of an output (or display)
// device whose colour space is RGB, with a way from the profile connection
// space to the device (for `intent`, or else the perceptual one).
ProfileFacts CheckPrinterProfile(const std::string& path, int intent);
// A source profile: a complete ICC profile of an RGB colour space that can
// be used as input.
ProfileFacts CheckSourceProfile(const std::string& path);

constexpr int kNodeCount = kGridNodes * kGridNodes * kGridNodes;  // 4913

// The curved channel value of grid node n: 16 n, and 255 for node 16.
constexpr int NodeValue(int n) { return n == 16 ? 255 : 16 * n; }

// The printer's device RGB (0..255, not rounded) of the source colour of
// every grid node, in grid order (red slowest, blue fastest), three values
// per node. `source` empty means sRGB. False with `problem` set when
// Little-CMS cannot make the transform.
bool DeviceRgbOfNodes(const std::string& printer, const std::string& source, int intent,
                      std::vector<double>* rgb, std::string* problem);

// A grid at a curved RGB value that need not be whole, by the filter's
// tetrahedral scheme (for whole values the filter's own result, without its
// rounding down): position value / 16, except that 254..255 runs from
// 15.875 to node 16 as the filter's last cell does.
void InterpolateGrid(const uint16_t* grid, const double rgb[3], double ink[4]);

// The colour-matching grid: each node's device RGB through `offGrid`,
// rounded, 0..1023.
std::vector<uint16_t> ComposeGrid(const std::vector<double>& deviceRgb, const uint16_t* offGrid);

// The table file of `tableIndex` with the Natural and Vivid grids made from
// the nodes' device RGB. Every other table, and the colour-matching-off
// grid and curve set that the new grids go through, are those the filter
// uses now: from `currentPath` when it holds them, else built in. Natural and
// Vivid take the curve set of colour matching off of the same settings.
TableFile ImportedTableFile(int tableIndex, const std::string& currentPath,
                            const std::vector<double>& naturalRgb, const std::vector<double>& vividRgb);

}  // namespace kxcolor
