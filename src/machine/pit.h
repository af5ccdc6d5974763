// The 8253 interval timer at E4h-E7h: three cascaded counters whose values are computed
// from the processor's clock count when read, restarted by writes to F0h-F3h.
#pragma once

#include <cstdint>

namespace kite {

struct Machine;

// Counts written at each port reset: counter 0 divides the 31.25 kHz clock down to one
// period a second, counter 1 counts 43200 such periods, counter 2 runs the full 65536.
constexpr uint16_t kPitResetReload[3] = {31250, 43200, 0};

// Start and read times = now, access mode 0, the reset counts.
void pit_reset(Machine& m);
// Every counter starts again from now.
void pit_restart(Machine& m);
// The live value of counter n (0..2), 16 bits.
uint16_t pit_value(const Machine& m, int n);

// Port handlers, installed by the port reset.
uint8_t pit_counter_read(void* machine, uint8_t port);              // E4h-E6h
void pit_counter_write(void* machine, uint8_t port, uint8_t value); // E4h-E6h
void pit_control_write(void* machine, uint8_t port, uint8_t value); // E7h
void pit_restart_write(void* machine, uint8_t port, uint8_t value); // F0h-F3h

} // namespace kite
