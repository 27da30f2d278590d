#pragma once
// A message sink for tests: keeps every message it receives, with its level,
// code and line, so that a test can say what reached the sink (and, by
// capturing standard error, that nothing else was written).
#include <string>
#include <vector>

#include "base/errors.h"

struct MessageLog {
  struct Entry {
    MessageLevel level;
    int code;
    std::string line;  // as written on standard error, without the newline
  };

  MessageLog() = default;
  // The sink points at this log.
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::vector<Entry> entries;
  const MessageSink sink{&Keep, this};

 private:
  static void Keep(void* context, const FilterMessage& message) {
    static_cast<MessageLog*>(context)->entries.push_back({message.level, message.code, message.line});
  }
};
