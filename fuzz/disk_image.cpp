// Disk images of any content and of either kind the drives take, chosen by the first byte:
// bit 0 clear for the raw 2D layout (the ".2d" files), set for the files whose signature
// decides between DSK and D88 (".d88", ".d20", ".d77", ".dsk"). See disk_fuzz.h.
#include "disk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  return kite::fuzz::fuzz_image(data + 1, size - 1, data[0] & 1);
}
