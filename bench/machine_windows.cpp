// Speed of video-memory writes through the window handlers (with and without wait clocks)
// against plain main memory: one Z80 program fills a block, and the host time per store and
// the emulated clock rate are reported.
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace kite {
namespace {

struct NoSleep : Z80Host {
  NoSleep() {
    sleep_ms = [](void*, int) {};
  }
};

enum class Target { PlainRam, TextVram, Gram };

struct FillMachine {
  Machine m;
  NoSleep host;
  bool ok = false;
  uint64_t stores = 0;

  FillMachine(Target target, bool waits) {
    z80_init(m.cpu, m.ctx.clock.nowZ80Clock);
    m.cpu.host = &host;
    if (!mem_allocate(m)) return;
    mem_initialize(m, MemInit::All);
    io_port_reset(m, false);
    mem_install_ram_map(m);
    m.ctx.map.video_gate = waits ? 0 : 1;

    std::ifstream in(std::string(KITE_ASM_DIR) + "/machine_fill.bin", std::ios::binary);
    std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (code.empty() || code.size() > 0x1000) return;
    std::memcpy(m.ctx.blocks.main_ram + 0x1000, code.data(), code.size());

    // Parameters: start address, pages of 256 bytes, repeats, port E8h, port F7h.
    struct Params {
      uint16_t start;
      uint8_t pages, e8, f7;
    };
    const Params p = target == Target::PlainRam   ? Params{0x4000, 64, 0x30, 0}
                     : target == Target::TextVram ? Params{0xD000, 16, 0xF0, 0}
                                                  : Params{0xC000, 64, 0xB0, 1};
    const uint8_t repeats = 16;
    uint8_t* params = m.ctx.blocks.main_ram + 0xA000;
    params[0] = static_cast<uint8_t>(p.start);
    params[1] = static_cast<uint8_t>(p.start >> 8);
    params[2] = p.pages;
    params[3] = repeats;
    params[4] = p.e8;
    params[5] = p.f7;
    stores = uint64_t{p.pages} * 256 * repeats;
    ok = true;
  }

  // Runs the fill from its start to its HALT, slice by slice; returns the clocks it took.
  uint64_t run_once() {
    const uint64_t start = z80_clock_count(m.cpu);
    m.cpu.PC = 0x1000;
    m.cpu.halted = 0;
    const int64_t slice = z80_slice_clocks(m.cpu);
    for (;;) {
      m.cpu.stop = 0;
      if (m.cpu.budget <= 0) m.cpu.budget += slice;
      if (z80_execute_slice(m.cpu, 1) == 0 && m.cpu.halted) break;
    }
    return z80_clock_count(m.cpu) - start;
  }
};

void fill(benchmark::State& state, Target target, bool waits) {
  auto fm = std::make_unique<FillMachine>(target, waits);
  if (!fm->ok) {
    state.SkipWithError("machine_fill.bin missing or no memory");
    return;
  }
  uint64_t clocks = 0, stores = 0;
  for (auto _ : state) {
    clocks += fm->run_once();
    stores += fm->stores;
  }
  // Emulated clocks per second of host time, and host time per store.
  state.counters["emulated_clocks"] =
      benchmark::Counter(static_cast<double>(clocks), benchmark::Counter::kIsRate);
  state.counters["time_per_store"] = benchmark::Counter(
      static_cast<double>(stores), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(fill, plain_ram, Target::PlainRam, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill, text_vram_no_waits, Target::TextVram, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill, text_vram_waits, Target::TextVram, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill, gram_no_waits, Target::Gram, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill, gram_waits, Target::Gram, true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kite
