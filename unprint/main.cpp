// kxunprint: shows what a command stream written by kxfilter holds.
//   kxunprint list [-v] FILE            decoded commands with their meaning
//   kxunprint check FILE                faults with their offsets; exit 0 or 1
//   kxunprint render [--inks] [--dpi N] FILE OUTDIR
//                                       one PNG per page (and per ink)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_info.h"
#include "unprint/render.h"
#include "unprint/report.h"

namespace {

// Used for wrong arguments and also when the input cannot be read or the output directory cannot
// be created; 0 and 1 are left for the result of the stream itself.
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kxunprint list [-v] FILE\n"
    "       kxunprint check FILE\n"
    "       kxunprint render [--inks] [--dpi N] FILE OUTDIR\n";

void Usage() { std::fputs(kUsage, stderr); }

// The stream, mapped from a regular file or read from anything else.
class Input {
 public:
  ~Input() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }
  // Meant to be called once per object. The pointer from data() is valid as long as the Input
  // lives, so the object has to outlast the decoding.
  bool Open(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    // Empty files take the read loop below, because mmap refuses a length of 0; they give a size
    // of 0 and count as success. A failed mmap falls through to the same loop.
    if (ok && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        mapped_ = m;
        size_ = static_cast<size_t>(st.st_size);
        // The mapping stays valid after its descriptor is closed; the destructor unmaps it.
        close(fd);
        return true;
      }
    }
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        // A read interrupted by a signal is repeated, not taken as a failure.
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      copy_.insert(copy_.end(), buffer, buffer + n);
    }
    close(fd);
    size_ = copy_.size();
    return ok;
  }
  const uint8_t* data() const {
    return mapped_ != nullptr ? static_cast<const uint8_t*>(mapped_) : copy_.data();
  }
  size_t size() const { return size_; }

 private:
  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> copy_;
};

// Reports the failure through errno, so nothing that could change it may come between Open and
// this message.
bool OpenInput(Input& input, const char* path) {
  if (input.Open(path)) return true;
  std::fprintf(stderr, "kxunprint: cannot read %s: %s\n", path, std::strerror(errno));
  return false;
}

// Options may stand before, between or after the two names, since everything that is not an option
// is collected and counted afterwards.
int Render(int argc, char** argv) {
  unprint::RenderOptions options;
  std::vector<const char*> names;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--inks") == 0) {
      options.inkImages = true;
    } else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long dpi = std::strtol(argv[++i], &end, 10);
      // Text after the digits is refused, so "300x" fails. An empty argument parses as 0 and fails
      // the range test.
      if (*end != '\0' || dpi < 1 || dpi > 1200) {
        std::fprintf(stderr, "kxunprint: --dpi takes a number from 1 to 1200\n");
        return kExitUsage;
      }
      options.previewDpi = static_cast<uint32_t>(dpi);
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.size() != 2) {
    Usage();
    return kExitUsage;
  }
  Input input;
  if (!OpenInput(input, names[0])) return kExitUsage;
  options.outDir = names[1];
  // An existing directory is reused, and page files of the same name in it are overwritten.
  if (mkdir(names[1], 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "kxunprint: cannot create %s: %s\n", names[1], std::strerror(errno));
    return kExitUsage;
  }
  return unprint::RenderStream(input.data(), input.size(), options, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the argument count is checked, so a call that it answers needs no FILE.
  if (AnswerProgramInfo(argc, argv, "kxunprint", kUsage)) return 0;
  if (argc < 3) {
    Usage();
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "render") return Render(argc, argv);
  bool verbose = false;
  const char* path = nullptr;
  for (int i = 2; i < argc; ++i) {
    // With "check", -v is not an option and is taken as the path.
    if (command == "list" && std::strcmp(argv[i], "-v") == 0) verbose = true;
    else if (path == nullptr) path = argv[i];
    else path = "";
  }
  if ((command != "list" && command != "check") || path == nullptr || *path == '\0') {
    Usage();
    return kExitUsage;
  }
  Input input;
  if (!OpenInput(input, path)) return kExitUsage;
  // The return value becomes the exit status; the input is released after the call has finished.
  if (command == "list") return unprint::ListStream(input.data(), input.size(), stdout, verbose);
  return unprint::CheckStream(input.data(), input.size(), stdout);
}
