#include "machine/emulation.h"

#include "display/composer.h"
#include "host/board_host.h"
#include "machine/internal_ipl.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "tape/tape_image.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kite {
namespace {

bool request_pending(const MachineContext& c) { return c.run.reset_request || c.run.ipl_request; }

bool held(const MachineContext& c) { return c.run.paused || c.run.stopped; }

// The run step: the processor runs paced slices until something stops it (a request, a
// halt while the internal IPL waits); the IPL's waiting states still let emulated time pass.
void run_step(Machine& m) {
  MachineContext& c = m.ctx;
  if (held(c) || m.loop.quit || c.run.reset_request) return;
  if (!c.run.ipl_request) {
    const int32_t state = c.run.run_state;
    z80_run_slices(m.cpu, state != kIplRun && state != kIplRom);
  }
  const int32_t state = c.run.run_state;
  if (state != kIplRun && state != kIplRom && state != kIplMonitor)
    z80_advance_clock(m.cpu, static_cast<uint64_t>(z80_slice_clocks(m.cpu)));
}

void take_requests(Machine& m) {
  MachineContext& c = m.ctx;
  if (c.run.reset_request.exchange(0)) {
    emu_reset(m);
    hold_emulation(m, 0);
  }
  if (c.run.ipl_request.exchange(0)) {
    emu_ipl_reset(m);
    hold_emulation(m, 0);
  }
}

// Threaded driver: waits at the slice boundary while another thread holds the machine and,
// with `idle`, while the machine is stopped or paused and nobody asks for anything; parked
// meanwhile. Requests and releases stored without the gate (a reset request, a pause toggled
// through a port) are still seen within 100 ms. False when the loop must end.
bool park(Machine& m, bool idle) {
  HoldGate& g = m.loop.gate;
  std::unique_lock lk(g.lock);
  auto must_wait = [&] { return g.hold || (idle && held(m.ctx) && !request_pending(m.ctx)); };
  bool go_on = true;
  while (must_wait()) {
    if (m.loop.quit || m.loop.leave) {
      go_on = false;
      break;
    }
    if (!g.parked) {
      g.parked = true;
      g.changed.notify_all();
    }
    g.changed.wait_for(lk, std::chrono::milliseconds(100));
  }
  g.parked = false;
  return go_on;
}

// While the machine is held and nobody asks for anything: false when the loop must end.
bool wait_while_held(Machine& m) {
  if (m.loop.gate.threaded) return park(m, true);
  while (held(m.ctx) && !request_pending(m.ctx)) {
    if (m.loop.quit || m.loop.leave) return false;
    emu_sleep_ms(m, 100);
  }
  return true;
}

bool is_memory_image(int kind) {
  return kind == kTapeMzt || kind == kTapeMzf || kind == kTapeMtw || kind == kTapeDat ||
         kind == kTapeHex;
}

} // namespace

