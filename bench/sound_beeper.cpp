// The sound output's two hot paths: one beeper edge, and one refill of the ring. A refill
// touches at most the timeline's S bytes, whatever emulated time it has to cover.
#include "machine/machine.h"
#include "sound/audio_record.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kite;

struct Rig {
  Machine m;
  RecordingAudioOut out;
  explicit Rig(int bits) {
    m.ctx.sound.sound_bit = static_cast<int8_t>(bits);
    m.sound.out = &out;
    z80_set_clock(m.cpu, 4000);
    sound_start(m);
  }
  ~Rig() { sound_end(m); }
};

void BM_SoundEdge(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  int level = 0;
  uint64_t clock = 0;
  for (auto _ : state) {
    clock += 37; // an edge every 37 clocks, kept inside one refill period
    if (clock >= 760000) clock = 0;
    rig.m.cpu.clock = clock;
    sound_beeper_level(rig.m, level ^= 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundEdge)->Arg(8)->Arg(16);

// One refill: T ticks (the first T-1 only count) after a square wave of 2 kHz, with the
// emulation one refill period (ahead = 1) or five of them (ahead = 5, a stalled host) on.
void BM_SoundRefill(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  const int ahead = static_cast<int>(state.range(1));
  const SoundConfig c = rig.m.sound.cfg;
  const uint64_t period = 800000;
  int level = 0;
  int64_t bytes = 0, most = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint64_t base = rig.m.cpu.clock;
    for (uint64_t e = 500; e < period; e += 1000) {
      rig.m.cpu.clock = base + e;
      sound_beeper_level(rig.m, level ^= 1);
    }
    rig.m.cpu.clock = base + period * static_cast<uint64_t>(ahead);
    rig.out.advance(c.C);
    state.ResumeTiming();
    for (int t = 0; t < c.T; ++t) sound_tick(rig.m);
    bytes += rig.out.last_write_bytes;
    most = std::max<int64_t>(most, rig.out.last_write_bytes);
  }
  state.SetBytesProcessed(bytes);
  state.counters["bytes_per_refill"] = static_cast<double>(bytes) / state.iterations();
  state.counters["most_bytes"] = static_cast<double>(most);
  state.counters["S"] = c.S;
}
BENCHMARK(BM_SoundRefill)->Args({8, 1})->Args({16, 1})->Args({16, 5});

} // namespace
