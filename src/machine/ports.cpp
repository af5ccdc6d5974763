#include "machine/ports.h"

#include "display/composer.h"
#include "machine/display_ports.h"
#include "machine/fdc.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/pit.h"
#include "sound/sound.h"
#include "tape/tape.h"

#include <algorithm>

namespace kite {
namespace {

Machine& machine_of(void* machine) { return *static_cast<Machine*>(machine); }

void install(Machine& m, int port, InHandler in, OutHandler out) {
  z80_set_port_handlers(m.cpu, port, in, out, &m);
}

void install_system_ports(Machine& m) {
  const bool mz2000 = m.ctx.run.mzmode == 0;
  install(m, 0xE0, ppi_a_read, mz2000 ? ppi_a_write_2000 : ppi_a_write_80b);
  install(m, 0xE1, ppi_b_read, nullptr);
  install(m, 0xE2, ppi_c_read, ppi_c_write);
  install(m, 0xE3, nullptr, ppi_control_write);
  for (int port = 0xE4; port <= 0xE6; ++port) install(m, port, pit_counter_read, pit_counter_write);
  install(m, 0xE7, nullptr, pit_control_write);
  install(m, 0xE8, pio_a_read, pio_a_write);
  install(m, 0xE9, nullptr, pio_a_control);
  install(m, 0xEA, pio_b_read, nullptr);
  install(m, 0xEB, nullptr, pio_b_control);
  for (int port = 0xF0; port <= 0xF3; ++port) install(m, port, nullptr, pit_restart_write);
  for (int port = 0xF4; port <= 0xF7; ++port)
    install(m, port, nullptr, mz2000 ? display_port_write_2000 : display_port_write_80b);
}

void request_ipl_reset(Machine& m) {
  m.ctx.run.ipl_request = 1;
  z80_break_slice(m.cpu);
}

} // namespace

void io_port_reset(Machine& m, bool reset_fdc) {
  m.ppi_frame.answer = {};
  MachineContext& c = m.ctx;
  IoRegs& io = m.io;
  const bool mz2000 = c.run.mzmode == 0;
  install_system_ports(m);

  // The latches are stored as the port handlers store them: a paint may be reading them.
  ppi_reset(io.ppi, mz2000 ? 0xF7 : 0x12);
  for (uint8_t& b : io.pit) store_relaxed(b, 0x00);
  store_relaxed(io.pio_a, mz2000 ? 0xFF : 0x3F);
  store_relaxed(io.f4, 0x00);
  store_relaxed(io.f5, mz2000 ? 0x07 : 0xFF);
  store_relaxed(io.f6, mz2000 ? 0x00 : 0xFF);
  store_relaxed(io.f7, mz2000 ? 0x00 : 0xFF);
  io.key_and_all = 0;

  c.map.vram_window_text = 1;
  c.map.gram_select = 0;
  c.map.video_gate = 0;
  c.run.io_ready = c.memory.enable_autoinitio_reset
                       ? (kIoReadyPpi | kIoReadyPit | kIoReadyPioA | kIoReadyPioB)
                       : 0;

  pit_reset(m);
  pio_reset(m.pio);

  mem_map_model_window(m);
  disp_setup_model(m.disp);
  disp_reset(m.disp);

  const int tape_state = tape_query(m);
  if (tape_state == kTapePlaying || tape_state == kTapeRecording) tape_stop(m);
  tape_set_lock(m, 0);
  tape_set_wind_direction(m, 0);

  fdc_install_ports(m, m.ctx.disk.enable_fddif != 0);
  if (reset_fdc) fdc_reset(m);
}

void io_port_replay(Machine& m) {
  IoRegs& io = m.io;
  z80_out(m.cpu, 0xE0, io.ppi.a);
  z80_out(m.cpu, 0xE2, io.ppi.c);
  z80_out(m.cpu, 0xE8, io.pio_a);
  // The display handlers act only on a change: invert each latch so the stored value is one.
  uint8_t* latches[4] = {&io.f4, &io.f5, &io.f6, &io.f7};
  const int count = m.ctx.run.mzmode == 0 ? 4 : 1;
  for (int i = 0; i < count; ++i) {
    const uint8_t value = *latches[i];
    *latches[i] = static_cast<uint8_t>(~value);
    z80_out(m.cpu, 0xF4 + i, value);
  }
  disp_setup_model(m.disp);
  disp_redraw_text(m.disp);
}

uint8_t ppi_a_read(void* machine, uint8_t) { return machine_of(machine).io.ppi.a; }

namespace {

// A write to the PPI may move the deck or the video gate: the next read of port B looks
// again.
void forget_port_b(Machine& m) { m.ppi_frame.answer.span = 0; }

// Start: play when port C bit 6 is 1, record when it is 0.
void start_tape(Machine& m) {
  if (m.io.ppi.c & 0x40)
    tape_play(m);
  else
    tape_record(m);
}

// Bit 4 = 0 shows the screen reversed; the display reads the bit from the latch.
void store_port_a(Machine& m, uint8_t value) {
  if (ppi_write_a(m.io.ppi, value) & 0x10) disp_video_polarity_changed(m.disp);
}

} // namespace

// MZ-2000: the deck's buttons act while their bit is 0; the values 80h and D1h press none.
void ppi_a_write_2000(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  forget_port_b(m);
  if (value != 0x80 && value != 0xD1) {
    if (!(value & 0x01)) tape_rewind(m);
    if (!(value & 0x02)) tape_fast_forward(m);
    if (!(value & 0x04)) start_tape(m);
    if (!(value & 0x08)) tape_stop(m);
  }
  store_port_a(m, value);
}

// MZ-80B: the bits act while 1; bit 0 winds in the direction port C last chose.
void ppi_a_write_80b(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  forget_port_b(m);
  if (value & 0x01) {
    if (tape_wind_direction(m))
      tape_rewind(m);
    else
      tape_fast_forward(m);
  }
  if (value & 0x04) start_tape(m);
  if (value & 0x08) tape_stop(m);
  store_port_a(m, value);
}

namespace {

// Whether port B shows the vertical blank at clock count `now`; `until` is the clock count
// at which that can change next (as long as the rules and the clock rate stay). The frame is
// found without a division or a call.
inline bool vertical_blank(Machine& m, uint64_t now, uint64_t& until) {
  until = UINT64_MAX;
  if (m.ctx.map.video_gate) return false;
  if (m.ctx.display.vblankspecial) {
    if (z80_get_clock(m.cpu) <= 0) return false;
    const uint64_t in = now % 1000;
    until = now - in + (in < 500 ? 500 : 1000);
    return in < 500;
  }
  // One 16 ms frame, whose first 20 of 525 lines are the blanking.
  PpiFrame& f = m.ppi_frame;
  const int64_t slice = m.cpu.slice_clocks.load(std::memory_order_relaxed);
  if (slice != f.slice_clocks) {
    f.slice_clocks = slice;
    f.paced = z80_get_clock(m.cpu) > 0;
    const int64_t frame = slice * 16 / 10;
    f.length = frame > 0 ? static_cast<uint64_t>(frame) : 0;
    f.blank = static_cast<uint64_t>(frame * 20 / 525);
    f.start = now - f.length; // no frame yet: the next line finds it
  }
  if (!f.paced || f.length == 0) return false;
  uint64_t position = now - f.start;
  if (position >= f.length) { // a later frame, or the clock went back (a restored state)
    position = now % f.length;
    f.start = now - position;
  }
  const bool blank = position < f.blank;
  until = now - position + (blank ? f.blank : f.length);
  return blank;
}

// Port B when the last answer does not hold: the vertical blank and the deck asked, and
// the answer kept for as long as both hold.
__attribute__((noinline)) uint8_t port_b_anew(Machine& m, uint8_t v, uint64_t now) {
  const int32_t slice = m.cpu.slice_clocks.load(std::memory_order_relaxed);
  uint64_t until;
  if (vertical_blank(m, now, until)) v &= 0xFE;
  uint8_t decided;
  until = std::min(until, tape_port_b_answer(m, v, decided));
  decided |= 0x01;
  PpiFrame::Answer& a = m.ppi_frame.answer;
  a.from = now;
  // The deck may have changed the clock rate, and with it the frame.
  a.span = m.cpu.slice_clocks.load(std::memory_order_relaxed) == slice ? until - now : 0;
  a.slices = m.cpu.slices;
  a.slice_clocks = slice;
  a.tape_base_clock = m.tape.base_clock.load(std::memory_order_relaxed);
  a.tape_state = m.tape.state.load(std::memory_order_relaxed);
  a.keep = static_cast<uint8_t>(~decided);
  a.set = v & decided;
  return v;
}

} // namespace

bool ppi_vertical_blank(Machine& m) {
  uint64_t until;
  return vertical_blank(m, z80_clock_count(m.cpu), until);
}

uint8_t ppi_b_read(void* machine, uint8_t) {
  Machine& m = machine_of(machine);
  uint8_t v = m.io.ppi.b | 0xBF;
  if (!(m.keys.matrix.rows[3].load(std::memory_order_relaxed) & 0x80)) v &= 0x7F; // BREAK is down
  const uint64_t now = z80_clock_count(m.cpu);
  const PpiFrame::Answer& a = m.ppi_frame.answer;
  if (now - a.from < a.span && a.slices == m.cpu.slices &&
      a.slice_clocks == m.cpu.slice_clocks.load(std::memory_order_relaxed) &&
      a.tape_state == m.tape.state.load(std::memory_order_relaxed) &&
      a.tape_base_clock == m.tape.base_clock.load(std::memory_order_relaxed)) [[likely]]
    v = static_cast<uint8_t>((v & a.keep) | a.set);
  else
    v = port_b_anew(m, v, now);
  return ppi_read_b(m.io.ppi, v);
}

uint8_t ppi_c_read(void* machine, uint8_t) { return machine_of(machine).io.ppi.c; }

void ppi_c_write(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  MachineContext& c = m.ctx;
  forget_port_b(m);
  if ((value & 1) != c.map.video_gate) {
    c.map.video_gate = value & 1;
    z80_wait_window_changed(m.cpu); // the gate decides whether memory waits apply
    disp_set_gate(m.disp, value & 1);
  }
  if (value & 0x02) {
    // The Reset line: an IPL ROM hands over to the program it loaded this way.
    c.run.run_state = 0;
    c.run.reset_request = 1;
    z80_break_slice(m.cpu);
    return;
  }
  sound_beeper_level(m, (value >> 2) & 1);
  if (!(value & 0x08) && value != 0) {
    request_ipl_reset(m);
    value |= 0x08;
  }
  if (!(value & 0x10) && value != 0) tape_eject(m, 1);
  if (c.run.mzmode == 0)
    tape_set_lock(m, (value >> 5) & 1);
  else
    tape_set_wind_direction(m, (m.io.ppi.a & 0x02) ? 0 : 1);
  tape_write_bit(m, (value >> 7) & 1);
  ppi_write_c(m.io.ppi, value);
}

void ppi_control_write(void* machine, uint8_t, uint8_t value) {
  Machine& m = machine_of(machine);
  uint8_t c;
  if (ppi_bit_set_reset(m.io.ppi, value, c)) {
    ppi_c_write(machine, 0xE2, c);
  } else if (value != 0x82) {
    request_ipl_reset(m);
  }
  m.ctx.run.io_ready |= kIoReadyPpi;
}

} // namespace kite
