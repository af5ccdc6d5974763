/*
 * Builds and tears down a whole machine for the state tests, and turns a machine into byte vectors
 * so two machines can be compared. The constructor starts the machine through init_mz2000 with the
 * rig's front end and stepped driver, lines up the processor clock and the frame, and only then
 * attaches the driver, so run and start_program need a constructed rig. memory_bytes, screen_bytes
 * and restored_context each return a new vector in a fixed order, so equal vectors mean equal
 * state in those parts.
 */
#include "state/state_rig.h"

#include "display/composer.h"
#include "machine/context_image.h"
#include "machine/emulation.h"
#include "machine/memory.h"
#include "machine/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kite::test {

StateRig::StateRig(const std::vector<std::string>& overrides) {
  StartupOptions o;
  o.executable = (home / "Kite2000QR").string();
  o.overrides = overrides;
  o.frontend = &front;
  o.host = &driver;
  machine = init_mz2000(o);
  if (!machine) throw std::runtime_error("init_mz2000 failed");
  // The processor's clock is set from the context clock before the driver is attached, so both
  // start stepping from the same count.
  z80_set_clock(machine->cpu, machine->ctx.clock.nowZ80Clock);
  disp_create_frame(machine->disp);
  driver.attach(*machine);
  machine->ctx.run.stopped = 0;
}

StateRig::~StateRig() {
  if (machine) free_mz2000(*machine, false);
}

// Seconds are rounded to whole milliseconds, so 1.5 runs 1500 ms and 0.0015 runs 2 ms.
void StateRig::run(double seconds) { driver.run_ms(std::llround(seconds * 1000)); }

bool StateRig::start_program(const std::string& name) {
  const std::string path = (asm_dir() / (name + ".mzt")).string();
  // Emulation is held while the tape changes and released after. A negative kind from
  // emu_tape_change means the change failed.
  hold_emulation(*machine, 1);
  const int kind = emu_tape_change(*machine, path.c_str(), 1);
  hold_emulation(*machine, 0);
  return kind >= 0;
}

std::vector<uint8_t> memory_bytes(const Machine& m) {
  const MachineContext& c = m.ctx;
  std::vector<uint8_t> out(kMainRamSize + kTextVramSize + 3 * kGramPlaneSize);
  uint8_t* p = std::copy(c.blocks.main_ram, c.blocks.main_ram + kMainRamSize, out.data());
  p = std::copy(c.blocks.text_vram, c.blocks.text_vram + kTextVramSize, p);
  for (const uint8_t* plane : c.blocks.gram_plane) p = std::copy(plane, plane + kGramPlaneSize, p);
  return out;
}

std::vector<uint8_t> screen_bytes(Machine& m) {
  disp_paint(m.disp);
  std::vector<uint8_t> out(m.disp.frame.get(), m.disp.frame.get() + kFrameSize);
  for (int i = 0; i < 16; ++i) {
    const Rgb c = m.disp.color_table[i];
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  return out;
}

std::vector<uint8_t> restored_context(const Machine& m) {
  using namespace ctx_image;
  std::vector<uint8_t> image(kContextImageSize);
  context_image_write(m, image.data());
  std::vector<uint8_t> out;
  // The ranges are inclusive, hence last + 1; the mode range covers the four bytes starting at
  // kMzmode.
  for (auto [first, last] :
       {std::pair{kMapRangeFirst, kMapRangeLast}, std::pair{kDeviceRangeFirst, kDeviceRangeLast},
        std::pair{kMzmode, kMzmode + 3}, std::pair{kDisplayRangeFirst, kDisplayRangeLast}})
    out.insert(out.end(), image.begin() + first, image.begin() + last + 1);
  return out;
}

} // namespace kite::test
