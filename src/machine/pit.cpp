#include "machine/pit.h"

#include "machine/machine.h"
#include "machine/ports.h"

namespace kite {
namespace {

// A count of 0 divides by 65536.
int64_t divisor(uint16_t reload) { return reload ? reload : 65536; }

Machine& machine_of(void* machine) { return *static_cast<Machine*>(machine); }

// Access modes 0 and 1 alternate low and high byte; returns true when this access is the low.
bool flip_toggle(int32_t& access) {
  access = access == 0 ? 1 : 0;
  return access == 1;
}

} // namespace

void pit_reset(Machine& m) {
  const int64_t now = static_cast<int64_t>(z80_clock_count(m.cpu));
  for (int n = 0; n < 3; ++n) {
    m.ctx.pit_start[n] = now;
    m.ctx.pit_read_time[n] = static_cast<uint64_t>(now);
    m.ctx.pit_access[n] = 0;
    m.ctx.pit_reload[n] = kPitResetReload[n];
  }
}

void pit_restart(Machine& m) {
  const int64_t now = static_cast<int64_t>(z80_clock_count(m.cpu));
  for (int64_t& start : m.ctx.pit_start) start = now;
}

uint16_t pit_value(const Machine& m, int n) {
  const MachineContext& c = m.ctx;
  int64_t khz = z80_get_clock(m.cpu);
  if (khz <= 0) khz = 4000;
  // Below 32 kHz a tick would take less than one clock; count one tick per clock then.
  int64_t clocks_per_tick = khz * 1000 / 31250;
  if (clocks_per_tick < 1) clocks_per_tick = 1;
  int64_t t = (static_cast<int64_t>(z80_clock_count(m.cpu)) - c.pit_start[n]) / clocks_per_tick;
  const uint16_t* r = c.pit_reload;
  switch (n) {
  case 0:
    if (r[0]) t %= r[0];
    break;
  case 1:
    t /= divisor(r[0]);
    if (r[1]) t %= r[1];
    break;
  default:
    t = t / divisor(r[0]) / divisor(r[1]);
    if (r[2]) t %= r[2];
    break;
  }
  return static_cast<uint16_t>(r[n] - t);
}

uint8_t pit_counter_read(void* machine, uint8_t port) {
  Machine& m = machine_of(machine);
  if (!(m.ctx.io_ready & kIoReadyPit)) return 0xFF;
  const int n = (port - 0xE4) & 3;
  if (n > 2) return 0xFF;
  m.ctx.pit_read_time[n] = z80_clock_count(m.cpu);
  const uint16_t v = pit_value(m, n);
  int32_t& access = m.ctx.pit_access[n];
  bool low = access == 2 || (access != 3 && flip_toggle(access));
  return static_cast<uint8_t>(low ? v : v >> 8);
}

void pit_counter_write(void* machine, uint8_t port, uint8_t value) {
  Machine& m = machine_of(machine);
  if (!(m.ctx.io_ready & kIoReadyPit)) return;
  const int n = (port - 0xE4) & 3;
  if (n > 2) return;
  pit_restart(m);
  uint16_t& reload = m.ctx.pit_reload[n];
  int32_t& access = m.ctx.pit_access[n];
  if (access == 2)
    reload = value;
  else if (access == 3)
    reload = static_cast<uint16_t>(value << 8);
  else if (flip_toggle(access))
    reload = static_cast<uint16_t>((reload & 0xFF00) | value);
  else
    reload = static_cast<uint16_t>((reload & 0x00FF) | (value << 8));
}

void pit_control_write(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  if (value < 0xC0) {
    const int n = value >> 6;
    switch ((value >> 4) & 3) {
    case 1: m.ctx.pit_access[n] = 2; break;
    case 2: m.ctx.pit_access[n] = 3; break;
    case 3: m.ctx.pit_access[n] = 0; break;
    default: break; // counter latch: reads always give the live value
    }
  }
  m.ctx.io_ready |= kIoReadyPit;
}

void pit_restart_write(void* machine, uint8_t, uint8_t) { pit_restart(machine_of(machine)); }

} // namespace kite
