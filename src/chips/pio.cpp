/*
 * Port B control writes step a small sequence: a low-nibble-3 word makes the next write the
 * vector, a 97h-style word makes it the mask, and CFh clears both; pio_b_interrupt tests key
 * changes against that mask.
 */
#include "chips/pio.h"

namespace kite {

void pio_reset(Pio& pio) {
  pio.b_ctl_state = 0;
  pio.b_vector = 0;
  pio.b_mask = 0;
}

PioControl pio_b_control(Pio& pio, uint8_t value) {
  switch (pio.b_ctl_state) {
  case 1: // interrupt vector
    // A write with bit 0 set still ends the sequence but keeps the old vector.
    if (!(value & 1)) pio.b_vector.store(value, std::memory_order_relaxed);
    pio.b_ctl_state = 0;
    return PioControl::kNone;
  case 2: // interrupt mask: a 0 bit watches its input
    // A written FEh stores 01h, so only bit 0 interrupts.
    pio.b_mask.store(static_cast<uint8_t>(~value), std::memory_order_relaxed);
    pio.b_ctl_state = 0;
    return PioControl::kWatchRow;
  case 0:
    if ((value & 0x0F) == 0x03) {
      pio.b_ctl_state = 1;
    } else if ((value & 0x9F) == 0x97) {
      pio.b_ctl_state = 2;
    } else if (value == 0xCF) {
      pio.b_vector.store(0, std::memory_order_relaxed);
      pio.b_mask.store(0, std::memory_order_relaxed);
      pio.b_ctl_state = 0;
      return PioControl::kInterruptOff;
    }
    return PioControl::kNone;
  default: return PioControl::kNone;
  }
}

bool pio_b_interrupt(const Pio& pio, uint8_t changed, uint8_t& vector) {
  if (!(changed & pio.b_mask.load(std::memory_order_relaxed))) return false;
  vector = pio.b_vector.load(std::memory_order_relaxed);
  return true;
}

} // namespace kite
