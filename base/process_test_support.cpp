#include "base/process_test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string BuiltProgram(const std::string& name) { return std::string(KX_BINARY_DIR) + "/" + name; }

namespace {

// The directories MakeTempDir made in this test program: removed when it
// ends with every test passed, kept for a look when one failed.
struct TempDirs {
  std::vector<std::string> dirs;
  ~TempDirs() {
    if (!testing::UnitTest::GetInstance()->Passed()) return;
    std::error_code ignored;
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

std::string MakeTempDir(const std::string& name) {
  // Built at the first call and destroyed at program exit, when the test results are known.
  static TempDirs made;
  const std::string dir = testing::TempDir() + "kx_" + name + "_" + std::to_string(::getpid());
  std::error_code ignored;
  // The path depends only on the name and the process id, so a second call with the same name
  // empties the same directory.
  std::filesystem::remove_all(dir, ignored);
  ::mkdir(dir.c_str(), 0700);
  if (std::find(made.dirs.begin(), made.dirs.end(), dir) == made.dirs.end()) made.dirs.push_back(dir);
  return dir;
}

namespace {

// The child's scheduler state from /proc: 'R', 'S', 'D', 'Z', ...; 0 when
// it cannot be read.
char ChildState(int pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain spaces or a closing one, so the
  // last one is sought. In "42 (a) b) S 1" the state S is two characters after it.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Opens the child's standard output as the options ask; -1 for kClosed.
int OpenChildStdout(const ProcessOptions& options, const std::string& outPath, int pipeWrite) {
  switch (options.stdoutTo) {
    case ChildStdout::kFile:
      return ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    case ChildStdout::kDevFull:
      return ::open("/dev/full", O_WRONLY);
    case ChildStdout::kClosed:
      return -1;
    case ChildStdout::kPipe:
      return pipeWrite;
  }
  return -1;
}

}  // namespace

size_t ReadChildOutput(const FeederIo& io, size_t n) {
  uint8_t chunk[65536];
  for (;;) {
    // At most 65536 bytes come per call, even for a larger n. An interrupted read is retried; any
    // other error counts as the end of the output.
    const ssize_t r = ::read(io.stdoutFd, chunk, std::min(sizeof chunk, n));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    io.out->insert(io.out->end(), chunk, chunk + r);
    return static_cast<size_t>(r);
  }
}

bool ChildSleeps(int pid) { return ChildState(pid) == 'S'; }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options) {
  static int counter = 0;
  const std::string base = testing::TempDir() + "kx_run_" + std::to_string(::getpid()) + "_" +
                           std::to_string(counter++);
  const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
  WriteFile(inPath, input);
  // A child that stops reading early, or a reader that goes away, must not
  // kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (options.feeder != nullptr && ::pipe(inPipe) != 0) return {};
  if (options.stdoutTo == ChildStdout::kPipe && ::pipe(outPipe) != 0) return {};
  // Opened here so that the parent sees how far the child read.
  const int inFile = options.feeder != nullptr ? -1 : ::open(inPath.c_str(), O_RDONLY);
  // The child's command line, made before the fork. KX_TEST_EMULATOR, when
  // set, is the command that runs the built programs (its words separated by
  // spaces): a cross build's tests under qemu-user where binfmt_misc does not
  // run the target's programs (scripts/cross-test.sh sets it).
  std::vector<std::string> command;
  if (const char* emulator = std::getenv("KX_TEST_EMULATOR"); emulator != nullptr) {
    std::istringstream words(emulator);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = options.feeder != nullptr ? inPipe[0] : inFile;
    const int out = OpenChildStdout(options, outPath, outPipe[1]);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
    } else {
      ::close(1);
    }
    ::dup2(err, 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], inFile, out, err}) {
      if (fd > 2) ::close(fd);
    }
    std::signal(SIGPIPE, options.childIgnoresSigpipe ? SIG_IGN : SIG_DFL);
    for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProcessResult r;
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  if (options.feeder != nullptr) {
    ::close(inPipe[0]);
    options.feeder(FeederIo{pid, inPipe[1], outPipe[0], &r.out}, options.feederArg);
    ::close(inPipe[1]);
  }
  if (outPipe[0] >= 0) {
    const FeederIo io{pid, -1, outPipe[0], &r.out};
    if (options.feeder != nullptr) {
      while (ReadChildOutput(io, 65536) > 0) {
      }
    } else {
      // The reader takes its bytes and goes away.
      while (r.out.size() < options.pipeReadBytes &&
             ReadChildOutput(io, options.pipeReadBytes - r.out.size()) > 0) {
      }
    }
    ::close(outPipe[0]);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (options.stdoutTo == ChildStdout::kFile) {
    const std::string out = ReadAll(outPath);
    r.out.assign(out.begin(), out.end());
  }
  r.err = ReadAll(errPath);
  if (inFile >= 0) {
    r.inputConsumed = static_cast<long>(::lseek(inFile, 0, SEEK_CUR));
    ::close(inFile);
  }
  ::unlink(inPath.c_str());
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return r;
}

int CountRasterPageStarts(const std::vector<uint8_t>& stream) {
  // The raster mode select opens the job and every raster page.
  static const uint8_t kModeSelect[] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
  int count = 0;
  auto it = stream.begin();
  while ((it = std::search(it, stream.end(), std::begin(kModeSelect), std::end(kModeSelect))) !=
         stream.end()) {
    ++count;
    // Moves one byte on, so that the search does not find the same match again.
    ++it;
  }
  // The first match opens the job and is no page: three matches mean two pages, and none gives 0.
  return count > 0 ? count - 1 : 0;
}
