// ppi.h: the 8255 programmable peripheral interface, three 8-bit ports and a control word.
//
// Both models run it in mode 0 with port A and port C as outputs and port B as input, at
// E0h-E3h. Port A drives the cassette deck's buttons and the screen polarity (MZ-2000: bits
// act while 0; MZ-80B: while 1); port B reads the vertical blank, the tape head, the deck and
// the BREAK key; port C drives the video gate, the reset and IPL lines, the beeper, the deck's
// lock or wind direction and the tape write bit. The machine decodes those bits (machine/
// ports.cpp); the chip keeps the latches and the control word's bit set/reset of port C.
// A mode word other than the machines' own (82h) restarts the IPL on these machines; the chip
// reports mode words and the machine acts on them.
// Threads: the emulation thread writes the latches; the display and the status line read
// them relaxed, so every store is relaxed.
#pragma once

#include "common/relaxed.h"

#include <cstdint>

namespace kite {

// The latches, laid out as the state file stores them (4 bytes at E0h-E3h's place).
struct Ppi {
  uint8_t a;   // port A output latch
  uint8_t b;   // port B: the value last read
  uint8_t c;   // port C output latch
  uint8_t ctl; // the control register as the port reset leaves it
};
static_assert(sizeof(Ppi) == 4, "the PPI latches are 4 bytes");

// The latches as the machines' port reset leaves them: port A as given, port B FFh, port C 58h
// (deck unlocked, write bit 0, IPL and reset lines inactive), control 02h.
inline void ppi_reset(Ppi& ppi, uint8_t a) {
  store_relaxed(ppi.a, a);
  store_relaxed(ppi.b, uint8_t{0xFF});
  store_relaxed(ppi.c, uint8_t{0x58});
  store_relaxed(ppi.ctl, uint8_t{0x02});
}

// Port A write: stores the latch and returns the bits that changed.
inline uint8_t ppi_write_a(Ppi& ppi, uint8_t value) {
  const uint8_t changed = static_cast<uint8_t>(value ^ ppi.a);
  store_relaxed(ppi.a, value);
  return changed;
}

// Port B read: the input pins as the machine drives them; the chip keeps what it returned.
inline uint8_t ppi_read_b(Ppi& ppi, uint8_t pins) {
  store_relaxed(ppi.b, pins);
  return pins;
}

// Port C write: stores the latch.
inline void ppi_write_c(Ppi& ppi, uint8_t value) { store_relaxed(ppi.c, value); }

// A control word with bit 7 clear sets or resets one bit of port C: returns true and the new
// port C value in c (the caller writes it through its port C path). A mode word returns false.
inline bool ppi_bit_set_reset(const Ppi& ppi, uint8_t value, uint8_t& c) {
  if (value & 0x80) return false;
  const uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
  c = (value & 1) ? static_cast<uint8_t>(ppi.c | bit) : static_cast<uint8_t>(ppi.c & ~bit);
  return true;
}

} // namespace kite
