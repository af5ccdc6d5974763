#include "machine/emulation.h"

#include "display/composer.h"
#include "host/board_host.h"
#include "machine/internal_ipl.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "tape/tape_image.h"

#include <chrono>
#include <thread>

namespace kite {
namespace {

bool request_pending(const MachineContext& c) { return c.reset_request || c.ipl_request; }

bool held(const MachineContext& c) { return c.paused || c.stopped; }

// The run step: the processor runs paced slices until something stops it (a request, a
// halt while the internal IPL waits); the IPL's waiting states still let emulated time pass.
void run_step(Machine& m) {
  MachineContext& c = m.ctx;
  if (held(c) || m.loop.quit || c.reset_request) return;
  if (!c.ipl_request) {
    const int32_t state = c.run_state;
    z80_run_slices(m.cpu, state != kIplRun && state != kIplRom);
  }
  const int32_t state = c.run_state;
  if (state != kIplRun && state != kIplRom && state != kIplMonitor)
    z80_advance_clock(m.cpu, static_cast<uint64_t>(z80_slice_clocks(m.cpu)));
}

void take_requests(Machine& m) {
  MachineContext& c = m.ctx;
  if (c.reset_request.exchange(0)) {
    emu_reset(m);
    hold_emulation(m, 0);
  }
  if (c.ipl_request.exchange(0)) {
    emu_ipl_reset(m);
    hold_emulation(m, 0);
  }
}

// While the machine is held and nobody asks for anything: false when the loop must end.
bool wait_while_held(Machine& m) {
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
    m.cpu.host->sleep_ms(ms);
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
    if (ipl_act(m) == IplNext::Again) continue;
    run_step(m);
    take_requests(m);
    if (!wait_while_held(m)) return;
  }
}

void emu_machine_reset(Machine& m) {
  z80_break_slice(m.cpu);
  z80_set_clock(m.cpu, m.ctx.nowZ80Clock);
  disp_reset(m);
  disp_set_columns(m, 1);
  io_port_reset(m, true);
  board_reset_all(m);
  mem_install_ram_map(m);
  mem_map_model_window(m);
  key_release_all(m);
  sound_clear(m);
}

void emu_ipl_reset(Machine& m) {
  MachineContext& c = m.ctx;
  c.stopped = 1;
  c.paused = 0;
  z80_break_slice(m.cpu);
  z80_set_clock(m.cpu, c.nowZ80Clock);
  disp_clear_and_reset(m);
  disp_set_columns(m, 1);
  io_port_reset(m, true);
  board_reset_all(m);
  mem_install_ram_map(m);
  key_release_all(m);
  if (c.iplmemclr) mem_initialize(m, MemInit::Main);
  c.run_state = kIplChoose;
  z80_request_reset(m.cpu);
  sound_clear(m);
  emu_sleep_ms(m, 100);
}

void emu_reset(Machine& m) {
  MachineContext& c = m.ctx;
  c.stopped = 1;
  c.paused = 0;
  // While an IPL (internal or ROM) runs, a Reset starts it again from the beginning.
  if (c.run_state > 0) {
    emu_ipl_reset(m);
    return;
  }
  emu_machine_reset(m);
  z80_request_reset(m.cpu);
  emu_sleep_ms(m, 100);
}

void hold_emulation(Machine& m, int value) {
  const int32_t v = value ? 1 : 0;
  if (m.ctx.stopped == v) return;
  m.ctx.stopped = v;
  sound_clear(m);
  emu_sleep_ms(m, 100);
  sound_clear(m);
}

int emu_tape_change(Machine& m, const char* path, int read_only) {
  const bool memory = is_memory_image(tape_image_kind(path));
  if (memory) {
    emu_ipl_reset(m);
    emu_sleep_ms(m, 100);
  }
  const int kind = tape_change(m, path, read_only);
  if (memory && kind >= 0) {
    // tape_change left run_state at 0: the Reset starts the image from 0000h in the RAM map
    // and keeps the "IPL is loading" line it wrote.
    emu_reset(m);
    disp_redraw_text(m);
  }
  return kind;
}

} // namespace kite
