// Shared body of the state file fuzz targets: arbitrary bytes are read as a state file into a
// machine, which must answer with one of the readers' results, never ask for bytes past the
// input's end, and afterwards still run.
#pragma once

#include "cpu/z80.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "state/state_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kite::fuzz {

struct QuietHost : Z80Host {
  QuietHost() {
    sleep_ms = [](void*, int) {};
  }
};

// One machine for the whole run, as the program has: every input is loaded over the last.
inline Machine& state_machine() {
  static QuietHost host;
  static Machine* m = [] {
    auto* machine = new Machine;
    z80_init(machine->cpu, machine->ctx.clock.nowZ80Clock);
    machine->cpu.host = &host;
    if (!mem_allocate(*machine)) std::abort();
    mem_initialize(*machine, MemInit::All);
    key_apply_definitions(*machine);
    io_port_reset(*machine, false);
    mem_install_ram_map(*machine);
    mem_map_model_window(*machine);
    return machine;
  }();
  return *m;
}

// Runs the processor for a few short slices, as the slice loop does; it must get through
// them. Bounded by slices as well as clocks: a loaded state may leave a debt or a clock rate
// that lets no clock pass in a slice, or a credit of a whole slice at an absurd clock rate
// (2^31 clocks would keep one input busy for seconds): no slice gets more than 5,000 clocks.
inline constexpr int64_t kSliceClockLimit = 5'000;
inline void run_a_little(Machine& m) {
  const uint64_t end = z80_clock_count(m.cpu) + 20'000;
  for (int i = 0; i < 8 && z80_clock_count(m.cpu) < end; ++i) {
    m.cpu.stop = 0;
    const int32_t slice = z80_slice_clocks(m.cpu);
    if (m.cpu.budget <= 0)
      m.cpu.budget += slice > 0 && slice < kSliceClockLimit ? slice : kSliceClockLimit;
    if (m.cpu.budget > kSliceClockLimit) m.cpu.budget = kSliceClockLimit;
    z80_execute_slice(m.cpu, 0);
  }
}

template <class Read> int fuzz_state(const uint8_t* data, size_t size, Read read) {
  Machine& m = state_machine();
  m.ctx.run.ipl_request = 0;
  size_t at = 0;
  const int r = read(m, [&](void* out, size_t n) {
    const size_t got = std::min(n, size - at);
    if (got) std::memcpy(out, data + at, got);
    at += got;
    return got;
  });
  if (r != kStateOk && r != kStateShown && r != kStateShortRead && r != kStateSizeError &&
      r != kStateChunkMemory)
    std::abort();
  if (at > size) std::abort();
  run_a_little(m);
  return 0;
}

} // namespace kite::fuzz
