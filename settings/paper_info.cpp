// The paper information file (raster size of each paper keyword at 600 dpi)
// and the paper table (printer paper code of each keyword).
#include <array>
#include <cstring>

#include "base/errors.h"
#include "settings/settings.h"

namespace {

struct PaperEntry {
  const char* keyword;
  int16_t code;
};

// A borderless paper ("_B") shares its code with its bordered counterpart;
// the difference travels as the borderless flag.
constexpr std::array<PaperEntry, 26> kPaperTable{{
    {"A4", 9},           {"KxA4_B", 9},
    {"Letter", 1},       {"KxLetter_B", 1},
    {"Legal", 5},        {"Executive", 7},
    {"B5", 13},          {"A5", 11},
    {"A6", 70},          {"KxA6_B", 70},
    {"PostC4x6", 265},   {"KxPostC4x6_B", 265},
    {"IndexC5x8", 266},  {"KxIndexC5x8_B", 266},
    {"PhotoL", 272},     {"KxPhotoL_B", 272},
    {"Photo2L", 273},    {"KxPhoto2L_B", 273},
    {"Postcard", 43},    {"KxHagaki_B", 43},
    {"DoublePostcardRotated", 82}, {"EnvC5", 28},
    {"EnvDL", 27},       {"Env10", 20},
    {"EnvMonarch", 37},  {"EnvYou4", 91},
}};

constexpr int kLineBytes = 1024;

// A width or height field: blanks before the number are skipped, then the
// number is read like a numeric rc option (sign, digits, low 16 bits).
int16_t ReadSizeField(const char* text) {
  while (*text == ' ') ++text;
  return ParseDecimal16(text);
}

}  // namespace

int16_t LookupPaperCode(const char* keyword, int* borderless) {
  *borderless = 0;
  for (const PaperEntry& paper : kPaperTable) {
    if (std::strcmp(paper.keyword, keyword) == 0) {
      *borderless = std::strstr(paper.keyword, "_B") != nullptr ? 1 : 0;
      return paper.code;
    }
  }
  return kUnknownPaperCode;
}

int ReadPaperInfo(const char* path, FilterOptions* options, RcInfo* pRcInfo) {
  const char* keyword = LookupOptionKeyword("PaperType", pRcInfo);
  const size_t length = std::strlen(keyword);
  FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) return ReportError(ERR_OPEN_FILE, path);

  int status = ERR_PAPER_NOT_FOUND;
  char line[kLineBytes];
  while (ReadConfigLine(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, keyword, length) != 0 || line[length] != ':') continue;
    // Only the first line of the paper counts, well formed or not.
    const char* widthTab = std::strchr(line + length, '\t');
    const char* heightTab = widthTab != nullptr ? std::strchr(widthTab + 1, '\t') : nullptr;
    if (heightTab != nullptr) {
      options->pixelsPerRow = ReadSizeField(widthTab + 1);
      options->rowsPerPage = ReadSizeField(heightTab + 1);
      status = 0;
    } else {
      status = ERR_PAPERINF_FORMAT;
    }
    break;
  }
  std::fclose(file);
  if (status != 0) return ReportError(status, keyword);
  return 0;
}
