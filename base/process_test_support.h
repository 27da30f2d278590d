#pragma once
// Test support: runs a program of the build (kxfilter by default) as a
// separate process with the given arguments, standard input and extra
// environment, and collects its exit status, standard output and error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  int status = -1;           // exit status, or 128 + signal number
  std::vector<uint8_t> out;  // standard output
  std::string err;           // standard error
  // Bytes of the standard input file the child read (its file offset at
  // exit); -1 when a feeder fed a pipe.
  long inputConsumed = -1;
};

// Where the child's standard output goes.
enum class ChildStdout {
  kFile,     // a file, read back into ProcessResult::out
  kDevFull,  // /dev/full: every write fails with ENOSPC
  kClosed,   // descriptor 1 closed
  kPipe,     // a pipe; see ProcessOptions::pipeReadBytes and the feeder
};

// What a feeder gets: the child, its standard input (a pipe) and, with
// ChildStdout::kPipe, the read end of its standard output.
struct FeederIo {
  int pid;
  int stdinFd;
  int stdoutFd;               // -1 unless ChildStdout::kPipe
  std::vector<uint8_t>* out;  // output read so far; becomes ProcessResult::out
};

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  // Called in the parent once the child runs. When set, the standard input
  // bytes given to RunProcess are ignored and the callback feeds the child
  // through a pipe; the pipe is closed when it returns.
  void (*feeder)(const FeederIo& io, void* arg) = nullptr;
  void* feederArg = nullptr;
  ChildStdout stdoutTo = ChildStdout::kFile;
  // With ChildStdout::kPipe and no feeder: the reader takes this many bytes
  // and then goes away (closes its end). With a feeder: everything not
  // read by the feeder is read after it returns.
  size_t pipeReadBytes = 0;
  // The SIGPIPE disposition the child inherits: ignored (as under some
  // spoolers) or the default.
  bool childIgnoresSigpipe = false;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options = {});

// For feeders: one read of at most `n` bytes of the child's standard output
// (ChildStdout::kPipe) into io.out; the bytes read, 0 at its end.
size_t ReadChildOutput(const FeederIo& io, size_t n);
// For feeders: whether the child sleeps now (blocked reading its input or
// writing its output: the filter waits for nothing else).
bool ChildSleeps(int pid);

// Path of a program built into the build directory, e.g. "kxfilter".
std::string BuiltProgram(const std::string& name);

// A fresh empty directory under the test temporary directory, removed when
// the test program ends with every test passed.
std::string MakeTempDir(const std::string& name);

// Writes `text` to `path`.
void WriteFile(const std::string& path, const std::string& text);

// The names in directory `dir` (none when it cannot be read).
std::vector<std::string> ListDir(const std::string& dir);

// Raster page start sequences in a stream (one per printed raster sheet).
int CountRasterPageStarts(const std::vector<uint8_t>& stream);
