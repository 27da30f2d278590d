/*
 * Turns a numeric code or job message into one line of text by table lookup and delivers it to the
 * caller's sink or to standard error. The reporting functions build the line and pass it to Emit,
 * which picks the destination and, for a sink, has SplitLine cut the bare text out of it. The
 * tables are indexed directly by code or message, so their order matters and is checked at compile
 * time. Nothing is kept between calls.
 */
#include "base/errors.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct ErrorMessage {
  FilterError code;
  const char* afterName;    // text after "Error: " and the name; null: no such form
  const char* withoutName;  // null: no such form
};

// One entry per code, in code order. Codes 3, 4, 8, 9 and 11 are reserved:
// no path of the filter raises them, but they keep their messages.
constexpr std::array kMessages{
    ErrorMessage{ERR_NONE, nullptr, nullptr},
    ErrorMessage{ERR_OPEN_FILE, " :cannot open file !!", "Error: cannot open file !!"},
    ErrorMessage{ERR_INVALID_OPTION, " :invalid option !!", "Error: invalid option !!"},
    ErrorMessage{ERR_EXCEPTION, nullptr, "Error: exception handling !!"},
    ErrorMessage{ERR_SECTION_NOT_FOUND, nullptr, "Error: section not found !!"},
    ErrorMessage{ERR_PRINTER_NAME, nullptr, "Error: invalid printer name at rc-file !!"},
    ErrorMessage{ERR_PAPERINF_FORMAT, " :invalid format found in paperinf !!", nullptr},
    ErrorMessage{ERR_PAPER_NOT_FOUND, ": paper info not found in paperinf !!", nullptr},
    ErrorMessage{ERR_MODEL_NOT_SUPPORTED, ": this model is not supported !!", nullptr},
    ErrorMessage{ERR_NO_MEMORY, nullptr, "Error: memory allocation failed !!"},
    ErrorMessage{ERR_PRINT_PHASE, nullptr, "Error: error occurred at print phase !!"},
    ErrorMessage{ERR_PROHIBITED_ITEM, " :prohibited item is selected !!",
                 "Error: prohibited item is selected !!"},
    ErrorMessage{ERR_OUT_OF_RANGE, " :out of setting range !!", "Error: out of setting range !!"},
};

// A table indexed by its key: every key has its entry, in its place.
template <class Table, class Key>
constexpr bool EveryKeyInItsPlace(const Table& table, Key Table::value_type::*key) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].*key != static_cast<int>(i)) return false;
  }
  return true;
}
// Both checks are needed: a table that stopped after code 11 would still have each entry in its
// place, and only the size check would reject it.
static_assert(kMessages.size() == static_cast<size_t>(ERR_LAST) + 1, "one message entry per error code");
static_assert(EveryKeyInItsPlace(kMessages, &ErrorMessage::code), "message entries out of code order");

struct JobMessageText {
  JobMessage message;
  const char* line;  // with its prefix and newline
};

// One entry per message, in message order.
constexpr std::array kJobMessages{
    JobMessageText{MSG_START_JOB_FAILED, "ERROR: Initializing printer for new job failed.\n"},
    JobMessageText{MSG_START_PAGE_FAILED, "ERROR: Initializing the printer for new page failed.\n"},
    JobMessageText{MSG_COPY_READ_FAILED, "ERROR: Reading raster data from temporary file failed!\n"},
    JobMessageText{MSG_READ_PIXELS_FAILED, "ERROR:   Reading pixels failed\n"},
    JobMessageText{MSG_COPY_WRITE_FAILED,
                   "ERROR: Writing raster data to temporary file failed,just ONE copy will be "
                   "printed!\n"},
    JobMessageText{MSG_COPY_CREATE_FAILED, "ERROR: Unable to create a temporay file\n"},
    JobMessageText{MSG_PRINTER_READY, "INFO: The printer is ready to print.\n"},
    JobMessageText{MSG_NO_PAGES, "ERROR: No pages found!\n"},
    JobMessageText{MSG_INVALID_PARAMETERS, "Invalid Parameter(s).\n"},
    JobMessageText{MSG_NO_ROW_MEMORY, "ERROR: Insufficient memory!\n"},
    JobMessageText{MSG_NO_GRAY_MEMORY, "DEBUG:   MSendBandData_INK() InitGrayMemory\n"},
};

