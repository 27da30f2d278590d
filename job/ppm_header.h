#pragma once
// The header of one binary PPM page.
#include <cstdio>

// 0: a header was read; 1: the input ended before any header byte;
// -1: the header is invalid or the input ended inside it.
[[nodiscard]] int ReadPpmHeader(FILE* input);
