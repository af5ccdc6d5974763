// pio.h: the Z80 PIO, two 8-bit ports with an interrupt vector and a bit-mode interrupt.
//
// Both models put it at E8h-EBh: port A data (E8h) and control (E9h), port B data (EAh) and
// control (EBh). Port A is an output whose latch the machine decodes (bit 7 and 6 the video
// memory window, bit 5 40/80 columns, bit 4 scan all key rows, bits 3-0 the key row); port B
// reads the keyboard matrix. Port B's bit-control mode interrupts when a key on the selected
// row goes down: the machine sets a watch on that row and asks pio_b_interrupt on each change.
// The port A output latch lives in the machine's I/O latch record, which the display and the
// state file share; the chip keeps port B's control sequence, vector and mask.
// Only what these machines' software uses is modelled: a control word 03h-style (low nibble
// 3) announces the vector, 97h-style (x0x10111) the mask, CFh turns the interrupt off.
// Threads: the emulation thread writes; key events read the vector and mask on the
// user-interface thread, hence the atomics.
#pragma once

#include <atomic>
#include <cstdint>

namespace kite {

struct Pio {
  int32_t b_ctl_state = 0; // 0 a control word next, 1 the vector next, 2 the mask next
  std::atomic<uint8_t> b_vector{0};
  std::atomic<uint8_t> b_mask{0}; // the bits that interrupt (the written mask inverted)
};

// Control sequence ended, interrupt off, nothing pending.
void pio_reset(Pio& pio);

// What a port B control write asks of the machine.
enum class PioControl {
  kNone,         // nothing beyond the chip
  kWatchRow,     // the mask was written: watch the selected key row
  kInterruptOff, // interrupt off: stop watching
};
PioControl pio_b_control(Pio& pio, uint8_t value);

// Port B inputs changed (bits set in changed went down): true and the vector when the mask
// asks for an interrupt.
bool pio_b_interrupt(const Pio& pio, uint8_t changed, uint8_t& vector);

} // namespace kite
