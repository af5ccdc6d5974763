// The CPU bus (page map and port table), the lookup tables, and the processor's start and
// end of life.
#include "cpu/z80.h"
#include "cpu/z80_tables.h"

namespace kite {

namespace {

// A page is accessed in place in a direction without a handler; a handler wins over data.
// A base is never 0 for real data: no block lives in the first 64 KB of the address space.
void refresh_fast_paths(Z80& z, int n) {
  const Z80Page& p = z.page[n];
  const uintptr_t base = p.data ? reinterpret_cast<uintptr_t>(p.data) - uintptr_t(n) * 4096 : 0;
  z.read_base[n] = p.read ? 0 : base;
  z.write_base[n] = p.write ? 0 : base;
  z.waited_mask[n] = 0;
  z.waited_clocks[n] = 0;
  z80_generation_changed(z);
}

} // namespace

int z80_set_page(Z80& z, int page, uint8_t* data, ReadHandler read, WriteHandler write, void* ctx) {
  const int n = page & 15;
  z.page[n] = Z80Page{data, read, write, ctx};
  refresh_fast_paths(z, n);
  return 1;
}

int z80_set_waited_page(Z80& z, int page, uint8_t* data, unsigned mask, int clocks,
                        WriteHandler write, void* ctx) {
  const int n = page & 15;
  z80_set_page(z, n, data, nullptr, write, ctx);
  if (data && clocks > 0) {
    z.read_base[n] = 0; // reads take the bus's slow path, which charges the waits
    z.waited_mask[n] = static_cast<uint16_t>(mask & 0xFFF);
    z.waited_clocks[n] = static_cast<uint8_t>(clocks > 255 ? 255 : clocks);
  }
  return 1;
}

void z80_set_wait_window(Z80& z, WaitWindow window, void* ctx) {
  z.wait_window = window;
  z.wait_window_ctx = ctx;
  z80_wait_window_changed(z);
}

void z80_wait_window_changed(Z80& z) { z80_generation_changed(z); }

bool z80_waits_apply(Z80& z) {
  const uint64_t now = z80_clock_count(z);
  const uint32_t generation = z.generation.load(std::memory_order_relaxed);
  if (now < z.wait_from || now >= z.wait_until || generation != z.wait_generation) {
    z.wait_generation = generation;
    if (z.wait_window) {
      z.wait_on = z.wait_window(z.wait_window_ctx, now, &z.wait_from, &z.wait_until);
    } else {
      z.wait_on = false;
      z.wait_from = 0;
      z.wait_until = UINT64_MAX;
    }
  }
  return z.wait_on;
}

int z80_get_page(const Z80& z, int page, uint8_t** data, ReadHandler* read, WriteHandler* write,
                 void** ctx) {
  const Z80Page& p = z.page[page & 15];
  if (data) *data = p.data;
  if (read) *read = p.read;
  if (write) *write = p.write;
  if (ctx) *ctx = p.ctx;
  return 1;
}

int z80_set_port_handlers(Z80& z, int port, InHandler in, OutHandler out, void* ctx) {
  z.port[port & 0xFF] = Z80Port{in, out, ctx};
  return 1;
}

int z80_get_port_handlers(const Z80& z, int port, InHandler* in, OutHandler* out, void** ctx) {
  const Z80Port& p = z.port[port & 0xFF];
  if (in) *in = p.in;
  if (out) *out = p.out;
  if (ctx) *ctx = p.ctx;
  return 1;
}

bool z80_peek(const Z80& z, uint16_t address, uint8_t* value) {
  const int n = address >> 12;
  const Z80Page& p = z.page[n];
  if (z.waited_clocks[n])
    *value = p.data[address & z.waited_mask[n]];
  else if (p.read)
    return false;
  else
    *value = p.data ? p.data[address & 0xFFF] : 0xFF;
  return true;
}

uint8_t z80_read_handler(Z80& z, uint16_t address) {
  const int n = address >> 12;
  const Z80Page& p = z.page[n];
  if (const int clocks = z.waited_clocks[n]) {
    if (z80_waits_apply(z)) z80_add_wait_clocks(z, clocks);
    return p.data[address & z.waited_mask[n]];
  }
  if (p.read) return p.read(p.ctx, address);
  if (p.data) return p.data[address & 0xFFF];
  return 0xFF;
}

void z80_write_handler(Z80& z, uint16_t address, uint8_t value) {
  const Z80Page& p = z.page[address >> 12];
  if (p.write)
    p.write(p.ctx, address, value);
  else if (p.data)
    p.data[address & 0xFFF] = value;
}

const uint8_t* z80_parity_table() { return z80tab::kParity.data(); }
const uint32_t* z80_daa_table() { return z80tab::kDaa.data(); }

int z80_init(Z80& z, int khz) {
  for (int n = 0; n < 16; ++n) z80_set_page(z, n, nullptr, nullptr, nullptr, nullptr);
  for (int n = 0; n < 256; ++n) z80_set_port_handlers(z, n, nullptr, nullptr, nullptr);

  z.AF = z.BC = z.DE = z.HL = 0;
  z.AF_ = z.BC_ = z.DE_ = z.HL_ = 0;
  z.IX = z.IY = z.SP = z.PC = 0;
  z.R = z.I = 0;
  z.IFF1 = z.IFF2 = z.IM = 0;
  z.WZ = 0;
  z.Q = z.after_ei = z.after_ld_air = 0;

  z.halted = 0;
  z.request.store(0);
  z.stop.store(0);
  z.clock.store(0);
  z.budget.store(0);
  z.instructions = 0;
  z.deadline.store(0);
  z80_wait_window_changed(z);

  z.slice_clocks.store(0);
  z80_set_clock(z, khz);
  z.budget.store(0);
  z.budget_reset.store(0);
  z.vector.store(0);

  z.waiting.store(0);
  while (z.slice_semaphore.try_acquire()) {
  }
  return 1;
}

void z80_set_exact(Z80& z, bool exact) {
  if (z.exact == exact) return;
  z.exact = exact;
  z.WZ = 0;
  z.Q = z.after_ei = z.after_ld_air = 0;
}

// The mutex and the semaphore live in the record and need no closing; what is left is to
// make sure no stale release lets a later slice loop run without the timer.
int z80_shutdown(Z80& z) {
  z.waiting.store(0);
  while (z.slice_semaphore.try_acquire()) {
  }
  return 1;
}

} // namespace kite
