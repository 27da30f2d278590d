#include "job/errors.h"

#include <array>
#include <cstdio>

namespace {

struct ErrorMessage {
  const char* afterName;    // text after "Error: " and the name; null: no such form
  const char* withoutName;  // null: no such form
};

// Index = error code. Codes 3, 4, 8, 9 and 11 are reserved: no path of the
// filter raises them, but they keep their messages.
constexpr std::array<ErrorMessage, 13> kMessages{{
    {nullptr, nullptr},
    {" :cannot open file !!", "Error: cannot open file !!"},
    {" :invalid option !!", "Error: invalid option !!"},
    {nullptr, "Error: exception handling !!"},
    {nullptr, "Error: section not found !!"},
    {nullptr, "Error: invalid printer name at rc-file !!"},
    {" :invalid format found in paperinf !!", nullptr},
    {": paper info not found in paperinf !!", nullptr},
    {": this model is not supported !!", nullptr},
    {nullptr, "Error: memory allocation failed !!"},
    {nullptr, "Error: error occurred at print phase !!"},
    {" :prohibited item is selected !!", "Error: prohibited item is selected !!"},
    {" :out of setting range !!", "Error: out of setting range !!"},
}};

}  // namespace

int ReportError(int code, const char* name) {
  if (code <= 0 || code >= static_cast<int>(kMessages.size())) return code;
  const ErrorMessage& m = kMessages[static_cast<size_t>(code)];
  // A code that only has the named form shows an absent name as empty.
  if (m.afterName != nullptr && (name != nullptr || m.withoutName == nullptr)) {
    std::fprintf(stderr, "Error: %s%s\n", name != nullptr ? name : "", m.afterName);
  } else if (m.withoutName != nullptr) {
    std::fprintf(stderr, "%s\n", m.withoutName);
  }
  return code;
}
