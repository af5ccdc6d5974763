// Fuzzes the character code table reader, then looks every cell it stored back up as a host
// character.
#include "input/charcode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kite::CharTable table;
  kite::charcode_parse(table, data, size);
  for (int code = 0; code < 256; ++code) {
    const uint8_t first = table.cell[code][0], second = table.cell[code][1];
    const bool fixed = second == 0 && (first == '\n' || first == '\t' || first == ' ' ||
                                       first == '\r' || first == 0);
    const int back = kite::charcode_to_mz(table, first, second);
    // The first code holding a character is at most this one (the fixed ones aside).
    if (!fixed && back > code) __builtin_trap();
  }
  return 0;
}
