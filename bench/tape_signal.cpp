// Cassette signal costs: one port E1 read while a tape plays (host time per read, and how
// often the 1024-byte cache is refilled), and a long wave played through a Z80 polling loop
// at z80MaxClock (emulated seconds of tape per wall-clock second).
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "tape/tape.h"
#include "tape/tape_image.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kite {
namespace {

struct NoSleep : Z80Host {
  NoSleep() {
    sleep_ms = [](void*, int) {};
  }
};

// A mono 8-bit 22050 Hz wave of `seconds` of pulses shaped like the MZ's: runs of 4 to 12
// samples at 60 and 200, written once into the temporary folder.
std::string long_wave(int seconds) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("kite-bench-tape-" + std::to_string(seconds) + ".wav");
  if (std::filesystem::exists(path)) return path.string();
  std::vector<uint8_t> samples;
  samples.reserve(static_cast<size_t>(seconds) * 22050);
  for (unsigned i = 0; samples.size() < static_cast<size_t>(seconds) * 22050; ++i) {
    const size_t run = 4 + (i * 7) % 9;
    samples.insert(samples.end(), run, (i & 1) ? 200 : 60);
  }
  std::vector<uint8_t> v;
  auto put32 = [&](uint32_t x) {
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
  };
  auto put_text = [&](const char* s) { v.insert(v.end(), s, s + 4); };
  put_text("RIFF");
  put32(static_cast<uint32_t>(36 + samples.size()));
  put_text("WAVE");
  put_text("fmt ");
  put32(16);
  put32(0x00010001); // PCM, mono
  put32(22050);
  put32(22050);
  put32(0x00080001); // block align 1, 8 bits
  put_text("data");
  put32(static_cast<uint32_t>(samples.size()));
  v.insert(v.end(), samples.begin(), samples.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  return path.string();
}

struct TapeBenchMachine {
  Machine m;
  NoSleep host;
  bool ok = false;

  explicit TapeBenchMachine(int seconds) {
    z80_init(m.cpu, m.ctx.clock.nowZ80Clock);
    m.cpu.host = &host;
    if (!mem_allocate(m)) return;
    mem_initialize(m, MemInit::All);
    key_apply_definitions(m);
    io_port_reset(m, false);
    mem_install_ram_map(m);
    mem_map_model_window(m);
    tape_init(m);
    ok = tape_change(m, long_wave(seconds).c_str(), 1) == kTapeWav;
  }
  ~TapeBenchMachine() { tape_unload(m); }
};

// A loader polls about every 36 clocks; each read works out the position from the clock.
void BM_TapePortReadPlaying(benchmark::State& state) {
  TapeBenchMachine t(60);
  if (!t.ok) {
    state.SkipWithError("no tape");
    return;
  }
  Machine& m = t.m;
  tape_play(m);
  uint64_t reads = 0, refills = 0;
  int64_t cache = m.tape.cache_start;
  uint8_t value = 0xFF;
  for (auto _ : state) {
    z80_advance_clock(m.cpu, 36);
    tape_port_b_bits(m, value);
    benchmark::DoNotOptimize(value);
    ++reads;
    if (m.tape.cache_start != cache) {
      cache = m.tape.cache_start;
      ++refills;
    }
    if (m.tape.state.load(std::memory_order_relaxed) != kTapePlaying) {
      tape_rewind_to_head(m);
      tape_play(m);
    }
  }
  state.counters["reads_per_refill"] =
      static_cast<double>(reads) / static_cast<double>(refills ? refills : 1);
}
BENCHMARK(BM_TapePortReadPlaying);

// The whole path: Z80 instructions, the PPI's port B handler and the deck, at the processor
// speed that playing without the speaker selects.
void BM_TapePlayAtMaxClock(benchmark::State& state) {
  std::ifstream in(std::string(KITE_ASM_DIR) + "/tape_poll.bin", std::ios::binary);
  std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double tape_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TapeBenchMachine t(60);
    if (!t.ok || code.empty()) {
      state.SkipWithError("no tape or no tape_poll.bin");
      return;
    }
    Machine& m = t.m;
    std::memcpy(m.ctx.blocks.main_ram + 0x1400, code.data(), code.size());
    m.cpu.PC = 0x1400;
    state.ResumeTiming();

    // Until the deck stops at the end of the tape.
    const uint64_t start = z80_clock_count(m.cpu);
    bool started = false;
    for (;;) {
      const int state_now = tape_query(m);
      if (state_now == kTapePlaying) started = true;
      if (started && state_now != kTapePlaying) break;
      m.cpu.stop = 0;
      if (m.cpu.budget <= 0) m.cpu.budget += z80_slice_clocks(m.cpu);
      z80_execute_slice(m.cpu, 0);
    }
    tape_seconds +=
        static_cast<double>(z80_clock_count(m.cpu) - start) / (1000.0 * m.ctx.clock.nowZ80Clock);
  }
  state.counters["tape_s_per_s"] = benchmark::Counter(tape_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TapePlayAtMaxClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace kite
