#pragma once
// Test support: runs a program of the build (kxfilter by default) as a
// separate process with the given arguments, standard input and extra
// environment, and collects its exit status, standard output and error.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  int status = -1;           // exit status, or 128 + signal number
  std::vector<uint8_t> out;  // standard output
  std::string err;           // standard error
};

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  // Called in the parent once the child runs, with its pid and a descriptor
  // of its standard input (a pipe). When set, the standard input bytes
  // given to RunProcess are ignored and the callback feeds the child.
  void (*feeder)(int pid, int stdinFd, void* arg) = nullptr;
  void* feederArg = nullptr;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options = {});

// Path of a program built into the build directory, e.g. "kxfilter".
std::string BuiltProgram(const std::string& name);

// A fresh empty directory under the test temporary directory.
std::string MakeTempDir(const std::string& name);

// Writes `text` to `path`.
void WriteFile(const std::string& path, const std::string& text);

// Raster page start sequences in a stream (one per printed raster sheet).
int CountRasterPageStarts(const std::vector<uint8_t>& stream);
