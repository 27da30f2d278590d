// The rc reader's working option table, built from the option table
// (option_table.h) with its defaults, and the accessors that read and set
// the option values of a job's rc information.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "src_header/kxfiletool/kxfiletool.h"
#include "src_header/kxfiletool/option_table.h"

namespace {

// The rc reader's working entry of one option of the option table.
constexpr OptionParam WorkingEntry(const OptionFacts& facts) {
  OptionParam param{};
  param.key = facts.key;
  if (facts.choices.empty()) {
    param.count = 0;
    param.numValue = facts.defaultValue;
    param.nIndex = -1;
    return param;
  }
  param.count = static_cast<int16_t>(facts.choices.size());
  param.nIndex = -2;  // stays below -1 when the default is not a keyword
  for (size_t i = 0; i < facts.choices.size(); ++i) {
    param.keywords[i] = facts.choices[i].keyword;
    param.innerValues[i] = facts.choices[i].innerValue;
    if (std::string_view(facts.choices[i].keyword) == facts.defaultKeyword) {
      param.nIndex = static_cast<int16_t>(i);
    }
  }
  return param;
}

constexpr bool ChoicesFit() {
  for (const OptionFacts& facts : kOptionTable) {
    if (facts.choices.size() > kMaxKeywords) return false;
  }
  return true;
}
static_assert(ChoicesFit(), "an option has more keywords than the rc reader holds");

// In option id order (OptionId), with the defaults.
constexpr std::array<OptionParam, kOptionCount> kDefaultOptions = [] {
  std::array<OptionParam, kOptionCount> params{};
  for (size_t i = 0; i < params.size(); ++i) params[i] = WorkingEntry(kOptionTable[i]);
  return params;
}();

constexpr bool DefaultsAreValid() {
  for (const OptionParam& param : kDefaultOptions) {
    if (param.count > 0 ? param.nIndex < 0 || param.nIndex >= param.count : param.nIndex != -1) {
      return false;
    }
  }
  return true;
}
static_assert(DefaultsAreValid(), "every option needs a default that is one of its keywords");

const OptionParam* ParamOf(int nIndex, const RcInfo* pRcInfo) {
  if (nIndex < 0 || nIndex >= pRcInfo->paramCount || nIndex >= kOptionCount) return nullptr;
  return &pRcInfo->params[nIndex];
}

}  // namespace

void InitRcInfo(RcInfo* pRcInfo, const MessageSink* messages) {
  pRcInfo->messages = messages;
  ResetRcInfo(pRcInfo);
}

void ResetRcInfo(RcInfo* pRcInfo) {
  pRcInfo->printerModel[0] = '\0';
  pRcInfo->printerName[0] = '\0';
  pRcInfo->paramCount = kOptionCount;
  std::copy(kDefaultOptions.begin(), kDefaultOptions.end(), pRcInfo->params);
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
