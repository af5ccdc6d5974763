// The instruction set's entry points: the two processors (the original program's and the
// exact one, chosen by Z80::exact), each fast or observed by the debugger, and what the loop
// calls out of line (the code window, waited reads, the debugger's reports). The loop itself
// is z80_loop_main.h with its groups; z80_loop.h explains its shape.
#include "cpu/z80_loop.h"

namespace kite {

namespace z80loop {

__attribute__((noinline)) CodeWindow code_window(Z80& z, uintptr_t pc, uint64_t clk) {
  CodeWindow w;
  const unsigned n = pc >> 12;
  if (const uintptr_t base = z.read_base[n]) {
    // Pages that map consecutive memory share their base: one window covers them all.
    unsigned lo = n, hi = n + 1;
    while (lo > 0 && z.read_base[lo - 1] == base) --lo;
    while (hi < 16 && z.read_base[hi] == base) ++hi;
    w.base = base;
    w.lo = lo << 12;
    w.hi = hi << 12;
    return w;
  }
  if (const unsigned clocks = z.waited_clocks[n]) {
    z.clock.store(clk, relaxed);
    const bool on = z80_waits_apply(z);
    const uint64_t until = z.wait_until;
    // Close to a turn of the wait window every byte goes through the bus, which looks at
    // the window for each; elsewhere all the bytes of an instruction fall on one side.
    if (until - clk <= wait_margin(clocks)) {
      w.until = clk + 1;
      return w;
    }
    const unsigned span = z.waited_mask[n] + 1u;
    w.lo = pc & ~(span - 1);
    w.hi = w.lo + span;
    w.base = reinterpret_cast<uintptr_t>(z.page[n].data) - w.lo;
    w.wait = on ? clocks : 0;
    w.until = until - wait_margin(clocks);
    return w;
  }
  return w; // a handler page, or nothing
}

__attribute__((noinline)) void report(Z80& z, Z80Debug::Access kind, uint16_t address,
                                      uint8_t value) {
  if (Z80Debug* d = z.debug.load(relaxed); d && d->on_access)
    d->on_access(d->user, kind, address, value);
}

__attribute__((noinline)) int waited_read(Z80& z, uint16_t a, uint64_t clk) {
  const unsigned n = a >> 12;
  const unsigned clocks = z.waited_clocks[n];
  if (!clocks || clk < z.wait_from || clk >= z.wait_until ||
      z.generation.load(relaxed) != z.wait_generation)
    return -1;
  const uint8_t v = z.page[n].data[a & z.waited_mask[n]];
  if (!z.wait_on) return v;
  z.budget.store(z.budget.load(relaxed) - clocks, relaxed);
  return static_cast<int>(v | clocks << 8);
}

} // namespace z80loop

void z80_run(Z80& z, int first_op) {
  if (z.exact)
    z80loop::run_loop<true, false>(z, first_op);
  else
    z80loop::run_loop<false, false>(z, first_op);
}

void z80_run_observed(Z80& z) {
  if (z.exact)
    z80loop::run_loop<true, true>(z, -1);
  else
    z80loop::run_loop<false, true>(z, -1);
}

int z80_execute_opcode(Z80& z, int op) {
  const uint64_t clock_before = z.clock.load(z80loop::relaxed);
  const int64_t budget_before = z.budget.load(z80loop::relaxed);
  ++z.slices;
  z.deadline.store(0, z80loop::relaxed);
  z80_run(z, op);
  // Wait clocks charged by handlers stay on the counter; the instruction's own clocks are
  // the caller's to add.
  const uint64_t waits = static_cast<uint64_t>(budget_before - z.budget.load(z80loop::relaxed));
  const uint64_t total = z.clock.load(z80loop::relaxed) - clock_before;
  z.clock.store(clock_before + waits, z80loop::relaxed);
  return static_cast<int>(total - waits);
}

int z80_step(Z80& z) { return z80_execute_opcode(z, -1); }

} // namespace kite
