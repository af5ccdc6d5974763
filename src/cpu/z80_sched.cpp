// The slice scheduler: paced 10 ms slices released by the timer, the clock rate, and the
// requests (reset, NMI, maskable interrupt) serviced between instructions.
#include "cpu/z80.h"
#include "machine/context.h"

#include <algorithm>

namespace kite {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Clocks added to every slice by the sound time interpolation setting.
int64_t additional_clocks(const Z80& z) {
  const MachineContext* c = z.context;
  return c && c->enable_soundtminterpolations ? c->frameclock_alpha : 0;
}

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int z80_set_clock(Z80& z, int khz) {
  if (!z.context) {
    z.slice_clocks.store(clamp32(int64_t{khz} * 10));
    return 1;
  }
  const int32_t old = z.slice_clocks.load();
  const int32_t now = khz == 0 ? 0 : clamp32(int64_t{khz} * 10 + additional_clocks(z));
  z.slice_clocks.store(now);
  if (now != old) {
    // The credit or debt of the old rate is dropped; a slice that is running ends at once.
    z.budget.store(0);
    z.budget_reset.store(1);
    z.deadline.store(0);
  }
  return 1;
}

int z80_get_clock(const Z80& z) {
  const int64_t sc = z.slice_clocks.load(relaxed);
  if (sc == 0) return 0;
  return static_cast<int>((sc - additional_clocks(z)) / 10);
}

int64_t z80_slice_clocks(const Z80& z) { return z.slice_clocks.load(relaxed); }

} // namespace kite
