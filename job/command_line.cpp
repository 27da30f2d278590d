#include "job/command_line.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "base/errors.h"
#include "settings/settings.h"

int ParseCommandLine(int argc, char** argv, FilterOptions* options,
                     const MessageSink* messages) {
  options->input = stdin;
  options->paperInfoPath = nullptr;
  options->rcPath = nullptr;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-pi") == 0 || std::strcmp(arg, "-rc") == 0) {
      const char*& target = arg[1] == 'p' ? options->paperInfoPath : options->rcPath;
      // The next argument is taken whatever it is; an option that ends the
      // command line has no value.
      target = (i + 1 < argc) ? argv[++i] : nullptr;
      continue;
    }
    if (haveInput) return ReportError(messages, ERR_INVALID_OPTION, arg);
    FILE* f = std::fopen(arg, "rb");
    if (f == nullptr) return ReportError(messages, ERR_OPEN_FILE, arg);
    // A directory opens like a file but cannot be read as one.
    struct stat st{};
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
      std::fclose(f);
      return ReportError(messages, ERR_OPEN_FILE, arg);
    }
    options->input = f;
    haveInput = true;
  }
  if (options->rcPath == nullptr || options->paperInfoPath == nullptr) {
    return ReportError(messages, ERR_INVALID_OPTION, nullptr);
  }
  return 0;
}
