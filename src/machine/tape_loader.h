// The internal IPL's own tape loader, which takes the monitor image's place when there is
// none: a Z80 program (tape_loader.asm, assembled at build time) that reads the first
// machine-code program of a wave tape through the 8255 and halts where the IPL watches, as
// the patched monitor does: 00AEh looking, 01DCh header at 1140h, 01F5h body at 8000h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

extern const uint8_t kTapeLoader[];
extern const size_t kTapeLoaderSize;

// Where the IPL writes the model for the loader: 0 MZ-2000/2200, 1 MZ-80B/80B2.
constexpr uint16_t kTapeLoaderModel = 0x0003;

} // namespace kite
