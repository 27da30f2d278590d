/*
 * Splits the header byte by byte into four tokens, each ended by a single whitespace byte, and
 * stops right after the fourth, leaving the stream at the first raster byte.
 */
#include "job/ppm_header.h"

#include <cerrno>
#include <cstring>

namespace {

bool IsHeaderSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int ReadPpmHeader(FILE* input) {
  // Tokens are at most 70 bytes; a longer one makes the header invalid.
  constexpr int kMaxToken = 70;
  char token[kMaxToken + 1];
  int tokenLength = 0;
  int tokens = 0;
  bool anyByte = false;
  bool inComment = false;
  for (;;) {
    errno = 0;
    const int c = std::fgetc(input);
    if (c == EOF) {
      // A signal caught without SA_RESTART can interrupt the read; with the error flag cleared,
      // the same header goes on.
      if (std::ferror(input) && errno == EINTR) {
        std::clearerr(input);
        continue;
      }
      return anyByte ? -1 : 1;
    }
    anyByte = true;
    if (inComment) {
      if (c == '\n' || c == '\r') inComment = false;
      continue;
    }
    if (IsHeaderSpace(c)) {
      // A second blank in a row, as in "P6 4760  6814", meets an empty token and is invalid.
      if (tokenLength == 0) return -1;
      token[tokenLength] = '\0';
      if (tokens == 0 && std::strcmp(token, "P6") != 0) return -1;
      tokenLength = 0;
      if (++tokens == 4) return 0;
      continue;
    }
    if (c == '#' && tokenLength == 0) {
      inComment = true;
      continue;
    }
    if (tokenLength == kMaxToken) return -1;
    token[tokenLength++] = static_cast<char>(c);
  }
}
