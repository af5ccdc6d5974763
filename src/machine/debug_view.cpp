/*
 * Backs a debugger view of the machine: single-byte reads and writes in several memory spaces, a
 * list of stack words, and the device registers as text rows. locate turns a space and address
 * into a MemPlace, through mem_locate for the processor's map and by a bounds check for the raw
 * blocks. view_peek and view_poke build on locate, and view_poke also tells the display which text
 * cell or graphics byte changed. stack_words reads through view_peek, and device_registers formats
 * the port latches, timer, PIO, memory map and floppy state in a fixed order.
 */
#include "machine/debug_view.h"

#include "display/composer.h"
#include "machine/machine.h"
#include "machine/pit.h"

#include <cstdio>

namespace kite {

namespace {

// The byte behind `address` of a space; `place` says which block it is in (for the screen).
MemPlace locate(const Machine& m, MemorySpace space, uint32_t address) {
  MemPlace at;
  const MachineContext& c = m.ctx;
  // Until main RAM is allocated, every space answers with an empty place, so peeks and pokes fail.
  if (!c.blocks.main_ram) return at;
  // An address at or past the block size leaves the place empty. For example, address 800h in the
  // 2048-byte IPL space is refused.
  auto block = [&](MemBlock b, uint8_t* data, uint32_t size, int plane = 0) {
    if (address >= size) return;
    at.block = b;
    at.plane = plane;
    at.offset = address;
    at.byte = data + address;
  };
  switch (space) {
  case MemorySpace::Cpu:
    // An address above FFFFh in the processor's space is refused rather than cut down to 16 bits.
    if (address <= 0xFFFF) at = mem_locate(m, static_cast<uint16_t>(address));
    break;
  case MemorySpace::MainRam: block(MemBlock::MainRam, c.blocks.main_ram, kMainRamSize); break;
  case MemorySpace::TextVram: block(MemBlock::TextVram, c.blocks.text_vram, kTextVramSize); break;
  case MemorySpace::Gram1: block(MemBlock::Gram, c.blocks.gram_plane[0], kGramPlaneSize, 0); break;
  case MemorySpace::Gram2: block(MemBlock::Gram, c.blocks.gram_plane[1], kGramPlaneSize, 1); break;
  case MemorySpace::Gram3: block(MemBlock::Gram, c.blocks.gram_plane[2], kGramPlaneSize, 2); break;
  case MemorySpace::IplRom: block(MemBlock::IplBuffer, c.blocks.ipl_buffer, kIplBufferSize); break;
  }
  return at;
}

std::string hex(unsigned value, int digits) {
  char text[12];
  // Pads to `digits` upper-case hex digits, so hex(5, 2) gives "05"; a wider value keeps all its
  // digits.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// A short text by printf rules (the names of numbered registers).
template <typename... Args> std::string text_of(const char* format, Args... args) {
  char text[64];
  // Text longer than 63 characters is cut by snprintf.
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

} // namespace

const std::vector<MemorySpaceInfo>& memory_spaces() {
  // Built once on the first call; the view lists the spaces in this order.
  static const std::vector<MemorySpaceInfo> spaces = {
      {MemorySpace::Cpu, "CPU map", 0x10000},
      {MemorySpace::MainRam, "Main RAM", kMainRamSize},
      {MemorySpace::TextVram, "Text VRAM", kTextVramSize},
      {MemorySpace::Gram1, "Graphics plane 1", kGramPlaneSize},
      {MemorySpace::Gram2, "Graphics plane 2", kGramPlaneSize},
      {MemorySpace::Gram3, "Graphics plane 3", kGramPlaneSize},
      {MemorySpace::IplRom, "IPL ROM", kIplBufferSize},
  };
  return spaces;
}

bool view_peek(const Machine& m, MemorySpace space, uint32_t address, uint8_t& value) {
  const MemPlace at = locate(m, space, address);
  if (at.byte) {
    // The load is relaxed because other threads may write the same byte while the view reads it.
    value = load_relaxed(*at.byte);
    return true;
  }
  // An unmapped page of the processor's map reads FFh.
  if (space == MemorySpace::Cpu && at.block == MemBlock::None && address <= 0xFFFF &&
      m.ctx.blocks.main_ram) {
    value = 0xFF;
    return true;
  }
  return false;
}

bool view_poke(Machine& m, MemorySpace space, uint32_t address, uint8_t value) {
  const MemPlace at = locate(m, space, address);
  if (!at.byte) return false;
  store_relaxed(*at.byte, value); // the display thread may be painting from video memory
  // Only the first 800h bytes of text VRAM are addressed, so writes above that are stored without
  // telling the display.
  if (at.block == MemBlock::TextVram && at.offset < 0x800) {
    disp_text_written(m.disp, static_cast<int>(at.offset));
  } else if (at.block == MemBlock::Gram) {
    // On the MZ-2000, all three planes up to offset 16000 are reported. In the other mode, only
    // planes 1 and 2 up to offset 8000 are reported; other writes are stored without a repaint
    // notice.
    if (m.ctx.run.mzmode == 0 && at.offset < 16000)
      disp_gram_written(m.disp, at.plane, static_cast<int>(at.offset));
    else if (m.ctx.run.mzmode != 0 && at.plane < 2 && at.offset < 8000)
      disp_gram80b_written(m.disp, at.plane, static_cast<int>(at.offset));
  }
  return true;
}

std::vector<std::pair<uint16_t, int>> stack_words(const Machine& m, int count) {
  std::vector<std::pair<uint16_t, int>> words;
  // The walk starts at SP and wraps through 16-bit arithmetic, so SP = FFFEh reads FFFEh and then
  // 0000h.
  uint16_t at = m.cpu.SP;
  for (int i = 0; i < count; ++i, at = static_cast<uint16_t>(at + 2)) {
    uint8_t lo, hi;
    // Each word is little-endian, low byte at `at` and high byte at `at+1`: bytes 34h 12h give
    // 1234h. A value of -1 marks a word whose bytes could not be read.
    const bool known = view_peek(m, MemorySpace::Cpu, at, lo) &&
                       view_peek(m, MemorySpace::Cpu, static_cast<uint16_t>(at + 1), hi);
    words.emplace_back(at, known ? lo | hi << 8 : -1);
  }
  return words;
}

// One place for every register the view shows, so that a device that moves to a record of its
// own changes only its lines here.
std::vector<DeviceRegister> device_registers(const Machine& m) {
  std::vector<DeviceRegister> rows;
  auto add = [&rows](const char* device, std::string name, std::string value) {
    rows.push_back({device, std::move(name), std::move(value)});
  };
  const IoRegs& io = m.io;
  const MachineContext& c = m.ctx;

  add("8255", "Port A (E0h)", hex(load_relaxed(io.ppi.a), 2));
  add("8255", "Port B (E1h)", hex(load_relaxed(io.ppi.b), 2));
  add("8255", "Port C (E2h)", hex(load_relaxed(io.ppi.c), 2));
  add("8255", "Control (E3h)", hex(load_relaxed(io.ppi.ctl), 2));

  static constexpr const char* kAccess[4] = {"low/high", "low/high (high next)", "low", "high"};
  for (int n = 0; n < 3; ++n) {
    // Only the low two bits of the access state choose the text from kAccess.
    const int access = m.pit.access[n] & 3;
    add("8253", text_of("Counter %d (E%dh)", n, 4 + n),
        text_of("%04X of %04X, %s", pit_value(m, n), m.pit.reload[n], kAccess[access]));
  }

  add("PIO", "Port A (E8h)", hex(load_relaxed(io.pio_a), 2));
  add("PIO", "Port B vector", hex(m.pio.b_vector.load(std::memory_order_relaxed), 2));
  add("PIO", "Port B interrupt mask", hex(m.pio.b_mask.load(std::memory_order_relaxed), 2));
  add("PIO", "Port B control state", std::to_string(m.pio.b_ctl_state));

  const uint8_t* display[4] = {&io.f4, &io.f5, &io.f6, &io.f7};
  for (int port = 0; port < 4; ++port)
    add("Display", text_of("F%dh", 4 + port), hex(load_relaxed(*display[port]), 2));
  // Bit 5 of the PIO port A latch selects 80 columns.
  add("Display", "Columns", (load_relaxed(io.pio_a) & 0x20) ? "80" : "40");

  add("Memory map", "Base map", c.map.ipl_map ? "IPL" : "RAM");
  // With no window open, the row shows "none". In the MZ-80B mode both areas are mapped together;
  // otherwise vram_window_text decides which area is shown.
  add("Memory map", "Video window",
      !c.map.vram_window       ? "none"
      : c.run.mzmode != 0      ? "text and graphics"
      : c.map.vram_window_text ? "text VRAM at D000h"
                               : "graphics at C000h");
  add("Memory map", "Graphics plane selected", std::to_string(c.map.gram_select));

  static constexpr const char* kFdc[6] = {"Status/command (D8h)", "Track (D9h)",
                                          "Sector (DAh)",         "Data (DBh)",
                                          "Drive/motor (DCh)",    "Side (DDh)"};
  for (int port = 0; port < 6; ++port)
    add("Floppy", kFdc[port], hex(load_relaxed(io.fdc[port]), 2));
  // The low two bits of the DCh latch pick the drive whose head cylinder is shown. For example,
  // 02h gives "Drive 3 cylinder".
  const int drive = load_relaxed(io.fdc[4]) & 3;
  add("Floppy", text_of("Drive %d cylinder", drive + 1),
      std::to_string(m.fdc.drive[drive].head_cylinder));
  // The rows come out in the order they were added, grouped by device.
  return rows;
}

} // namespace kite
