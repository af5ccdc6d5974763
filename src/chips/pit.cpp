#include "chips/pit.h"

namespace kite {
namespace {

// A count of 0 divides by 65536.
int64_t divisor(uint16_t reload) { return reload ? reload : 65536; }

// Access modes 0 and 1 alternate low and high byte; returns true when this access is the low.
bool flip_toggle(int32_t& access) {
  access = access == 0 ? 1 : 0;
  return access == 1;
}

} // namespace

void pit_reset(Pit& pit, uint64_t now) {
  for (int n = 0; n < 3; ++n) {
    pit.start[n] = static_cast<int64_t>(now);
    pit.read_time[n] = now;
    pit.access[n] = 0;
    pit.reload[n] = kPitResetReload[n];
  }
}

void pit_restart(Pit& pit, uint64_t now) {
  for (int64_t& start : pit.start) start = static_cast<int64_t>(now);
}

uint16_t pit_value(const Pit& pit, int n, uint64_t now, int64_t khz) {
  if (khz <= 0) khz = 4000;
  // Below 32 kHz a tick would take less than one clock; count one tick per clock then.
  int64_t clocks_per_tick = khz * 1000 / 31250;
  if (clocks_per_tick < 1) clocks_per_tick = 1;
  int64_t t = (static_cast<int64_t>(now) - pit.start[n]) / clocks_per_tick;
  const uint16_t* r = pit.reload;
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

uint8_t pit_read(Pit& pit, int n, uint64_t now, int64_t khz) {
  pit.read_time[n] = now;
  const uint16_t v = pit_value(pit, n, now, khz);
  int32_t& access = pit.access[n];
  const bool low = access == 2 || (access != 3 && flip_toggle(access));
  return static_cast<uint8_t>(low ? v : v >> 8);
}

void pit_write(Pit& pit, int n, uint8_t value, uint64_t now) {
  pit_restart(pit, now);
  uint16_t& reload = pit.reload[n];
  int32_t& access = pit.access[n];
  if (access == 2)
    reload = value;
  else if (access == 3)
    reload = static_cast<uint16_t>(value << 8);
  else if (flip_toggle(access))
    reload = static_cast<uint16_t>((reload & 0xFF00) | value);
  else
    reload = static_cast<uint16_t>((reload & 0x00FF) | (value << 8));
}

void pit_control(Pit& pit, uint8_t value) {
  if (value >= 0xC0) return;
  const int n = value >> 6;
  switch ((value >> 4) & 3) {
  case 1: pit.access[n] = 2; break;
  case 2: pit.access[n] = 3; break;
  case 3: pit.access[n] = 0; break;
  default: break; // counter latch: reads always give the live value
  }
}

} // namespace kite
