/*
 * Runs a program as a forked child and gathers what it leaves behind. Output and error go to
 * temporary files, so the parent can feed the child or wait for it without draining pipes. Input
 * comes from another such file, or through a pipe when a feeder is set. The files are read only
 * after the child has been reaped, then unlinked.
 */
#include "tests/support/process_test_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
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

std::string BuiltProgram(const std::string& name) { return std::string(KX_BINARY_DIR) + "/" + name; }

std::string MakeTempDir(const std::string& name) {
  // The process id keeps test processes running side by side apart; reusing a name within one
  // process empties the earlier directory.
  const std::string dir = testing::TempDir() + "kx_" + name + "_" + std::to_string(::getpid());
  std::system(("rm -rf '" + dir + "'").c_str());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options) {
  static int counter = 0;
  const std::string base = testing::TempDir() + "kx_run_" + std::to_string(::getpid()) + "_" +
                           std::to_string(counter++);
  const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
  WriteFile(inPath, input);
  int pipeFds[2] = {-1, -1};
  if (options.feeder != nullptr) {
    // A child that stops reading early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(pipeFds) != 0) return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    int in = options.feeder != nullptr ? pipeFds[0] : ::open(inPath.c_str(), O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // If the child kept this write end, it would never see end of input on its own pipe.
    if (options.feeder != nullptr) {
      ::close(pipeFds[1]);
    }
    for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
    // argv holds pointers into prog and copy, so both must stay alive and unresized until execv.
    std::vector<char*> argv;
    std::string prog = program;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(prog.c_str(), argv.data());
    ::_exit(127);
  }
  if (options.feeder != nullptr) {
    ::close(pipeFds[0]);
    options.feeder(pid, pipeFds[1], options.feederArg);
    ::close(pipeFds[1]);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ProcessResult r;
  // A child killed by signal 9 gives 137; a failed execv gives 127.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  const std::string out = ReadAll(outPath);
  r.out.assign(out.begin(), out.end());
  r.err = ReadAll(errPath);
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
    ++it;
  }
  // The first match belongs to the job opening, so three matches mean two pages; no match stays 0
  // instead of -1.
  return count > 0 ? count - 1 : 0;
}
