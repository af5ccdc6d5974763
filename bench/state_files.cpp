// Speed of machine states: building the mze image of a whole machine, writing it to a file
// (through a temporary file and a rename), and loading it back into the machine.
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "state/state_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace kite {
namespace {

// A host whose sleep returns at once, so the CPU never waits on the wall clock.
struct NoSleep : Z80Host {
  NoSleep() {
    sleep_ms = [](void*, int) {};
  }
};

// Allocates and maps a full machine (memory, key definitions, ports, RAM map and model window), so
// that saving and loading cover every part.
struct StateMachine {
  Machine m;
  NoSleep host;
  StateMachine() {
    z80_init(m.cpu, m.ctx.clock.nowZ80Clock);
    m.cpu.host = &host;
    mem_allocate(m);
    mem_initialize(m, MemInit::All);
    key_apply_definitions(m);
    io_port_reset(m, false);
    mem_install_ram_map(m);
    mem_map_model_window(m);
  }
};

void BM_StateImage(benchmark::State& state) {
  StateMachine s;
  for (auto _ : state) benchmark::DoNotOptimize(state_image(s.m));
  // Throughput counts mze::kBoardsOffset bytes per image, whatever the built image's size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mze::kBoardsOffset);
}
BENCHMARK(BM_StateImage);

void BM_StateWriteFile(benchmark::State& state) {
  StateMachine s;
  char dir[] = "/tmp/kite-bench-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // mkdtemp has replaced the X's in dir in place, so the path names the new folder.
  const std::string path = std::string(dir) + "/bench.mze";
  for (auto _ : state) {
    // A failed save flags the error, but the loop keeps timing the later rounds.
    if (state_write(s.m, path) != 0) state.SkipWithError("save failed");
  }
  std::remove(path.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_StateWriteFile)->Unit(benchmark::kMillisecond);

void BM_StateLoad(benchmark::State& state) {
  StateMachine s;
  const std::string image = state_image(s.m);
  for (auto _ : state) {
    // The read position is reset each round, so every load starts at the image's first byte.
    size_t at = 0;
    const int r = state_read_from(s.m, [&](void* data, size_t size) {
      // Gives back only what is left. With 100 bytes remaining and a request for 256, it copies
      // 100, and after that it returns 0.
      const size_t n = std::min(size, image.size() - at);
      std::memcpy(data, image.data() + at, n);
      at += n;
      return n;
    });
    if (r != kStateOk) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mze::kBoardsOffset);
}
BENCHMARK(BM_StateLoad);

} // namespace
} // namespace kite
