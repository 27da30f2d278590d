// colorgen: writes the filter's built-in colour grids and curve sets.
//
//   colorgen DIR     writes DIR/builtin_grids.cpp and DIR/builtin_curves.cpp
//                    (DIR is the color/ folder of the source tree)
//   colorgen --check DIR
//                    compares the two files in DIR with what the model makes
//
// The model and its parameters are in color_model.cpp; README.md explains
// them. colorgen refuses to write tables whose fixed values (corners, mid
// grey, curve starts and ends) do not come out exactly.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/colorgen/color_model.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "colorgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool SameAsFile(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (buffer.str() == text) return true;
  std::fprintf(stderr, "colorgen: %s differs from the model's output\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: colorgen [--check] COLOR_SOURCE_DIR\n");
    return 2;
  }
  std::string dir = argv[argc - 1];
  std::vector<colorgen::Grid> grids = colorgen::MakeAllGrids();
  std::vector<colorgen::CurveSet> sets = colorgen::MakeAllCurveSets();
  std::vector<std::string> failures = colorgen::CheckFixedValues(grids, sets);
  for (const std::string& f : failures) std::fprintf(stderr, "colorgen: %s\n", f.c_str());
  if (!failures.empty()) return 1;

  std::string gridText = colorgen::GridSourceText(grids);
  std::string curveText = colorgen::CurveSourceText(sets);
  std::string gridPath = dir + "/builtin_grids.cpp", curvePath = dir + "/builtin_curves.cpp";
  if (check) {
    bool same = SameAsFile(gridPath, gridText);
    same = SameAsFile(curvePath, curveText) && same;
    return same ? 0 : 1;
  }
  return WriteFile(gridPath, gridText) && WriteFile(curvePath, curveText) ? 0 : 1;
}
