// pit.h: the 8253 programmable interval timer, three 16-bit down-counters.
//
// Both models clock counter 0 from a 31.25 kHz source and cascade the counters: counter 0's
// output clocks counter 1, counter 1's clocks counter 2 (one period a second, then seconds of
// a day with the reset counts). The machine puts the counters at E4h-E6h, the control word at
// E7h, and restarts all three from writes to F0h-F3h.
// This timer is computed, not ticked: a counter's value is worked out from the processor's
// clock count when the program reads it, so the record keeps start times, not counts. Only the
// access modes (low byte, high byte, low then high) matter here; the counter latch command is
// accepted and reads always give the live value, as the machines' software expects.
// Threads: the emulation thread alone reads and writes the record.
#pragma once

#include <cstdint>

namespace kite {

struct Pit {
  int64_t start[3] = {};      // clock count at which each counter last started
  uint64_t read_time[3] = {}; // clock count of the last read of each counter
  int32_t access[3] = {};  // 0/1 low-high toggle (1: next access is the high byte), 2 low, 3 high
  uint16_t reload[3] = {}; // the count written; 0 counts 65536
};

// Counts written at each port reset: counter 0 divides the 31.25 kHz clock down to one
// period a second, counter 1 counts 43200 such periods, counter 2 runs the full 65536.
constexpr uint16_t kPitResetReload[3] = {31250, 43200, 0};

// Start and read times = now, access mode 0, the reset counts.
void pit_reset(Pit& pit, uint64_t now);
// Every counter starts again from now.
void pit_restart(Pit& pit, uint64_t now);
// The live value of counter n (0..2) at clock count now with the processor at khz (<= 0 is
// taken as 4 MHz).
uint16_t pit_value(const Pit& pit, int n, uint64_t now, int64_t khz);
// A counter read (n 0..2): one byte of the live value, as the access mode of the counter says.
uint8_t pit_read(Pit& pit, int n, uint64_t now, int64_t khz);
// A counter write (n 0..2): one byte of the count; every counter restarts from now.
void pit_write(Pit& pit, int n, uint8_t value, uint64_t now);
// A control word: selects the access mode of a counter (C0h and above select none).
void pit_control(Pit& pit, uint8_t value);

} // namespace kite
