// One emulated machine: the machine context, the processor and every device record.
// The program creates one; tests create as many as they like.
#pragma once

#include "chips/fdc.h"
#include "chips/pio.h"
#include "chips/pit.h"
#include "common/program_dirs.h"
#include "config/settings_file.h"
#include "cpu/z80.h"
#include "disk/disk.h"
#include "display/display.h"
#include "host/board_host.h"
#include "host/board_storage.h"
#include "input/charcode.h"
#include "input/paste.h"
#include "machine/context.h"
#include "machine/display_host.h"
#include "machine/emulation.h"
#include "machine/fdc.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/rom_images.h"
#include "sound/sound.h"
#include "tape/tape.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace kite {

// Lets the CPU ask the context for the clocks the sound time interpolation adds to every
// 10 ms slice.
inline void cpu_attach_context(Z80& cpu, const MachineContext& ctx) {
  cpu.slice_clocks_hook.added = [](const void* c) -> int64_t {
    const auto& mc = *static_cast<const MachineContext*>(c);
    return mc.sound.enable_soundtminterpolations ? mc.sound.frameclock_alpha : 0;
  };
  cpu.slice_clocks_hook.user = &ctx;
}

struct Machine {
  MachineContext ctx;
  IoRegs io{}; // the port latches, the 8255's among them
  Z80 cpu;
  Pit pit; // the 8253 (wired in machine/pit.cpp)
  Pio pio; // the Z80 PIO's port B interrupt (wired in machine/keyboard.cpp)
  Display disp;
  Sound sound;
  TapeDeck tape;
  Fdc fdc; // the floppy controller (wired in machine/fdc.cpp); its latches are in io
  DiskUnit disk;
  MemoryStorage mem;  // the blocks ctx points to
  Keyboard keys;      // key matrix and host key table
  BoardHost boards;   // the extension board slots
  RomImages roms;     // the IPL ROM and monitor images ctx points to
  EmulationLoop loop; // the emulation loop's flags and the internal IPL's values
  CharTable charcode; // MZ character codes and host characters, both ways
  PasteEngine paste;  // types host text on the key matrix
  PpiFrame ppi_frame; // where port B's vertical blank last was

  std::string program_dir;   // ROMs, fonts, effect sounds and settings are found here
  std::string settings_path; // the settings file, "Kite2000QR.ini" in the program directory
  SettingsFile settings;     // its contents, read once by init_mz2000; written at exit
  std::string startup_file;  // a state file named on the command line, loaded once running
  // An installed program's read-only folders, searched after program_dir (program_file).
  std::vector<std::string> shared_dirs;

  FrontEnd* frontend = nullptr; // never null once the machine runs

  Machine() {
    ctx.blocks.io_regs = &io;
    fdc.latch = io.fdc;
    cpu_attach_context(cpu, ctx);
    display_attach(*this);
    keys.matrix.watch_user = this;
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
};

// A file the program only reads (ROM image, font, effect sound, table): the user's own copy in
// the program directory, else an installed program's (common/program_dirs.h).
inline std::string program_file(const Machine& m, std::string_view name) {
  return find_program_file(m.program_dir, m.shared_dirs, name);
}

// The running machine: the one that board host services and OS callbacks, which carry no
// context, act on. Null while no machine runs.
inline std::atomic<Machine*> running_machine{nullptr};

} // namespace kite
