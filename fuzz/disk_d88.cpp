// Fuzzes D88 images (any input not carrying a DSK signature is taken as D88).
#include "disk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kite::fuzz::fuzz_image(data, size, 1);
}