void emu_sleep_ms(Machine& m, int ms) {
  if (m.cpu.host)
    m.cpu.host->sleep_ms(m.cpu.host->user, ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void emu_thread_body(Machine& m) {
  z80_request_reset(m.cpu);
  if (m.loop.quit) return;
  emu_loop(m);
}

void emu_loop(Machine& m) {
  while (!m.loop.quit && !m.loop.leave) {
    if (m.loop.gate.threaded && !park(m, false)) return;
    if (ipl_act(m) == IplNext::Again) continue;
    run_step(m);
    take_requests(m);
    if (!wait_while_held(m)) return;
  }
}

void emu_machine_reset(Machine& m) {
  z80_break_slice(m.cpu);
  z80_set_clock(m.cpu, m.ctx.clock.nowZ80Clock);
  z80_set_exact(m.cpu, m.ctx.clock.Z80Exact != 0);
  disp_reset(m.disp);
  disp_set_columns(m.disp, 1);
  io_port_reset(m, true);
  board_reset_all(m);
  mem_install_ram_map(m);
  mem_map_model_window(m);
  key_release_all(m);
  sound_clear(m);
}

void emu_ipl_reset(Machine& m) {
  MachineContext& c = m.ctx;
  c.run.stopped = 1;
  c.run.paused = 0;
  z80_break_slice(m.cpu);
  z80_set_clock(m.cpu, c.clock.nowZ80Clock);
  z80_set_exact(m.cpu, c.clock.Z80Exact != 0);
  disp_clear_and_reset(m);
  disp_set_columns(m.disp, 1);
  io_port_reset(m, true);
  board_reset_all(m);
  mem_install_ram_map(m);
  key_release_all(m);
  if (c.memory.iplmemclr) mem_initialize(m, MemInit::Main);
  c.run.run_state = kIplChoose;
  z80_request_reset(m.cpu);
  sound_clear(m);
  emu_sleep_ms(m, 100);
}

void emu_reset(Machine& m) {
  MachineContext& c = m.ctx;
  c.run.stopped = 1;
  c.run.paused = 0;
  // While an IPL (internal or ROM) runs, a Reset starts it again from the beginning.
  if (c.run.run_state > 0) {
    emu_ipl_reset(m);
    return;
  }
  emu_machine_reset(m);
  z80_request_reset(m.cpu);
  emu_sleep_ms(m, 100);
}

void emu_thread_started(Machine& m) {
  HoldGate& g = m.loop.gate;
  std::lock_guard lk(g.lock);
  g.emulation_thread = std::this_thread::get_id();
  g.ended = false;
}

void emu_thread_ended(Machine& m) {
  HoldGate& g = m.loop.gate;
  std::lock_guard lk(g.lock);
  g.ended = true;
  g.parked = false;
  g.changed.notify_all();
}

bool emu_wait_parked(Machine& m, int ms) {
  HoldGate& g = m.loop.gate;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lk(g.lock);
  while (!g.parked && !g.ended) {
    lk.unlock();
    z80_break_slice(m.cpu);
    lk.lock();
    const auto now = Clock::now();
    if (now >= deadline) return g.parked || g.ended;
    g.changed.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(10)),
                         [&] { return g.parked || g.ended; });
  }
  return true;
}

bool hold_emulation(Machine& m, int value) {
  const int32_t v = value ? 1 : 0;
  HoldGate& g = m.loop.gate;
  bool handshake;
  {
    std::lock_guard lk(g.lock);
    handshake = g.threaded && !g.ended && std::this_thread::get_id() != g.emulation_thread;
  }
  if (!handshake) {
    if (m.ctx.run.stopped == v) return true;
    m.ctx.run.stopped = v;
    sound_clear(m);
    emu_sleep_ms(m, 100);
    sound_clear(m);
    return true;
  }
  if (!v) {
    const int32_t before = m.ctx.run.stopped.exchange(0);
    if (before) sound_clear(m);
    g.holding = false;
    std::lock_guard lk(g.lock);
    g.hold = false;
    g.changed.notify_all();
    return true;
  }
  const int32_t before = m.ctx.run.stopped.exchange(1);
  g.holding = true;
  { std::lock_guard tick(g.tick_lock); } // a device tick that saw the machine running is over
  {
    std::lock_guard lk(g.lock);
    g.hold = true;
    g.changed.notify_all();
  }
  if (emu_wait_parked(m, kHoldTimeoutMs)) {
    if (!before) sound_clear(m);
    return true;
  }
  {
    std::lock_guard lk(g.lock);
    g.hold = false;
    g.changed.notify_all();
  }
  g.holding = false;
  m.ctx.run.stopped = before;
  std::fprintf(stderr, "The emulated machine did not stop within %d ms: it was left running.\n",
               kHoldTimeoutMs);
  return false;
}

int emu_tape_change(Machine& m, const char* path, int read_only) {
  const int kind_by_name = tape_image_kind(path);
  const bool memory = is_memory_image(kind_by_name);
  // A damaged image shows its message and leaves the machine running as it was.
  if (memory && tape_check_memory_image(m, kind_by_name, path) < 0) return -1;
  if (memory) {
    emu_ipl_reset(m);
    emu_sleep_ms(m, 100);
  }
  const int kind = tape_change(m, path, read_only);
  if (memory && kind >= 0) {
    // tape_change left run_state at 0: the Reset starts the image from 0000h in the RAM map
    // and keeps the "IPL is loading" line it wrote.
    emu_reset(m);
    disp_redraw_text(m.disp);
  }
  return kind;
}

} // namespace kite
