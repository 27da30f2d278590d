/*
 * Reports the fault on stderr, then aborts without running destructors.
 */
#include "command/invariant.h"

#include <cstdio>
#include <cstdlib>

void FailInvariant(const char* what) {
  std::fprintf(stderr, "ERROR: internal fault: %s\n", what);
  std::abort();
}
