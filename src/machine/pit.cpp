/*
 * Connects the machine's 8253 to its port handlers, passing the processor's clock count as the
 * current time on every reset, restart, read and write. Counter reads give FFh and counter writes
 * are dropped until a control word at E7h, or the port reset, sets the timer's ready bit.
 */
#include "machine/pit.h"

#include "machine/machine.h"
#include "machine/ports.h"

namespace kite {
namespace {

Machine& machine_of(void* machine) { return *static_cast<Machine*>(machine); }

uint64_t now(const Machine& m) { return z80_clock_count(m.cpu); }

} // namespace

void pit_reset(Machine& m) { pit_reset(m.pit, now(m)); }

void pit_restart(Machine& m) { pit_restart(m.pit, now(m)); }

uint16_t pit_value(const Machine& m, int n) {
  return pit_value(m.pit, n, now(m), z80_get_clock(m.cpu));
}

uint8_t pit_counter_read(void* machine, uint8_t port) {
  Machine& m = machine_of(machine);
  if (!(m.ctx.run.io_ready & kIoReadyPit)) return 0xFF;
  // Ports E4h-E6h give counters 0-2. For example, E7h gives (E7h-E4h) AND 3 = 3, which the next
  // line turns away.
  const int n = (port - 0xE4) & 3;
  if (n > 2) return 0xFF;
  return pit_read(m.pit, n, now(m), z80_get_clock(m.cpu));
}

void pit_counter_write(void* machine, uint8_t port, uint8_t value) {
  Machine& m = machine_of(machine);
  if (!(m.ctx.run.io_ready & kIoReadyPit)) return;
  const int n = (port - 0xE4) & 3;
  if (n > 2) return;
  pit_write(m.pit, n, value, now(m));
}

void pit_control_write(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  pit_control(m.pit, value);
  m.ctx.run.io_ready |= kIoReadyPit;
}

void pit_restart_write(void* machine, uint8_t, uint8_t) { pit_restart(machine_of(machine)); }

} // namespace kite
