// Cost of reaching a board through the host's bridges: a port IN/OUT and a page read/write
// through a board's plain handlers, against the same through a machine handler with context.
#include "host/board_ports.h"
#include "machine/machine.h"

#include <benchmark/benchmark.h>

namespace kite {
namespace {

uint8_t latch;
uint8_t board_in(uint8_t port) { return static_cast<uint8_t>(latch ^ port); }
void board_out(uint8_t, uint8_t value) { latch = value; }
uint8_t board_read(uint16_t address) { return static_cast<uint8_t>(latch ^ address); }
void board_write(uint16_t, uint8_t value) { latch = value; }

uint8_t native_in(void* ctx, uint8_t port) {
  return static_cast<uint8_t>(*static_cast<uint8_t*>(ctx) ^ port);
}
void native_out(void* ctx, uint8_t, uint8_t value) { *static_cast<uint8_t*>(ctx) = value; }
uint8_t native_read(void* ctx, uint16_t address) {
  return static_cast<uint8_t>(*static_cast<uint8_t*>(ctx) ^ address);
}
void native_write(void* ctx, uint16_t, uint8_t value) { *static_cast<uint8_t*>(ctx) = value; }

// state.range(0): 0 a machine handler, 1 a board handler. One IN and one OUT per round.
void BM_BoardPort(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  if (state.range(0))
    board_install_ports(*m, 0x80, 1, board_in, board_out);
  else
    z80_set_port_handlers(m->cpu, 0x80, native_in, native_out, &latch);
  uint8_t v = 0;
  for (auto _ : state) {
    v = static_cast<uint8_t>(v + z80_in(m->cpu, 0x80));
    z80_out(m->cpu, 0x80, v);
  }
  benchmark::DoNotOptimize(v);
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_BoardPort)->Arg(0)->Arg(1);

// The same for a page: one read and one write per round.
void BM_BoardPage(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  if (state.range(0)) {
    BoardPageEntry entry{3, nullptr, board_read, board_write};
    board_set_page(*m, entry);
  } else {
    z80_set_page(m->cpu, 3, nullptr, native_read, native_write, &latch);
  }
  uint8_t v = 0;
  uint16_t address = 0x3000;
  for (auto _ : state) {
    v = static_cast<uint8_t>(v + z80_read_byte(m->cpu, address));
    z80_write_byte(m->cpu, address, v);
    address = static_cast<uint16_t>(0x3000 | ((address + 1) & 0xFFF));
  }
  benchmark::DoNotOptimize(v);
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_BoardPage)->Arg(0)->Arg(1);

} // namespace
} // namespace kite
