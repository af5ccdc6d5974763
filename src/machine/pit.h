// The 8253 interval timer wired to the system ports: the counters at E4h-E6h, the control
// word at E7h and the restart at F0h-F3h, all timed by the processor's clock count. The timer
// answers only once the program has written a control word (or the port reset readied it).
#pragma once

#include "chips/pit.h"

#include <cstdint>

namespace kite {

struct Machine;

// The machine's timer, reset or restarted at the processor's clock count now.
void pit_reset(Machine& m);
void pit_restart(Machine& m);
// The live value of counter n (0..2) at the processor's clock count.
uint16_t pit_value(const Machine& m, int n);

// Port handlers, installed by the port reset.
uint8_t pit_counter_read(void* machine, uint8_t port);              // E4h-E6h
void pit_counter_write(void* machine, uint8_t port, uint8_t value); // E4h-E6h
void pit_control_write(void* machine, uint8_t port, uint8_t value); // E7h
void pit_restart_write(void* machine, uint8_t port, uint8_t value); // F0h-F3h

} // namespace kite
