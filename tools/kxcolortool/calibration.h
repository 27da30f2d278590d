#pragma once
// kxcolortool's calibration commands: from-icc (install Natural and Vivid
// tables made from a printer profile), list --model (which tables come from
// which profile) and chart (a measuring chart on the page, with the rc file
// that prints it with colour matching off).
#include <string>

namespace kxcolor {

// argv[0] is the command name. Returns the exit status: 0 done, 1 failed,
// 2 bad command line.
int RunCalibrationCommand(int argc, char** argv);

// The note kept beside an installed table file: "<table file>.note".
std::string NotePath(const std::string& tablePath);

}  // namespace kxcolor