// ReportJobMessage bounds its index by MSG_LAST, not by the table size, so this equality is what
// keeps its lookup inside the table.
static_assert(kJobMessages.size() == static_cast<size_t>(MSG_LAST) + 1, "one line per job message");
static_assert(EveryKeyInItsPlace(kJobMessages, &JobMessageText::message), "job messages out of order");

// The level a line's prefix gives, and the bare text after the prefix (and
// before the " !!" that ends a settings error).
struct LineParts {
  MessageLevel level;
  std::string text;
};

LineParts SplitLine(const std::string& line) {
  static constexpr struct {
    const char* prefix;
    MessageLevel level;
  } kPrefixes[] = {{"Error: ", MessageLevel::kError},  {"ERROR: ", MessageLevel::kError},
                   {"WARNING: ", MessageLevel::kWarning}, {"INFO: ", MessageLevel::kInfo},
                   {"DEBUG: ", MessageLevel::kDebug}};
  // A line without a known prefix, such as "Invalid Parameter(s).", keeps these start values:
  // level error and the whole line as text.
  LineParts parts{MessageLevel::kError, line};
  for (const auto& p : kPrefixes) {
    // Searching backwards from position 0 can match only at the start of the line.
    if (line.rfind(p.prefix, 0) == 0) {
      parts.level = p.level;
      parts.text = line.substr(std::strlen(p.prefix));
      break;
    }
  }
  // Extra blanks after the prefix go too: "ERROR:   Reading pixels failed" still has two here. If
  // nothing but blanks is left, the text becomes empty.
  parts.text.erase(0, parts.text.find_first_not_of(' ') == std::string::npos
                          ? parts.text.size()
                          : parts.text.find_first_not_of(' '));
  // Only an exact trailing " !!" is cut, so "temporary file failed!" keeps its mark. The size test
  // keeps the subtraction from wrapping below zero.
  if (parts.text.size() >= 3 && parts.text.compare(parts.text.size() - 3, 3, " !!") == 0) {
    parts.text.resize(parts.text.size() - 3);
  }
  return parts;
}

// Hands one line (without its newline) to the sink, or writes it to
// standard error.
void Emit(const MessageSink* sink, MessageLevel level, int code, int jobMessage,
          const std::string& line) {
  if (sink == nullptr || sink->emit == nullptr) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  const std::string text = SplitLine(line).text;
  // Both pointers are borrowed: text belongs to a local string that ends with this function, so a
  // sink that keeps a message must copy the characters.
  sink->emit(sink->context, FilterMessage{level, code, jobMessage, line.c_str(), text.c_str()});
}

}  // namespace

int ReportError(const MessageSink* sink, int code, const char* name) {
  // Codes 1 to 12 pass; EXIT_OUTPUT_FAILED (13) is returned without a message. A negative code
  // must be stopped before the cast makes it a huge index.
  if (code <= 0 || code >= static_cast<int>(kMessages.size())) return code;
  const ErrorMessage& m = kMessages[static_cast<size_t>(code)];
  // A code that only has the named form shows an absent name as empty.
  if (m.afterName != nullptr && (name != nullptr || m.withoutName == nullptr)) {
    // The entry brings its own separator: code 7 with "A4" gives "Error: A4: paper info not found
    // in paperinf !!".
    std::string line = "Error: ";
    line += name != nullptr ? name : "";
    line += m.afterName;
    Emit(sink, MessageLevel::kError, code, -1, line);
  } else if (m.withoutName != nullptr) {
    Emit(sink, MessageLevel::kError, code, -1, m.withoutName);
  }
  return code;
}

int ReportOutputFailure(const MessageSink* sink, int errnum) {
  Emit(sink, MessageLevel::kError, EXIT_OUTPUT_FAILED, -1,
       std::string("ERROR: Writing to the printer failed: ") + std::strerror(errnum));
  return EXIT_OUTPUT_FAILED;
}

void ReportJobMessage(const MessageSink* sink, JobMessage message) {
  if (message < 0 || message > MSG_LAST) return;
  std::string line = kJobMessages[static_cast<size_t>(message)].line;
  // Emit adds the newline for standard error, and a sink is promised a line without one.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // The level is read from the table line's prefix, so editing a prefix there changes what a sink
  // receives.
  Emit(sink, SplitLine(line).level, 0, message, line);
}

void ReportLine(const MessageSink* sink, MessageLevel level, int code, const char* line) {
  // The given level stands even if the line's prefix says otherwise; a null line is reported as an
  // empty one.
  Emit(sink, level, code, -1, line != nullptr ? line : "");
}
