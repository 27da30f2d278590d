// The libFuzzer entry of one harness; KX_FUZZ_TARGET names it.
#include "fuzz/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return KX_FUZZ_TARGET(data, size);
}
