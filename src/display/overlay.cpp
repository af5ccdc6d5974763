#include "display/overlay.h"

#include "display/composer.h"
#include "display/font.h"
#include "machine/machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kite {

namespace {

constexpr uint32_t kCellRowBytes = 16 * kFrameWidth; // one character row of the frame

// Writes a row from its first column; the text and its terminating zero stay within the row.
__attribute__((format(printf, 3, 4))) void put_row(InfoOverlay& o, int row, const char* format,
                                                   ...) {
  char* cell = reinterpret_cast<char*>(o.text.data()) + row * kOverlayColumns;
  va_list args;
  va_start(args, format);
  std::vsnprintf(cell, kOverlayColumns, format, args);
  va_end(args);
}

// The registers, read only when no slice is running (see InfoOverlay::regs).
const OverlayRegisters& registers(Machine& m) {
  OverlayRegisters& r = m.overlay.regs;
  Z80& z = m.cpu;
  std::unique_lock lock(z.core_lock, std::try_to_lock);
  if (!lock.owns_lock()) return r;
  r = {z.AF, z.BC, z.DE, z.HL, z.AF_, z.BC_, z.DE_, z.HL_, z.IX, z.IY, z.SP, z.PC, z.R};
  return r;
}

const char* font_file(const Machine& m) {
  const FontStore& f = m.disp.font;
  const bool english = m.ctx.display.font_english != 0;
  if (m.ctx.display.font_select)
    return english && f.english16_sheet ? kFontBmp24EnglishName : kFontBmp24Name;
  if (f.rom_font_in_use) return english ? kFontRomEnglishName : kFontRomName;
  return english && f.english8_sheet ? kFontBmpEnglishName : kFontBmpName;
}

} // namespace

