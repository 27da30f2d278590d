// The option table: every option the filter knows, with its keywords, their
// inner values and the default, and the accessors that read and set it.
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

struct KeywordEntry {
  const char* keyword;
  int16_t innerValue;
};

// An enumerated option. `defaultKeyword` must be one of `keywords`; the
// static_assert below rejects a table where it is not.
template <size_t N>
constexpr OptionParam EnumOption(const char* key, const std::array<KeywordEntry, N>& keywords,
                                 const char* defaultKeyword) {
  static_assert(N <= kMaxKeywords);
  OptionParam param{};
  param.key = key;
  param.count = static_cast<int16_t>(N);
  param.nIndex = -2;  // stays below -1 when the default is not a keyword
  for (size_t i = 0; i < N; ++i) {
    param.keywords[i] = keywords[i].keyword;
    param.innerValues[i] = keywords[i].innerValue;
    if (std::string_view(keywords[i].keyword) == defaultKeyword) {
      param.nIndex = static_cast<int16_t>(i);
    }
  }
  return param;
}

template <size_t N>
constexpr OptionParam EnumOption(const char* key, const KeywordEntry (&keywords)[N],
                                 const char* defaultKeyword) {
  return EnumOption(key, std::to_array(keywords), defaultKeyword);
}

constexpr OptionParam NumericOption(const char* key, int16_t defaultValue) {
  OptionParam param{};
  param.key = key;
  param.count = 0;
  param.numValue = defaultValue;
  param.nIndex = -1;
  return param;
}

// Options used by their keyword only carry the keyword's position as inner
// value; nothing reads it.
constexpr KeywordEntry kOffOn[] = {{"OFF", 0}, {"ON", 1}};

// The paper keywords, from the paper table: a paper's position there is
// its inner value.
constexpr std::array<KeywordEntry, kPaperTable.size()> PaperKeywords() {
  std::array<KeywordEntry, kPaperTable.size()> keywords{};
  for (size_t i = 0; i < kPaperTable.size(); ++i) {
    keywords[i] = {kPaperTable[i].keyword, static_cast<int16_t>(i)};
  }
  return keywords;
}
constexpr std::array<KeywordEntry, kPaperTable.size()> kPaperKeywords = PaperKeywords();

// In option id order (OptionId).
constexpr std::array<OptionParam, kOptionCount> kDefaultOptions{{
    EnumOption("Media",
               {{"Plain", 0}, {"Inkjet", 1}, {"KestrinGlossyR", 8}, {"KestrinGlossy", 5},
                {"Glossy", 2}, {"Transparencies", 3}},
               "Plain"),
    EnumOption("RResolution",
               {{"150x150dpi", 0}, {"300x300dpi", 1}, {"600x600dpi", 2}, {"1200x1200dpi", 3},
                {"1200x2400dpi", 4}, {"1200x6000dpi", 5}},
               "600x600dpi"),
    EnumOption("BiDirPrint", kOffOn, "ON"),
    EnumOption("ReversePrinting", kOffOn, "OFF"),
    EnumOption("MirrorPrint", {{"False", 0}, {"True", 1}}, "False"),
    EnumOption("PaperType", kPaperKeywords, "Letter"),
    EnumOption("PaperThick", {{"Regular", 0}, {"Thick", 1}}, "Regular"),
    NumericOption("Copies", 1),
    EnumOption("ColorOrMono", {{"Color", 0}, {"Mono", 1}}, "Mono"),
    EnumOption("Collate", kOffOn, "OFF"),
    EnumOption("Document", {{"Photo", 0}, {"Graphics", 1}, {"Custom", 2}}, "Photo"),
    EnumOption("ColorMatch", {{"Natural", 0}, {"Vivid", 1}, {"None", 2}}, "Natural"),
    EnumOption("JpegPrinting", {{"Recommended", 0}, {"QualityPrior", 1}, {"SpeedPrior", 2}},
               "Recommended"),
    EnumOption("HalfTone", {{"Diffusion", 0}, {"Dither", 1}}, "Diffusion"),
    EnumOption("ColorEnhance", kOffOn, "OFF"),
    EnumOption("SlowDrying", kOffOn, "OFF"),
    NumericOption("Brightness", 0),
    NumericOption("Contrast", 0),
    NumericOption("RedKey", 0),
    NumericOption("GreenKey", 0),
    NumericOption("BlueKey", 0),
    EnumOption("Language", {{"us", 0}, {"canada", 1}, {"other", 2}}, "us"),
}};

