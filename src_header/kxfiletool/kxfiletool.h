#pragma once
// The rc file reader: one section named after the printer model, with
// key=value lines of the 22 options of the option table.
#include <cstdint>
#include <cstdio>

constexpr int kOptionCount = 22;
constexpr int kMaxKeywords = 26;

// Option ids, in table order.
enum OptionId : int {
  OPT_MEDIA = 0,
  OPT_RESOLUTION,
  OPT_BIDIR_PRINT,
  OPT_REVERSE_PRINTING,
  OPT_MIRROR_PRINT,
  OPT_PAPER_TYPE,
  OPT_PAPER_THICK,
  OPT_COPIES,
  OPT_COLOR_OR_MONO,
  OPT_COLLATE,
  OPT_DOCUMENT,
  OPT_COLOR_MATCH,
  OPT_JPEG_PRINTING,
  OPT_HALFTONE,
  OPT_COLOR_ENHANCE,
  OPT_SLOW_DRYING,
  OPT_BRIGHTNESS,
  OPT_CONTRAST,
  OPT_RED_KEY,
  OPT_GREEN_KEY,
  OPT_BLUE_KEY,
  OPT_LANGUAGE,
};

struct OptionParam {
  const char* key;
  int16_t count;                          // keywords; 0 for a numeric option
  const char* keywords[kMaxKeywords];
  int16_t innerValues[kMaxKeywords];
  int16_t numValue;                       // value of a numeric option
  int16_t nIndex;                         // current keyword; -1 when numeric
};

struct MessageSink;

// The rc information of one job: the section name, the model it names and
// the values of the 22 options. Each job owns its record, so jobs that run
// at the same time never share option values. A value-initialised record
// holds no option table: it is put to the defaults by InitRcInfo (or
// ResetRcInfo) before any other use.
struct RcInfo {
  char printerModel[32];  // lower-case model name; empty when unknown
  char printerName[32];   // the section name as read
  int paramCount;         // 22
  OptionParam params[kOptionCount];  // the option table, in option id order
  // Where the readers of this record report their failures; null: standard
  // error, as kxfilter writes them.
  const MessageSink* messages;
};

// Puts `pRcInfo` to the defaults of the option table, with both names
// empty, reporting to `messages`.
void InitRcInfo(RcInfo* pRcInfo, const MessageSink* messages);
// Puts the option table of `pRcInfo` back to its defaults and clears both
// names; the message sink stays.
void ResetRcInfo(RcInfo* pRcInfo);
// Sets the section of `pRcInfo` as the rc file's header "[sectionName]"
// does: the name runs up to its first "]", and an empty name or one of 32
// characters or more is refused (reported, ERR_PRINTER_NAME) with the
// record unchanged. An accepted name is kept as printerName, with the first
// model of the list that it holds (capital or lower-case) as printerModel,
// or none. Blanks are kept: the rc reader has removed them before.
[[nodiscard]] int SetRcModel(RcInfo* pRcInfo, const char* sectionName);

// The built-in model list: capital and lower-case forms, ending with an
// entry whose names are empty.
struct ModelName {
  const char* upper;
  const char* lower;
};
extern const ModelName kModelList[];
int ModelCount();

// Opens a settings or input file for reading (`mode` as for fopen). Null,
// with errno set, when the file cannot be opened or is a directory: a
// directory opens on Linux but every read of it fails, which would read as
// an empty file.
FILE* OpenFileForReading(const char* path, const char* mode);

// Reads the rc file at `path` (returns 0, 1 for a file that cannot be opened
// or read, or 5), reporting failures with the path.
[[nodiscard]] int ReadRcFile(const char* path, RcInfo* pRcInfo);
// The same on an open stream; `name` stands for the file in messages.
[[nodiscard]] int ReadRcStream(FILE* file, const char* name, RcInfo* pRcInfo);
// Reads one line of a settings file, whatever its length: its first
// size - 1 characters go to `buffer`, the rest up to and including the
// newline is read and dropped, so the next call starts at the next line.
// `cut`, when given, tells whether characters were dropped. Null at the end
// of the file or on a read error (see ferror).
char* ReadConfigLine(char* buffer, int size, FILE* stream, bool* cut = nullptr);
void RemoveBlanks(char* text);
int ParseOptionLine(const char* line, char* value, int valueSize);
int SetEnumParam(int nIndex, const char* value, RcInfo* pRcInfo);
int SetNumericalParam(int nIndex, const char* value, RcInfo* pRcInfo);
int16_t GetPjpInnerValue(int nIndex, const RcInfo* pRcInfo);
const char* LookupOptionKeyword(const char* key, const RcInfo* pRcInfo);
// Numeric value of a numeric option, by id.
int16_t GetNumericalParam(int nIndex, const RcInfo* pRcInfo);
// The decimal conversion of numeric settings: an optional sign, then digits
// up to the first non-digit (none gives 0); the value keeps its low 16 bits.
int16_t ParseDecimal16(const char* text);
