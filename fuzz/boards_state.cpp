// The boards' part of a state file on arbitrary bytes: no crash, no hang, no read outside the
// input, a result among the reader's codes, and every chunk handed to a board whole.
#include "host/board_state.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t checksum;

// A board as the reader sees it: its record and its state input, which touches every byte
// it is given (so a short buffer shows up under the address sanitizer).
BoardInfo info;
int32_t take_state(uint32_t, uint32_t size, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; i++) checksum += p[i];
  return 1;
}

kite::Machine& machine() {
  static kite::Machine m;
  static bool ready = false;
  if (!ready) {
    std::strcpy(info.identifier, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    kite::BoardSlot& s = m.boards.slot[3];
    s.library = &info; // occupied: any non-null handle; it is never unloaded here
    s.info = &info;
    s.state_input = take_state;
    ready = true;
  }
  return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  int r = kite::board_state_read(machine(), [&](void* out, size_t n) {
    size_t got = std::min(n, size - at);
    if (got) std::memcpy(out, data + at, got);
    at += got;
    return got;
  });
  if (r != 1 && r != -2 && r != -4) std::abort();
  if (at > size) std::abort();
  return 0;
}
