// Fuzzes the font sheet decoder with sheets of any size and both cell heights.
#include "display/font.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t table[4096];
  kite::font_decode_bmp(data, size, 8, table);
  kite::font_decode_bmp(data, size, 16, table);
  return 0;
}
