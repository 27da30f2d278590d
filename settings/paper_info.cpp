// The paper information file (raster size of each paper keyword at 600 dpi)
// and the lookup of a keyword's printer paper code in the paper table.
#include <cstring>

#include "base/errors.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

constexpr int kLineBytes = 1024;

// Paper file numbers that a 16-bit raster size holds.
constexpr int32_t kMaxSize = INT16_MAX;

// A width or height field: blanks before the number are skipped, then an
// optional sign and the digits up to the first non-digit (none reads as 0).
// The value saturates just above kMaxSize, so that any number of digits
// stays out of range instead of wrapping. Returns where the number ends.
const char* ReadSizeField(const char* text, int32_t* value) {
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int32_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (number <= kMaxSize) number = number * 10 + (*text - '0');
  }
  *value = negative ? -number : number;
  return text;
}

// The numbers of the paper's line, the text after its first tab. `cut` says
// the line did not fit the buffer: its height must then end inside the part
// that was kept, or the number could go on past it.
int ReadSizes(const char* widthText, const char* heightText, bool cut, int32_t* width,
              int32_t* height) {
  (void)ReadSizeField(widthText, width);
  const char* heightEnd = ReadSizeField(heightText, height);
  if (cut && *heightEnd == '\0') return ERR_PAPERINF_FORMAT;
  if (*width < 0 || *width > kMaxSize || *height < 0 || *height > kMaxSize) {
    return ERR_OUT_OF_RANGE;
  }
  return 0;
}

}  // namespace

int16_t LookupPaperCode(const char* keyword, int* borderless) {
  const PaperEntry* paper = FindPaper(keyword);
  // A borderless paper ("_B") shares its code with its bordered
  // counterpart; the difference travels as the borderless flag.
  *borderless = paper != nullptr && IsBorderlessPaper(*paper) ? 1 : 0;
  return paper != nullptr ? paper->code : kUnknownPaperCode;
}

int ReadPaperInfo(const char* path, FilterOptions* options, RcInfo* pRcInfo) {
  FILE* file = OpenFileForReading(path, "r");
  if (file == nullptr) return ReportError(pRcInfo->messages, ERR_OPEN_FILE, path);
  const int status = ReadPaperInfoStream(file, path, options, pRcInfo);
  std::fclose(file);
  return status;
}

int FindPaperSize(FILE* file, const char* keyword, int32_t* width, int32_t* height) {
  const size_t length = std::strlen(keyword);
  char line[kLineBytes];
  // Every line is read whole, so the tail of a long line (a long comment,
  // say) is never taken for a line of its own.
  bool cut = false;
  while (ReadConfigLine(line, sizeof line, file, &cut) != nullptr) {
    if (std::strncmp(line, keyword, length) != 0 || line[length] != ':') continue;
    // Only the first line of the paper counts, well formed or not.
    const char* widthTab = std::strchr(line + length, '\t');
    const char* heightTab = widthTab != nullptr ? std::strchr(widthTab + 1, '\t') : nullptr;
    return heightTab != nullptr ? ReadSizes(widthTab + 1, heightTab + 1, cut, width, height)
                                : ERR_PAPERINF_FORMAT;
  }
  return ERR_PAPER_NOT_FOUND;
}

int ReadPaperInfoStream(FILE* file, const char* name, FilterOptions* options, RcInfo* pRcInfo) {
  const char* keyword = LookupOptionKeyword("PaperType", pRcInfo);
  int32_t width = 0;
  int32_t height = 0;
  const int status = FindPaperSize(file, keyword, &width, &height);
  // A file that fails while it is read is as unreadable as one that cannot
  // be opened.
  if (status == ERR_PAPER_NOT_FOUND && std::ferror(file)) {
    return ReportError(pRcInfo->messages, ERR_OPEN_FILE, name);
  }
  if (status != 0) return ReportError(pRcInfo->messages, status, keyword);
  options->pixelsPerRow = static_cast<int16_t>(width);
  options->rowsPerPage = static_cast<int16_t>(height);
  return 0;
}

bool PaperRasterSize(const char* path, const char* paperType, const char* resolution, int* width,
                     int* height) {
  FILE* f = OpenFileForReading(path, "r");
  if (f == nullptr) return false;
  int32_t w = 0;
  int32_t h = 0;
  const bool found = FindPaperSize(f, paperType, &w, &h) == 0;
  std::fclose(f);
  if (!found) return false;
  const int divisor = std::strcmp(resolution, "150x150dpi") == 0   ? 4
                      : std::strcmp(resolution, "300x300dpi") == 0 ? 2
                                                                   : 1;
  *width = w / divisor;
  *height = h / divisor;
  return *width > 0 && *height > 0;
}
