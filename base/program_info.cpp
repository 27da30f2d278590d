/*
 * Answers a lone --version or --help argument with text that carries the compile-time KX_VERSION,
 * and returns whether it did, so that the caller knows to stop.
 */
#include "base/program_info.h"

#include <cstdio>
#include <cstring>

#ifndef KX_VERSION
#error "KX_VERSION is set by base/CMakeLists.txt from the project version"
#endif

const char* KxVersion() { return KX_VERSION; }

bool AnswerProgramInfo(int argc, char** argv, const char* name, const char* usage) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, KX_VERSION);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s%s %s; more in \"man %s\".\n", usage, name, KX_VERSION, name);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