void overlay_build(Machine& m) {
  InfoOverlay& o = m.overlay;
  const MachineContext& c = m.ctx;
  const Display& d = m.disp;
  const bool mz80b = c.run.mzmode != 0;
  o.text.fill(0);

  put_row(o, 1, "                *****  Kite-2000 System Information  *****    [%s]",
          mz80b ? "MZ-80B" : "MZ-2000/2200");
  put_row(o, 2, "                             %s", c.run.paused ? "*****  P A U S E  *****" : " ");
  // The file name fields may be written by the user-interface thread while the machine is
  // held; a bounded copy keeps a half-written name from running past its field.
  char name[kNameLength];
  std::snprintf(name, sizeof name, "%s", c.tape.tape_filename);
  put_row(o, 3, "CAS:%s", tape_is_loaded(m) ? name : "<Eject>");
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::string path = disk_loaded_file_name(m, drive);
    put_row(o, 4 + drive, "FD%d:%s", drive + 1, path.empty() ? "<Eject>" : path.c_str());
  }
  const std::string qd = o.board_drive_line ? o.board_drive_line(m) : std::string();
  if (!qd.empty()) put_row(o, 8, "%s", qd.c_str());

  put_row(o, 10, "        Display Mode : %s Monitor",
          c.display.displaymode == 1 ? "Color" : "Green");
  put_row(o, 11, "            Green Display Graphics:%s Text:%s",
          d.graphics_shown ? "Enable " : "Disable", d.text_shown ? "Enable " : "Disable");
  if (!mz80b)
    put_row(o, 12, "            Color Display Text-Color:%d BG-Color:%d Priority:%s",
            static_cast<int>(d.text_color), static_cast<int>(d.background_color),
            d.priority_graphics ? "Graphics" : "Text    ");
  put_row(o, 13, "        Select Font : %s", font_file(m));
  const SoundBufferInfo sb = sound_buffer_info(m);
  if (m.sound.no_device.load(std::memory_order_relaxed))
    put_row(o, 15, "        Sound Mode : No device");
  else
    put_row(o, 15, "        Sound Mode : %s      Buffer Information : %d < %d < %d",
            c.sound.soundmode ? "On " : "Off", sb.low, sb.distance, sb.high);

  const OverlayRegisters& r = registers(m);
  put_row(o, 17,
          "      Z80 : AF :%02X%02X BC :%02X%02X DE :%02X%02X HL :%02X%02X IX:%04X IY:%04X "
          "PC:%04X",
          r.af >> 8, r.af & 0xFF, r.bc >> 8, r.bc & 0xFF, r.de >> 8, r.de & 0xFF, r.hl >> 8,
          r.hl & 0xFF, r.ix, r.iy, r.pc);
  put_row(o, 18,
          "            AF':%02X%02X BC':%02X%02X DE':%02X%02X HL':%02X%02X R:%02X            "
          "SP:%04X",
          r.af_ >> 8, r.af_ & 0xFF, r.bc_ >> 8, r.bc_ & 0xFF, r.de_ >> 8, r.de_ & 0xFF, r.hl_ >> 8,
          r.hl_ & 0xFF, r.r, r.sp);

  // The latches are stored by the emulation thread while a paint reads them.
  const IoRegs& io = m.io;
  auto v = [](const uint8_t& b) { return static_cast<unsigned>(load_relaxed(b)); };
  put_row(o, 20, "      I/O Ports :     0xD8 0xD9 0xDA 0xDB 0xDC 0xDD 0xE0 0xE1 0xE2 0xE3");
  put_row(o, 21,
          "                       %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   "
          "%02X",
          v(io.fdc[0]), v(io.fdc[1]), v(io.fdc[2]), v(io.fdc[3]), v(io.fdc[4]), v(io.fdc[5]),
          v(io.ppi.a), v(io.ppi.b), v(io.ppi.c), v(io.ppi.ctl));
  put_row(o, 22, "       0xE4 0xE5 0xE6 0xE7 0xE8 0xE9 0xEA 0xEB 0xF0 0xF4 0xF5 0xF6 0xF7");
  if (!mz80b)
    put_row(o, 23,
            "        %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   --   %02X   %02X   "
            "%02X   %02X",
            v(io.pit[0]), v(io.pit[1]), v(io.pit[2]), v(io.pit[3]), v(io.pio_a), v(io.pio_rest[0]),
            v(io.pio_rest[1]), v(io.pio_rest[2]), v(io.f4), v(io.f5), v(io.f6), v(io.f7));
  else
    put_row(o, 23,
            "        %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   --   %02X   --   --  "
            " --",
            v(io.pit[0]), v(io.pit[1]), v(io.pit[2]), v(io.pit[3]), v(io.pio_a), v(io.pio_rest[0]),
            v(io.pio_rest[1]), v(io.pio_rest[2]), v(io.f4));
}

void overlay_draw(Machine& m, int on) {
  if (!m.disp.frame) return;
  overlay_build(m);
  // Switching off draws blank cells rather than glyph 0, so that the layer is cleared even
  // with a font whose code 00h is not blank.
  static constexpr uint8_t kBlank[16] = {};
  const FontStore& font = m.disp.font;
  const int english = m.ctx.display.font_english;
  for (int row = 0; row < kOverlayRows; ++row)
    for (int column = 0; column < kOverlayColumns; ++column) {
      const uint8_t* glyph =
          on ? font_glyph(font, m.overlay.text[row * kOverlayColumns + column], english) : kBlank;
      disp_draw_cell80(m, row * kCellRowBytes + column * 8, glyph, kLayerOverlay);
    }
  m.disp.frame_changed = 1;
}

void overlay_toggle(Machine& m) {
  Display& d = m.disp;
  d.overlay_shown = d.overlay_shown ? 0 : 1;
  d.repaint_request = 1;
  d.redraw_request = 1;
  d.passes_request = 1;
}

std::string overlay_row_text(const Machine& m, int row) {
  if (row < 0 || row >= kOverlayRows) return {};
  const char* cell = reinterpret_cast<const char*>(m.overlay.text.data()) + row * kOverlayColumns;
  return std::string(cell, strnlen(cell, kOverlayColumns));
}

} // namespace kite