constexpr bool DefaultsAreValid() {
  for (const OptionParam& param : kDefaultOptions) {
    if (param.count > 0 ? param.nIndex < 0 || param.nIndex >= param.count : param.nIndex != -1) {
      return false;
    }
  }
  return true;
}
static_assert(DefaultsAreValid(), "every option needs a default that is one of its keywords");

// The process-wide table: reading the rc file overwrites nIndex or numValue
// in place. One job runs per process, so it is never reset by the filter.
std::array<OptionParam, kOptionCount> gOptions = kDefaultOptions;
RcInfo gRcInfo{{}, {}, kOptionCount, gOptions.data()};

const OptionParam* ParamOf(int nIndex, const RcInfo* pRcInfo) {
  if (nIndex < 0 || nIndex >= pRcInfo->paramCount) return nullptr;
  return &pRcInfo->params[nIndex];
}

}  // namespace

RcInfo* GetRcInfo() { return &gRcInfo; }

void ResetRcInfo(RcInfo* pRcInfo) {
  pRcInfo->printerModel[0] = '\0';
  pRcInfo->printerName[0] = '\0';
  pRcInfo->paramCount = kOptionCount;
  for (int i = 0; i < kOptionCount; ++i) pRcInfo->params[i] = kDefaultOptions[i];
}

int16_t ParseDecimal16(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulating modulo 2^16 keeps the low 16 bits of any number of digits.
  uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

int SetEnumParam(int nIndex, const char* value, RcInfo* pRcInfo) {
  if (ParamOf(nIndex, pRcInfo) == nullptr) return -1;
  OptionParam& param = pRcInfo->params[nIndex];
  for (int i = 0; i < param.count; ++i) {
    if (std::strcmp(param.keywords[i], value) == 0) {
      param.nIndex = static_cast<int16_t>(i);
      return 0;
    }
  }
  return -1;
}

int SetNumericalParam(int nIndex, const char* value, RcInfo* pRcInfo) {
  if (ParamOf(nIndex, pRcInfo) == nullptr) return -1;
  pRcInfo->params[nIndex].numValue = ParseDecimal16(value);
  return 0;
}

int16_t GetPjpInnerValue(int nIndex, const RcInfo* pRcInfo) {
  const OptionParam* pParam = ParamOf(nIndex, pRcInfo);
  assert(pParam != nullptr);
  assert(pParam->nIndex >= 0);
  // Asking a numeric option for an inner value is a programming error; when
  // assertions are compiled out the answer is 0 rather than a read before
  // the start of the array.
  if (pParam == nullptr || pParam->nIndex < 0 || pParam->nIndex >= pParam->count) return 0;
  return pParam->innerValues[pParam->nIndex];
}

int16_t GetNumericalParam(int nIndex, const RcInfo* pRcInfo) {
  const OptionParam* pParam = ParamOf(nIndex, pRcInfo);
  return pParam != nullptr ? pParam->numValue : 0;
}

const char* LookupOptionKeyword(const char* key, const RcInfo* pRcInfo) {
  for (int i = 0; i < pRcInfo->paramCount; ++i) {
    const OptionParam& param = pRcInfo->params[i];
    if (std::strcmp(param.key, key) != 0) continue;
    // A numeric option has no keyword.
    if (param.nIndex < 0 || param.nIndex >= param.count) return nullptr;
    return param.keywords[param.nIndex];
  }
  return nullptr;
}
