#include "machine/display_host.h"

#include "display/composer.h"
#include "machine/machine.h"
#include "machine/memory.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kite {

namespace {

Machine& machine_of(void* machine) { return *static_cast<Machine*>(machine); }

void sleep_ms(void* machine, int ms) {
  Machine& m = machine_of(machine);
  if (m.cpu.host)
    m.cpu.host->sleep_ms(m.cpu.host->user, ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string find_file(void* machine, const char* name) {
  return program_file(machine_of(machine), name);
}

void warn(void* machine, const char* text, const char* caption) {
  Machine& m = machine_of(machine);
  if (m.frontend) m.frontend->message_box(text, caption, MsgButtons::Ok, MsgIcon::Warning);
}

void overlay_facts(void* machine, OverlayFacts& f) {
  Machine& m = machine_of(machine);
  const MachineContext& c = m.ctx;
  f.paused = c.run.paused != 0;
  f.tape_loaded = tape_is_loaded(m) != 0;
  // The file name fields may be written by the user-interface thread while the machine is
  // held; a bounded copy keeps a half-written name from running past its field.
  char name[kNameLength];
  std::snprintf(name, sizeof name, "%s", c.tape.tape_filename);
  f.tape_name = name;
  for (int drive = 0; drive < kOverlayDrives && drive < kDriveCount; ++drive)
    f.drive_file[drive] = disk_loaded_file_name(m, drive);
  f.board_drive_line = board_qd_info_line(m);
  f.sound_device = !m.sound.no_device.load(std::memory_order_relaxed);
  f.sound_on = c.sound.soundmode != 0;
  const SoundBufferInfo sb = sound_buffer_info(m);
  f.buffer_low = sb.low;
  f.buffer_distance = sb.distance;
  f.buffer_high = sb.high;

  // The registers, read only when no slice is running (see OverlayFacts::regs).
  Z80& z = m.cpu;
  std::unique_lock lock(z.core_lock, std::try_to_lock);
  if (lock.owns_lock())
    f.regs = {z.AF, z.BC, z.DE, z.HL, z.AF_, z.BC_, z.DE_, z.HL_, z.IX, z.IY, z.SP, z.PC, z.R,
              z.exact, z.WZ};

  // The latches are stored by the emulation thread while a paint reads them.
  const IoRegs& io = m.io;
  for (int i = 0; i < 6; ++i) f.fdc[i] = load_relaxed(io.fdc[i]);
  f.ppi[0] = load_relaxed(io.ppi.a);
  f.ppi[1] = load_relaxed(io.ppi.b);
  f.ppi[2] = load_relaxed(io.ppi.c);
  f.ppi[3] = load_relaxed(io.ppi.ctl);
  for (int i = 0; i < 4; ++i) f.pit_pio[i] = load_relaxed(io.pit[i]);
  f.pit_pio[4] = load_relaxed(io.pio_a);
  for (int i = 0; i < 3; ++i) f.pit_pio[5 + i] = load_relaxed(io.pio_rest[i]);
  f.display[0] = load_relaxed(io.f4);
  f.display[1] = load_relaxed(io.f5);
  f.display[2] = load_relaxed(io.f6);
  f.display[3] = load_relaxed(io.f7);
}

} // namespace

void display_attach(Machine& m) {
  DisplayHost& h = m.disp.host;
  h.settings = &m.ctx.display;
  h.model = &m.ctx.run.mzmode;
  h.text_vram = &m.ctx.blocks.text_vram;
  h.gram_plane = m.ctx.blocks.gram_plane;
  h.pio_a = &m.io.pio_a;
  h.ppi_a = &m.io.ppi.a;
  h.machine = &m;
  h.sleep_ms = sleep_ms;
  h.program_file = find_file;
  h.warn = warn;
  h.overlay_facts = overlay_facts;
}

void disp_clear_and_reset(Machine& m) {
  {
    std::lock_guard lock(m.disp.frame_lock); // a paint may be reading video memory
    mem_initialize(m, MemInit::Video);
  }
  disp_reset(m.disp);
}

} // namespace kite
