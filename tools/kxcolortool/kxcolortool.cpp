// kxcolortool: colour table files for people who tune colour.
//
//   kxcolortool write [--index N] FILE   write the table file of one media
//                                        from the built-in tables
//   kxcolortool write-all DIR            write all seven table files into DIR
//   kxcolortool list FILE                tags, block sizes, ink limits, faults
//   kxcolortool verify [--index N] FILE  ask the filter's reader for every
//                                        tag pair the filter may need
//   kxcolortool from-icc PROFILE --model M --media MEDIA [--slow-drying]
//       [--intent I] [--vivid-intent I] [--source PROFILE] [--out DIR]
//                                        Natural and Vivid tables from a
//                                        printer profile, installed
//   kxcolortool list --model M [--dir DIR]
//                                        which tables of a model come from
//                                        which profile
//   kxcolortool chart IMAGE --model M --paper P --paperinf FILE
//       [--media MEDIA] [--slow-drying] [--resolution R] [--halftone H]
//       [--dpi N] [--out DIR] [--kxfilter PATH]
//                                        a measuring chart on the page, with
//                                        the rc file that prints it with
//                                        colour matching off
//
// The table index (which media the file serves) comes from the file name
// ("kxio08ba.bcm" is index 1) unless --index gives it. Exit status: 0 done
// (verify: every tag pair accepted), 1 failed, 2 bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/program_info.h"
#include "color/color_tables.h"
#include "tools/kxcolortool/calibration.h"
#include "tools/kxcolortool/table_file.h"

namespace {

constexpr const char* kUsage =
    "usage: kxcolortool write [--index N] FILE\n"
    "       kxcolortool write-all DIR\n"
    "       kxcolortool list FILE\n"
    "       kxcolortool verify [--index N] FILE\n"
    "       kxcolortool from-icc PROFILE --model M --media MEDIA [--slow-drying]\n"
    "                   [--intent perceptual|relative|saturation] [--vivid-intent I]\n"
    "                   [--source PROFILE] [--out DIR]\n"
    "       kxcolortool list --model M [--dir DIR]\n"
    "       kxcolortool chart IMAGE --model M --paper P --paperinf FILE [--media MEDIA]\n"
    "                   [--slow-drying] [--resolution R] [--halftone Diffusion|Dither]\n"
    "                   [--dpi N] [--out DIR] [--kxfilter PATH]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// FILE with an optional --index N before it; -1 when the command line or
// the index is not usable.
int TableIndexArgument(int argc, char** argv, std::string* file) {
  int index = -1;
  if (argc == 5 && std::strcmp(argv[2], "--index") == 0) {
    char* end = nullptr;
    long v = std::strtol(argv[3], &end, 10);
    if (*end != '\0') return -1;
    index = static_cast<int>(v);
    *file = argv[4];
  } else if (argc == 3) {
    *file = argv[2];
    index = kxcolor::TableIndexOfPath(*file);
  } else {
    return -1;
  }
  return ColorTableFileName(index) != nullptr ? index : -1;
}

bool WriteOne(const std::string& path, int index) {
  kxcolor::TableFile file = kxcolor::BuiltInTableFile(index);
  if (!kxcolor::WriteBytes(path, kxcolor::EncodeTableFile(file))) {
    std::fprintf(stderr, "kxcolortool: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %zu tags, %zu blocks, as %s\n", path.c_str(), file.directory.size(), file.blocks.size(),
              ColorTableFileName(index));
  return true;
}

int Verify(const std::string& path, int index) {
  kxcolor::Inspection inspection = kxcolor::InspectTableFile(path);
  std::fputs(kxcolor::FormatInspection(path, inspection).c_str(), stdout);
  int rejected = 0;
  for (const kxcolor::VerifyResult& r : kxcolor::VerifyTableFile(path, index)) {
    std::printf("  %-8s grid 0x%04X curves 0x%04X  %s\n", r.accepted ? "accepted" : "REJECTED", r.request.gridTag,
                r.request.curveTag, r.request.settings.c_str());
    rejected += r.accepted ? 0 : 1;
  }
  if (rejected != 0) {
    std::printf("%d tag pairs rejected: the filter uses its built-in tables for them\n", rejected);
    return 1;
  }
  std::printf("every tag pair is accepted\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kxcolortool", kUsage)) return 0;
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::string file;
  if (command == "from-icc" || command == "chart" || (command == "list" && std::strncmp(argv[2], "--", 2) == 0)) {
    int status = kxcolor::RunCalibrationCommand(argc - 1, argv + 1);
    return status == 2 ? Usage() : status;
  }
  if (command == "write" || command == "verify") {
    int index = TableIndexArgument(argc, argv, &file);
    if (index < 0) {
      std::fprintf(stderr, "kxcolortool: name a file kxio08*.bcm or give --index (0-3, 5-7)\n");
      return 2;
    }
    if (command == "verify") return Verify(file, index);
    return WriteOne(file, index) ? 0 : 1;
  }
  if (command == "write-all" && argc == 3) {
    bool ok = true;
    for (int index = 0; index < kTableFileCount; ++index)
      if (ColorTableFileName(index) != nullptr)
        ok = WriteOne(std::string(argv[2]) + "/" + ColorTableFileName(index), index) && ok;
    return ok ? 0 : 1;
  }
  if (command == "list" && argc == 3) {
    kxcolor::Inspection inspection = kxcolor::InspectTableFile(argv[2]);
    std::fputs(kxcolor::FormatInspection(argv[2], inspection).c_str(), stdout);
    return inspection.opened && inspection.problems.empty() ? 0 : 1;
  }
  return Usage();
}
