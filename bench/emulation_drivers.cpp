// The two drivers at 4 MHz. Stepped: host time for 10 emulated seconds of the internal IPL's
// waiting loop and of a running program. Threaded, on the real timer: the share of one core
// the process uses while the IPL waits and while a program runs (counter "core_percent").
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/startup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace kite {
namespace {

namespace fs = std::filesystem;

// An empty program directory (no ROM images: the internal IPL runs) with one memory image.
struct Home {
  fs::path dir;
  Home() {
    char name[] = "/tmp/kite_bench_XXXXXX";
    if (::mkdtemp(name)) dir = name;
    // DI; JR $: the processor runs at full rate without touching a device.
    const unsigned char loop[] = {0xF3, 0x18, 0xFE};
    if (std::FILE* f = std::fopen((dir / "loop.dat").c_str(), "wb")) {
      std::fwrite(loop, 1, sizeof loop, f);
      std::fclose(f);
    }
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string program() const { return (dir / "loop.dat").string(); }
};

std::unique_ptr<Machine> start(const Home& home, Z80Host* host, bool program) {
  StartupOptions o;
  o.home = home.dir.string();
  o.host = host;
  auto m = init_mz2000(o);
  if (!m) return nullptr;
  z80_set_clock(m->cpu, m->ctx.clock.nowZ80Clock);
  if (program && emu_tape_change(*m, home.program().c_str(), 1) < 0) return nullptr;
  m->ctx.run.stopped = 0;
  return m;
}

void stepped(benchmark::State& state, bool program) {
  Home home;
  for (auto _ : state) {
    state.PauseTiming();
    SteppedDriver driver;
    auto m = start(home, &driver, program);
    if (!m) {
      state.SkipWithError("the machine did not start");
      return;
    }
    driver.attach(*m);
    state.ResumeTiming();
    driver.run_ms(10'000);
    state.PauseTiming();
    benchmark::DoNotOptimize(m->ctx.run.run_state.load());
    free_mz2000(*m, false);
    state.ResumeTiming();
  }
  state.counters["emulated_s_per_s"] = benchmark::Counter(
      10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SteppedIplWait10s(benchmark::State& state) { stepped(state, false); }
void BM_SteppedProgram10s(benchmark::State& state) { stepped(state, true); }
BENCHMARK(BM_SteppedIplWait10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteppedProgram10s)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Three wall-clock seconds of the threaded driver after the machine has settled.
void threaded(benchmark::State& state, bool program) {
  Home home;
  for (auto _ : state) {
    auto m = start(home, nullptr, program);
    if (!m) {
      state.SkipWithError("the machine did not start");
      return;
    }
    ThreadedDriver driver(*m);
    driver.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the IPL reaches its wait
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_seconds();
    const uint64_t clock0 = z80_clock_count(m->cpu);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = process_cpu_seconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const uint64_t clocks = z80_clock_count(m->cpu) - clock0;
    driver.stop();
    free_mz2000(*m, false);
    state.SetIterationTime(wall);
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.counters["emulated_MHz"] = static_cast<double>(clocks) / wall / 1e6;
  }
}

void BM_ThreadedIplWait(benchmark::State& state) { threaded(state, false); }
void BM_ThreadedProgram(benchmark::State& state) { threaded(state, true); }
BENCHMARK(BM_ThreadedIplWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ThreadedProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace kite
