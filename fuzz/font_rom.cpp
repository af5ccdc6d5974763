// Font ROM files of any content and size: the first byte says which of "mzfont.rom" and
// "mzfonte.rom" are there (bits 0 and 1) and the second where the input is split between them
// (in 64-byte steps); the font loader reads them as start-up does.
#include "display/font.h"
#include "fuzz_files.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t present = data[0];
  const uint8_t* body = data + 2;
  const size_t body_size = size - 2;
  const size_t split = std::min<size_t>(body_size, static_cast<size_t>(data[1]) * 64);
  kite::fuzz::put_file("mzfont.rom", body, present & 1 ? static_cast<long>(split) : -1);
  kite::fuzz::put_file("mzfonte.rom", body + split,
                       present & 2 ? static_cast<long>(body_size - split) : -1);

  static kite::Machine* m = new kite::Machine;
  m->program_dir = kite::fuzz::program_folder();
  const int loaded = kite::font_load_rom(m->disp);
  // Both files absent: nothing is loaded.
  if (loaded && !(present & 3)) __builtin_trap();
  return 0;
}
