// mze state files of any content: see state_fuzz.h.
#include "state_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kite::fuzz::fuzz_state(data, size, kite::state_read_from);
}
