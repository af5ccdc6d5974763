#include "machine/internal_ipl.h"

#include "display/composer.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/tape_loader.h"

#include <cstring>

namespace kite {
namespace {

// HALT; JR -3: the processor halts at 0000h of the IPL map over and over while the internal
// IPL waits, so that a slice run with stop-at-halt ends at once.
constexpr uint8_t kHaltLoop[3] = {0x76, 0x18, 0xFD};

// Keys the internal IPL reads (row, bit of the key matrix).
struct Key {
  int row, bit;
};
constexpr Key kKeyC = {4, 3};
constexpr Key kKeyF = {4, 6};
constexpr Key kKeyS = {6, 3};
constexpr Key kKeySlash = {4, 0};
constexpr Key kKeyBreak = {3, 7};

bool down(const Machine& m, Key k) { return !(key_read_row(m, k.row) & (1u << k.bit)); }

void go(Machine& m, int32_t state) { m.ctx.run.run_state = state; }

bool floppy_present(const Machine& m) {
  InHandler in = nullptr;
  OutHandler out = nullptr;
  z80_get_port_handlers(m.cpu, 0xD8, &in, &out);
  return in != nullptr;
}

bool sram_present(const Machine& m) {
  InHandler in8 = nullptr, in9 = nullptr;
  OutHandler out8 = nullptr, out9 = nullptr;
  z80_get_port_handlers(m.cpu, 0xF8, &in8, &out8);
  z80_get_port_handlers(m.cpu, 0xF9, &in9, &out9);
  return out8 && in9 && out9;
}

void halt_loop(Machine& m) { std::memcpy(m.ctx.blocks.ipl_buffer, kHaltLoop, sizeof kHaltLoop); }

void forty_columns(Machine& m) { disp_set_columns(m.disp, 0); }

void put_bytes(Machine& m, int offset, const uint8_t* text, int limit) {
  uint8_t* vram = m.ctx.blocks.text_vram;
  for (int i = 0; i < limit && offset + i < 2048; ++i) {
    const uint8_t c = text[i];
    if (c == 0x00 || c == 0x0D) break;
    store_relaxed(vram[offset + i], c);
  }
}

// The error screens: each is shown on a cleared screen in the IPL map, then the boot menu.
struct ErrorScreen {
  int32_t state;
  const char* text; // null: no message
  int offset;
};
constexpr ErrorScreen kErrorScreens[] = {
    {kIplNoSram, "No S-RAM/ROM I/O F8,F9 or No Data", 4},
    {kIplNoMonitor, "No Monitor for Tape Load", 6},
    {kIplNoTape, "Make ready CMT", 10},
    {kIplNoDisk, nullptr, 0},
    {kIplNoBootSector, "Boot sector not found", 7},
    {kIplNotMaster, "This disk is not master", 7},
    {kIplFileMode, "File mode error", 10},
};
constexpr ErrorScreen kLoadingError = {kIplLoadingError, "Loading error", 10};

IplNext show_error(Machine& m, int32_t state) {
  ErrorScreen screen = kLoadingError;
  for (const ErrorScreen& e : kErrorScreens)
    if (e.state == state) screen = e;
  z80_request_reset(m.cpu);
  mem_install_ipl_map(m);
  disp_clear_and_reset(m);
  if (screen.text) ipl_put_message(m, screen.offset, screen.text);
  disp_redraw_text(m.disp);
  if (state == kIplNoTape) {
    tape_eject(m, 1);
    m.loop.retry = 0;
    go(m, kIplTapeWait);
  } else if (state == kIplNoDisk) {
    m.loop.retry = 0;
    go(m, kIplDiskWait);
  } else {
    go(m, kIplMenu);
  }
  return IplNext::Again;
}

// One of the one-second waits: counts 100 ms sleeps, each followed by a run step.
bool waited_a_second(Machine& m) {
  if (++m.loop.retry < 10) {
    emu_sleep_ms(m, 100);
    return false;
  }
  return true;
}

IplNext choose_ipl(Machine& m) {
  MachineContext& c = m.ctx;
  z80_request_reset(m.cpu);
  c.run.reset_request = 0;
  c.run.ipl_request = 0;
  mem_install_ipl_map(m);
  const uint8_t* rom = c.run.mzmode == 0 ? c.blocks.ipl_rom_2000 : c.blocks.ipl_rom_80b;
  if (rom) {
    std::memcpy(c.blocks.ipl_buffer, rom, kIplBufferSize);
    go(m, kIplRom);
    return IplNext::Again;
  }
  disp_clear_and_reset(m);
  forty_columns(m);
  disp_redraw_text(m.disp);
  halt_loop(m);
  m.loop.retry = 0;
  c.run.io_ready = 15;
  go(m, kIplWaitKey);
  return IplNext::Again;
}

IplNext wait_boot_key(Machine& m) {
  m.ctx.run.stopped = 0;
  const bool fdd = floppy_present(m);
  if (fdd && down(m, kKeyC)) {
    go(m, kIplTape);
    return IplNext::Again;
  }
  if (fdd && down(m, kKeyF)) {
    go(m, kIplDriveAsk);
    return IplNext::Again;
  }
  if (down(m, kKeySlash)) {
    go(m, kIplSram);
    return IplNext::Again;
  }
  if (!waited_a_second(m)) return IplNext::Run;
  go(m, fdd ? kIplFloppy1 : kIplTape);
  return IplNext::Again;
}

// The patches that turn the monitor's tape loader into the internal IPL's: its progress
// points halt (the emulation loop takes over there) and the program goes to 8000h.
struct Patch {
  uint16_t address;
  uint8_t bytes[3];
  int count;
};
constexpr Patch kMonitorPatches[] = {
    {0x00A4, {0x00, 0x00, 0x00}, 3},
    {0x00AE, {0x76, 0x18, 0xFD}, 3},
    {0x00B1, {0x76, 0x18, 0xFD}, 3},
    {0x01DC, {0x76}, 1},
    {0x01F5, {0x76}, 1},
    {0x02AA, {0x01}, 1},
    {0x02B9, {0x21, 0x00, 0x80}, 3},
};

// The tape loader: the monitor image when there is one, patched to report its steps with
// HALTs, else our own loader, which halts at the same addresses by itself.
IplNext tape_boot(Machine& m) {
  MachineContext& c = m.ctx;
  if (!tape_is_loaded(m)) {
    go(m, kIplNoTape);
    return IplNext::Again;
  }
  const uint8_t* monitor = c.blocks.monitor_image;
  z80_break_slice(m.cpu);
  // A monitor decides the model while it loads; the user's model comes back afterwards. Our
  // loader works in either model.
  m.loop.saved_mzmode = c.run.mzmode;
  if (monitor) c.run.mzmode = monitor[0x80] == 0xE9 ? 0 : 1;
  emu_machine_reset(m);
  z80_request_reset(m.cpu);
  emu_sleep_ms(m, 100);

  if (monitor) {
    std::memcpy(c.blocks.main_ram, monitor, kMonitorImageSize);
    for (const Patch& p : kMonitorPatches)
      std::memcpy(c.blocks.main_ram + p.address, p.bytes, p.count);
  } else {
    std::memcpy(c.blocks.main_ram, kTapeLoader, kTapeLoaderSize);
    c.blocks.main_ram[kTapeLoaderModel] = c.run.mzmode == 0 ? 0 : 1;
  }
  disp_clear_and_reset(m);
  forty_columns(m);
  m.cpu.halted = 0;
  go(m, kIplMonitor);
  return IplNext::Again;
}

// The end of a tape boot: the deck rewound and the user's model back.
void finish_tape_boot(Machine& m) {
  z80_break_slice(m.cpu);
  tape_rewind(m);
  m.ctx.run.mzmode = m.loop.saved_mzmode;
  emu_machine_reset(m);
  z80_request_reset(m.cpu);
}

void jump_at_0000(Machine& m, uint16_t target) {
  uint8_t* ram = m.ctx.blocks.main_ram;
  ram[0] = 0xC3;
  ram[1] = static_cast<uint8_t>(target);
  ram[2] = static_cast<uint8_t>(target >> 8);
}

IplNext monitor_halted(Machine& m) {
  MachineContext& c = m.ctx;
  Z80& z = m.cpu;
  if (!z.halted) return IplNext::Run;
  uint8_t* ram = c.blocks.main_ram;
  switch (z.PC) {
  case 0x00AF: // the loader starts looking for a header
    disp_clear_and_reset(m);
    forty_columns(m);
    ipl_put_message(m, 4, "IPL is looking for a program");
    disp_redraw_text(m.disp);
    jump_at_0000(m, 0x01CF);
    z80_request_reset(z);
    z.halted = 0;
    return IplNext::Again;
  case 0x01DD: { // a header was read to 1140h
    const uint8_t attribute = ram[0x1140];
    const int32_t size = ram[0x1152] | (ram[0x1153] << 8);
    if (attribute == 0x01 && size < 0x8000) {
      disp_clear_and_reset(m);
      forty_columns(m);
      ipl_put_message(m, 0, "IPL is loading");
      put_bytes(m, 15, ram + 0x1141, 16);
      disp_redraw_text(m.disp);
      jump_at_0000(m, 0x01ED);
      std::memcpy(ram + 0x4F00, ram + 0x1140, 128);
      m.loop.tape_size = size;
      z80_request_reset(z);
      z.halted = 0;
      return IplNext::Again;
    }
    finish_tape_boot(m);
    z.halted = 0;
    disp_clear_and_reset(m);
    forty_columns(m);
    mem_install_ipl_map(m);
    go(m, kIplFileMode);
    return IplNext::Again;
  }
  case 0x01F6: // the body is at 8000h: it runs from 0000h
    z80_break_slice(z);
    tape_rewind(m);
    std::memmove(ram, ram + 0x8000, static_cast<size_t>(m.loop.tape_size));
    c.run.mzmode = m.loop.saved_mzmode;
    emu_machine_reset(m);
    z80_request_reset(z);
    z.halted = 0;
    go(m, kIplRun);
    return IplNext::Again;
  default: // the loader stopped where it never should
    finish_tape_boot(m);
    mem_install_ipl_map(m);
    z.halted = 0;
    disp_clear_and_reset(m);
    forty_columns(m);
    go(m, kIplLoadingError);
    return IplNext::Again;
  }
}

IplNext floppy_boot(Machine& m) {
  const int drive = m.loop.drive;
  if (disk_drive_state(m, drive) == 0) {
    go(m, kIplNoDisk);
    return IplNext::Again;
  }
  z80_break_slice(m.cpu);
  mem_install_ram_map(m);
  const int result = disk_boot(m, drive);
  if (result != 1) {
    go(m, result == -3 ? kIplLoadingError : result == -2 ? kIplNotMaster : kIplNoBootSector);
    return IplNext::Again;
  }
  emu_machine_reset(m);
  z80_request_reset(m.cpu);
  disp_clear_and_reset(m);
  forty_columns(m);
  ipl_put_message(m, 0, "IPL is loading");
  put_bytes(m, 15, reinterpret_cast<const uint8_t*>(m.disk.boot_name), 10);
  disp_redraw_text(m.disp);
  emu_sleep_ms(m, 500);
  m.cpu.halted = 0;
  go(m, kIplRun);
  return IplNext::Again;
}

// The S-RAM/ROM board: an address goes out through F8h (high byte) and F9h (low byte), the
// byte there comes back through F9h.
IplNext sram_boot(Machine& m) {
  Z80& z = m.cpu;
  z80_break_slice(z);
  if (!sram_present(m)) {
    go(m, kIplNoSram);
    return IplNext::Again;
  }
  z80_out(z, 0xF8, 0x80);
  z80_out(z, 0xF9, 0x00);
  if (z80_in(z, 0xF9) != 0) {
    go(m, kIplNoSram);
    return IplNext::Again;
  }
  mem_install_ram_map(m);
  uint8_t* ram = m.ctx.blocks.main_ram;
  for (uint32_t a = 0x8000; a <= 0xFFFF; ++a) {
    z80_out(z, 0xF8, static_cast<uint8_t>(a >> 8));
    z80_out(z, 0xF9, static_cast<uint8_t>(a));
    ram[a - 0x8000] = z80_in(z, 0xF9);
  }
  emu_machine_reset(m);
  z80_request_reset(z);
  z.halted = 0;
  go(m, kIplRun);
  return IplNext::Again;
}

IplNext show_menu(Machine& m) {
  if (!floppy_present(m)) {
    ipl_put_message(m, 84, "Pressing S key starts the CMT");
    ipl_put_message(m, 129, "(/:S-RAM or ROM)");
  } else {
    ipl_put_message(m, 90, "Press F or C");
    ipl_put_message(m, 171, "F:Floppy diskette");
    ipl_put_message(m, 211, "C:Cassette tape");
    ipl_put_message(m, 250, "(/:S-RAM or ROM)");
  }
  disp_redraw_text(m.disp);
  halt_loop(m);
  go(m, kIplMenuKeys);
  // One pass runs before the keys are read: a boot key still held from the failed boot would
  // otherwise send the loop round boot, error and menu without pause (and without emulated
  // time, in which the key could be let go).
  return IplNext::Run;
}

IplNext menu_keys(Machine& m) {
  m.ctx.run.stopped = 0;
  const bool fdd = floppy_present(m);
  int32_t next = -1;
  if (!fdd && down(m, kKeyS)) next = kIplTape;
  if (fdd && down(m, kKeyC)) next = kIplTape;
  if (fdd && next < 0 && down(m, kKeyF)) next = kIplDriveAsk;
  if (next < 0 && down(m, kKeySlash)) next = kIplSram;
  if (next < 0) return IplNext::Run;
  go(m, next);
  return IplNext::Again;
}

IplNext ask_drive(Machine& m) {
  disp_clear_and_reset(m);
  ipl_put_message(m, 10, "Drive No? (1-4)");
  disp_redraw_text(m.disp);
  halt_loop(m);
  go(m, kIplDriveKeys);
  return IplNext::Again;
}

// Keys 1-4 of the keypad (row 2) or else of the main keyboard (row 8); the highest key down
// wins.
IplNext drive_keys(Machine& m) {
  m.ctx.run.stopped = 0;
  unsigned keys = ~key_read_row(m, 2) & 0x1Eu;
  if (!keys) keys = ~key_read_row(m, 8) & 0x1Eu;
  if (!keys) return IplNext::Run;
  for (int bit = 1; bit <= 4; ++bit)
    if (keys & (1u << bit)) m.loop.drive = bit - 1;
  go(m, kIplFloppy);
  return IplNext::Again;
}

} // namespace

void ipl_put_message(Machine& m, int offset, const char* text, int limit) {
  put_bytes(m, offset, reinterpret_cast<const uint8_t*>(text), limit);
}

IplNext ipl_act(Machine& m) {
  MachineContext& c = m.ctx;
  const int32_t state = c.run.run_state;
  switch (state) {
  case kIplRun:
  case kIplRom: return IplNext::Run;
  case kIplChoose: return choose_ipl(m);
  case kIplWaitKey: return wait_boot_key(m);
  case kIplTape: return tape_boot(m);
  case kIplMonitor: return monitor_halted(m);
  case kIplFloppy1:
    m.loop.drive = 0;
    go(m, kIplFloppy);
    return IplNext::Again;
  case kIplFloppy: return floppy_boot(m);
  case kIplSram: return sram_boot(m);
  case kIplTapeWait:
    if (!waited_a_second(m)) return IplNext::Run;
    go(m, kIplTapeInsert);
    return IplNext::Again;
  case kIplTapeInsert:
    if (tape_is_loaded(m)) {
      go(m, kIplTape);
      return IplNext::Again;
    }
    if (down(m, kKeyBreak)) {
      go(m, kIplMenu);
      return IplNext::Again;
    }
    return IplNext::Run;
  case kIplDiskWait:
    if (!waited_a_second(m)) return IplNext::Run;
    ipl_put_message(m, 10, "Make ready FD");
    disp_redraw_text(m.disp);
    go(m, kIplMenu);
    return IplNext::Again;
  case kIplMenu: return show_menu(m);
  case kIplMenuKeys: return menu_keys(m);
  case kIplDriveAsk: return ask_drive(m);
  case kIplDriveKeys: return drive_keys(m);
  default: return show_error(m, state);
  }
}

} // namespace kite
