// Code running in the IPL ROM against the same code in main memory: a checksum loop over 2 KB
// of its own page, at 4 MHz with the wait clocks of the ROM page in force. Counter
// "time_per_byte": host time per byte the processor reads (opcodes, immediates and data).
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace kite {
namespace {

struct NoSleep : Z80Host {
  NoSleep() {
    sleep_ms = [](void*, int) {};
  }
};

// LD HL,start; LD BC,0800h; LD E,0; loop: LD A,(HL); ADD A,E; LD E,A; INC HL; DEC BC; LD A,B;
// OR C; JR NZ,loop; HALT. A turn reads 10 bytes: 9 of code and 1 of data.
constexpr uint8_t kChecksum[] = {0x21, 0x00, 0x00, 0x01, 0x00, 0x08, 0x1E, 0x00, 0x7E,
                                 0x83, 0x5F, 0x23, 0x0B, 0x78, 0xB1, 0x20, 0xF7, 0x76};
constexpr uint64_t kBytesPerRun = 8 + 2048 * 10;

struct CodeMachine {
  Machine m;
  NoSleep host;
  uint16_t start = 0;
  bool ok = false;

  explicit CodeMachine(bool in_rom) {
    z80_init(m.cpu, m.ctx.clock.nowZ80Clock);
    m.cpu.host = &host;
    if (!mem_allocate(m)) return;
    mem_initialize(m, MemInit::All);
    io_port_reset(m, false);
    mem_install_ipl_map(m); // the ROM at 0000h, main memory from 8000h
    start = in_rom ? 0x0000 : 0x8000;
    uint8_t* at = in_rom ? m.ctx.blocks.ipl_buffer : m.ctx.blocks.main_ram;
    std::memcpy(at, kChecksum, sizeof kChecksum);
    at[1] = static_cast<uint8_t>(start);
    at[2] = static_cast<uint8_t>(start >> 8);
    ok = true;
  }

  void run_once() {
    m.cpu.PC = start;
    m.cpu.halted = 0;
    const int64_t slice = z80_slice_clocks(m.cpu);
    for (;;) {
      m.cpu.stop = 0;
      if (m.cpu.budget <= 0) m.cpu.budget += slice;
      if (z80_execute_slice(m.cpu, 1) == 0 && m.cpu.halted) break;
    }
  }
};

void checksum(benchmark::State& state, bool in_rom) {
  auto cm = std::make_unique<CodeMachine>(in_rom);
  if (!cm->ok) {
    state.SkipWithError("no memory");
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    cm->run_once();
    bytes += kBytesPerRun;
  }
  state.counters["time_per_byte"] = benchmark::Counter(
      static_cast<double>(bytes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_CodeInIplRom(benchmark::State& s) { checksum(s, true); }
void BM_CodeInRam(benchmark::State& s) { checksum(s, false); }
BENCHMARK(BM_CodeInIplRom);
BENCHMARK(BM_CodeInRam);

} // namespace
} // namespace kite
