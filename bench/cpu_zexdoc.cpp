// Speed of the Z80 core on ZEXDOC's workload, unpaced: emulated GHz (clocks per wall-clock
// nanosecond; 1.5 GHz is 1500 MHz) and million instructions per second.
#include "cpu/cpm_machine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::vector<uint8_t> zexdoc() {
  const char* env = std::getenv("KITE_ZEXDOC");
  const std::filesystem::path path =
      env && *env ? env : std::filesystem::path(KITE_SHARED_TESTDATA) / "zexdoc.com";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first three billion clocks of ZEXDOC: its test loops run far longer than that.
void BM_Z80Zexdoc(benchmark::State& state) {
  const auto program = zexdoc();
  if (program.empty()) {
    state.SkipWithError("zexdoc.com not found (set KITE_ZEXDOC)");
    return;
  }
  constexpr uint64_t kClocks = 3'000'000'000;
  uint64_t clocks = 0, instructions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kite::test::CpmMachine m;
    m.load(program);
    state.ResumeTiming();
    while (kite::z80_clock_count(m.cpu) < kClocks && !m.cpu.halted) {
      m.cpu.budget = 400000;
      kite::z80_execute_slice(m.cpu, 1);
    }
    clocks += kite::z80_clock_count(m.cpu);
    instructions += m.cpu.instructions;
  }
  state.counters["GHz"] =
      benchmark::Counter(static_cast<double>(clocks) / 1e9, benchmark::Counter::kIsRate);
  state.counters["MIPS"] =
      benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80Zexdoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
