// The rc file reader: one section named after the printer model, then
// key=value lines that overwrite the defaults of the option table.
#include <cstring>

#include "base/errors.h"
#include "src_header/kxfiletool/kxfiletool.h"

namespace {

constexpr int kLineBytes = 1024;
constexpr size_t kNameBytes = sizeof(RcInfo{}.printerName);

// A header line, blanks already removed, `text` just after the "[". The name
// runs up to the first "]" or the end of the line; text after the "]" is
// ignored. Returns 0 or ERR_PRINTER_NAME.
int ReadSectionHeader(const char* text, bool* sectionSeen, RcInfo* pRcInfo) {
  if (*sectionSeen) return ERR_PRINTER_NAME;  // one section per file
  const char* end = std::strchr(text, ']');
  const size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
  // "[" alone and "[]" both name nothing.
  if (length == 0 || length >= kNameBytes) return ERR_PRINTER_NAME;
  std::memcpy(pRcInfo->printerName, text, length);
  pRcInfo->printerName[length] = '\0';
  *sectionSeen = true;
  return 0;
}

// An option line inside the section. Unknown keys, lines without "=" and
// keywords the option does not know are ignored.
void ReadOptionLine(const char* line, RcInfo* pRcInfo) {
  char value[kLineBytes];
  const int nIndex = ParseOptionLine(line, value, sizeof value);
  if (nIndex < 0) return;
  if (pRcInfo->params[nIndex].count == 0) {
    (void)SetNumericalParam(nIndex, value, pRcInfo);
  } else {
    (void)SetEnumParam(nIndex, value, pRcInfo);
  }
}

// The first model of the list whose capital or lower-case form occurs in
// the section name; the list order settles names that contain each other.
void MatchModel(RcInfo* pRcInfo) {
  pRcInfo->printerModel[0] = '\0';
  for (const ModelName* model = kModelList; model->upper[0] != '\0'; ++model) {
    if (std::strstr(pRcInfo->printerName, model->upper) != nullptr ||
        std::strstr(pRcInfo->printerName, model->lower) != nullptr) {
      std::strncpy(pRcInfo->printerModel, model->lower, sizeof pRcInfo->printerModel - 1);
      pRcInfo->printerModel[sizeof pRcInfo->printerModel - 1] = '\0';
      return;
    }
  }
}

}  // namespace

char* ReadConfigLine(char* buffer, int size, FILE* stream) {
  // A buffer that cannot hold one character besides the end of the string
  // would return the same empty line forever.
  if (size < 2) return nullptr;
  if (std::fgets(buffer, size, stream) == nullptr) return nullptr;
  char* newline = std::strchr(buffer, '\n');
  if (newline != nullptr) *newline = '\0';
  return buffer;
}

void RemoveBlanks(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != ' ' && *in != '\t') *out++ = *in;
  }
  *out = '\0';
}

int ParseOptionLine(const char* line, char* value, int valueSize) {
  const char* equals = std::strchr(line, '=');
  if (equals == nullptr) return -2;
  const size_t keyLength = static_cast<size_t>(equals - line);
  const RcInfo* info = GetRcInfo();
  for (int i = 0; i < info->paramCount; ++i) {
    const char* key = info->params[i].key;
    if (std::strncmp(key, line, keyLength) != 0 || key[keyLength] != '\0') continue;
    if (valueSize > 0) {
      std::strncpy(value, equals + 1, static_cast<size_t>(valueSize) - 1);
      value[valueSize - 1] = '\0';
    }
    return i;
  }
  return -1;
}

int ReadRcFile(const char* path, RcInfo* pRcInfo) {
  FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) return ReportError(ERR_OPEN_FILE, path);

  int status = 0;
  bool sectionSeen = false;
  char line[kLineBytes];
  // A line longer than the buffer arrives in pieces; each piece is read as a
  // line of its own.
  while (status == 0 && ReadConfigLine(line, sizeof line, file) != nullptr) {
    RemoveBlanks(line);
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[') {
      status = ReadSectionHeader(line + 1, &sectionSeen, pRcInfo);
    } else if (!sectionSeen) {
      status = ERR_PRINTER_NAME;  // options belong to the section
    } else {
      ReadOptionLine(line, pRcInfo);
    }
  }
  std::fclose(file);

  // The model is looked up even when the file was refused.
  MatchModel(pRcInfo);
  if (status != 0) return ReportError(status, nullptr);
  return 0;
}
