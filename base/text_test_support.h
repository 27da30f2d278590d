#pragma once
// Building long test lines.
#include <cstddef>
#include <string>

// head, then n copies of fill, then tail. Built by appending: GCC 12 at -O3
// warns falsely (-Wrestrict) on `"literal" + std::string(n, c)`.
inline std::string Spread(const char *head, size_t n, char fill,
                          const char *tail = "") {
  std::string s(head);
  s.append(n, fill);
  s.append(tail);
  return s;
}
