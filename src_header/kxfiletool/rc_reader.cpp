// The rc file reader: one section named after the printer model, then
// key=value lines that overwrite the defaults of the option table.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/option_table.h"

namespace {

constexpr int kLineBytes = 1024;
constexpr size_t kNameBytes = sizeof(RcInfo{}.printerName);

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

// The section name of a header, `text` just after the "[": it runs up to
// the first "]" or the end of the text, and text after the "]" is ignored.
// Returns 0, with the name and its model kept, or ERR_PRINTER_NAME with the
// record unchanged.
int StoreSectionName(const char* text, RcInfo* pRcInfo) {
  const char* end = std::strchr(text, ']');
  const size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
  // "[" alone and "[]" both name nothing.
  if (length == 0 || length >= kNameBytes) return ERR_PRINTER_NAME;
  std::memcpy(pRcInfo->printerName, text, length);
  pRcInfo->printerName[length] = '\0';
  MatchModel(pRcInfo);
  return 0;
}

// A header line, blanks already removed, `text` just after the "[". Returns
// 0 or ERR_PRINTER_NAME.
int ReadSectionHeader(const char* text, bool* sectionSeen, RcInfo* pRcInfo) {
  if (*sectionSeen) return ERR_PRINTER_NAME;  // one section per file
  const int status = StoreSectionName(text, pRcInfo);
  if (status == 0) *sectionSeen = true;
  return status;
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

// Reads one physical line, however long, and keeps its first size - 1
// characters (blanks and tabs left out when `dropBlanks`), so that no part
// of a long line is ever read as a line of its own. Characters are read one
// by one because a line may hold a zero byte, which would hide the newline
// from a string search after fgets.
char* ReadWholeLine(char* buffer, int size, FILE* stream, bool dropBlanks, bool* cut) {
  if (cut != nullptr) *cut = false;
  // A buffer that cannot hold one character besides the end of the string
  // holds nothing of any line.
  if (size < 2) return nullptr;
  int kept = 0;
  bool any = false;
  // One lock for the whole line instead of one per character.
  flockfile(stream);
  for (int c; (c = getc_unlocked(stream)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (dropBlanks && (c == ' ' || c == '\t')) continue;
    if (kept < size - 1) {
      buffer[kept++] = static_cast<char>(c);
    } else if (cut != nullptr) {
      *cut = true;
    }
  }
  funlockfile(stream);
  if (!any) return nullptr;  // end of file, or a read error before any byte
  buffer[kept] = '\0';
  return buffer;
}

}  // namespace

char* ReadConfigLine(char* buffer, int size, FILE* stream, bool* cut) {
  return ReadWholeLine(buffer, size, stream, false, cut);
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
  for (int i = 0; i < kOptionCount; ++i) {
    const char* key = kOptionTable[i].key;
    if (std::strncmp(key, line, keyLength) != 0 || key[keyLength] != '\0') continue;
    if (valueSize > 0) {
      std::strncpy(value, equals + 1, static_cast<size_t>(valueSize) - 1);
      value[valueSize - 1] = '\0';
    }
    return i;
  }
  return -1;
}

FILE* OpenFileForReading(const char* path, const char* mode) {
  if (path == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  FILE* file = std::fopen(path, mode);
  if (file == nullptr) return nullptr;
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

int ReadRcFile(const char* path, RcInfo* pRcInfo) {
  FILE* file = OpenFileForReading(path, "r");
  if (file == nullptr) return ReportError(pRcInfo->messages, ERR_OPEN_FILE, path);
  const int status = ReadRcStream(file, path, pRcInfo);
  std::fclose(file);
  return status;
}

int ReadRcStream(FILE* file, const char* name, RcInfo* pRcInfo) {
  int status = 0;
  bool sectionSeen = false;
  char line[kLineBytes];
  // Blanks are left out as the line is read, so the buffer limit counts
  // only the characters that matter. A line is read whole whatever its
  // length: a comment stays a comment to its end. Of a longer line the
  // first 1023 characters decide what it is; a section header is settled
  // by them (a name ends within 32 characters), while an option line whose
  // value runs past them is not read at all rather than read cut short.
  bool cut = false;
  while (status == 0 && ReadWholeLine(line, sizeof line, file, true, &cut) != nullptr) {
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[') {
      status = ReadSectionHeader(line + 1, &sectionSeen, pRcInfo);
    } else if (!sectionSeen) {
      status = ERR_PRINTER_NAME;  // options belong to the section
    } else if (!cut) {
      ReadOptionLine(line, pRcInfo);
    }
  }
  // A file that fails while it is read is as unreadable as one that cannot
  // be opened.
  if (status == 0 && std::ferror(file)) status = ERR_OPEN_FILE;

  // A file refused after its section header keeps the name and model that
  // the header gave.
  if (status == ERR_OPEN_FILE) return ReportError(pRcInfo->messages, status, name);
  return ReportError(pRcInfo->messages, status, nullptr);
}

int SetRcModel(RcInfo* pRcInfo, const char* sectionName) {
  const int status = StoreSectionName(sectionName != nullptr ? sectionName : "", pRcInfo);
  return ReportError(pRcInfo->messages, status, nullptr);
}
