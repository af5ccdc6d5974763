/*
 * Builds the system information page as a grid of text and draws it into the overlay layer of the
 * frame. overlay_build clears the grid and fills it row by row from the display state and from the
 * facts the host gathers, carrying the register snapshot over between builds. overlay_draw
 * rebuilds the page and paints every cell with 80-column glyphs of the active font, or blank cells
 * to clear the layer. overlay_toggle only flips overlay_shown and raises the redraw, repaint and
 * passes requests, leaving the drawing to the paint path. overlay_row_text reads one row back as a
 * string.
 */
#include "display/overlay.h"

#include "display/composer.h"
#include "display/font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kite {

namespace {

// A character row is 16 frame rows of 640 bytes, so cell (row, column) starts at row * 10240 +
// column * 8; for example, row 2, column 3 starts at 20504.
constexpr uint32_t kCellRowBytes = 16 * kFrameWidth; // one character row of the frame

// Writes a row from its first column; the text and its terminating zero stay within the row.
__attribute__((format(printf, 3, 4))) void put_row(InfoOverlay& o, int row, const char* format,
                                                   ...) {
  // Nothing past the terminator is written, so the rest of the row keeps the zeros that
  // overlay_build's fill left there.
  char* cell = reinterpret_cast<char*>(o.text.data()) + row * kOverlayColumns;
  va_list args;
  va_start(args, format);
  std::vsnprintf(cell, kOverlayColumns, format, args);
  va_end(args);
}

// Names the file shown on the page. The 16-line sheet wins whenever font_select is nonzero; the
// ROM names come next. A sheet's English name appears only when an English sheet was actually
// read, because otherwise the English table repeats the primary sheet.
const char* font_file(const Display& d) {
  const FontStore& f = d.font;
  const DisplaySettings& s = *d.host.settings;
  const bool english = s.font_english != 0;
  if (s.font_select) return english && f.english16_sheet ? kFontBmp24EnglishName : kFontBmp24Name;
  if (f.rom_font_in_use) return english ? kFontRomEnglishName : kFontRomName;
  return english && f.english8_sheet ? kFontBmpEnglishName : kFontBmpName;
}

} // namespace

void overlay_build(Display& d) {
  InfoOverlay& o = d.overlay;
  OverlayFacts f;
  // Seeding from the previous snapshot means that, when no overlay_facts service is set or it
  // leaves regs alone, the page keeps showing the last registers it had.
  f.regs = o.regs;
  if (d.host.overlay_facts) d.host.overlay_facts(d.host.machine, f);
  o.regs = f.regs;
  // A missing model pointer counts as MZ-2000/2200.
  const bool mz80b = d.host.model && d.host.model->load() != 0;
  // Rows that are skipped below (8, 12, 16) stay empty only because of this clear.
  o.text.fill(0);

  put_row(o, 1, "                *****  Kite-2000 System Information  *****    [%s]",
          mz80b ? "MZ-80B" : "MZ-2000/2200");
  put_row(o, 2, "                             %s", f.paused ? "*****  P A U S E  *****" : " ");
  put_row(o, 3, "CAS:%s", f.tape_loaded ? f.tape_name.c_str() : "<Eject>");
  for (int drive = 0; drive < kOverlayDrives; ++drive) {
    const std::string& path = f.drive_file[drive];
    put_row(o, 4 + drive, "FD%d:%s", drive + 1, path.empty() ? "<Eject>" : path.c_str());
  }
  if (!f.board_drive_line.empty()) put_row(o, 8, "%s", f.board_drive_line.c_str());

  put_row(o, 10, "        Display Mode : %s Monitor",
          d.host.settings->displaymode == 1 ? "Color" : "Green");
  put_row(o, 11, "            Green Display Graphics:%s Text:%s",
          d.graphics_shown ? "Enable " : "Disable", d.text_shown ? "Enable " : "Disable");
  if (!mz80b)
    put_row(o, 12, "            Color Display Text-Color:%d BG-Color:%d Priority:%s",
            static_cast<int>(d.text_color), static_cast<int>(d.background_color),
            d.priority_graphics ? "Graphics" : "Text    ");
  put_row(o, 13, "        Select Font : %s", font_file(d));
  if (!f.sound_device)
    put_row(o, 15, "        Sound Mode : No device");
  else
    put_row(o, 15, "        Sound Mode : %s      Buffer Information : %d < %d < %d",
            f.sound_on ? "On " : "Off", f.buffer_low, f.buffer_distance, f.buffer_high);

  const OverlayRegisters& r = f.regs;
  if (r.exact) put_row(o, 16, "      Z80 Mode : Exact (NMOS)");
  put_row(o, 17,
          "      Z80 : AF :%02X%02X BC :%02X%02X DE :%02X%02X HL :%02X%02X IX:%04X IY:%04X "
          "PC:%04X",
          r.af >> 8, r.af & 0xFF, r.bc >> 8, r.bc & 0xFF, r.de >> 8, r.de & 0xFF, r.hl >> 8,
          r.hl & 0xFF, r.ix, r.iy, r.pc);
  // Both formats are the same width: " WZ:%04X    " takes the twelve columns that the spaces fill
  // otherwise, so SP stays in the same place.
  if (r.exact)
    put_row(o, 18,
            "            AF':%02X%02X BC':%02X%02X DE':%02X%02X HL':%02X%02X R:%02X WZ:%04X    "
            "SP:%04X",
            r.af_ >> 8, r.af_ & 0xFF, r.bc_ >> 8, r.bc_ & 0xFF, r.de_ >> 8, r.de_ & 0xFF,
            r.hl_ >> 8, r.hl_ & 0xFF, r.r, r.wz, r.sp);
  else
    put_row(o, 18,
            "            AF':%02X%02X BC':%02X%02X DE':%02X%02X HL':%02X%02X R:%02X            "
            "SP:%04X",
            r.af_ >> 8, r.af_ & 0xFF, r.bc_ >> 8, r.bc_ & 0xFF, r.de_ >> 8, r.de_ & 0xFF,
            r.hl_ >> 8, r.hl_ & 0xFF, r.r, r.sp);

  // Widens each byte to unsigned so that it matches %02X.
  auto v = [](uint8_t b) { return static_cast<unsigned>(b); };
  put_row(o, 20, "      I/O Ports :     0xD8 0xD9 0xDA 0xDB 0xDC 0xDD 0xE0 0xE1 0xE2 0xE3");
  put_row(o, 21,
          "                       %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   "
          "%02X",
          v(f.fdc[0]), v(f.fdc[1]), v(f.fdc[2]), v(f.fdc[3]), v(f.fdc[4]), v(f.fdc[5]), v(f.ppi[0]),
          v(f.ppi[1]), v(f.ppi[2]), v(f.ppi[3]));
  put_row(o, 22, "       0xE4 0xE5 0xE6 0xE7 0xE8 0xE9 0xEA 0xEB 0xF0 0xF4 0xF5 0xF6 0xF7");
  const uint8_t* e4 = f.pit_pio;
  // The MZ-80B row prints only the first display byte and dashes for F5-F7.
  if (!mz80b)
    put_row(o, 23,
            "        %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   --   %02X   %02X   "
            "%02X   %02X",
            v(e4[0]), v(e4[1]), v(e4[2]), v(e4[3]), v(e4[4]), v(e4[5]), v(e4[6]), v(e4[7]),
            v(f.display[0]), v(f.display[1]), v(f.display[2]), v(f.display[3]));
  else
    put_row(o, 23,
            "        %02X   %02X   %02X   %02X   %02X   %02X   %02X   %02X   --   %02X   --   --  "
            " --",
            v(e4[0]), v(e4[1]), v(e4[2]), v(e4[3]), v(e4[4]), v(e4[5]), v(e4[6]), v(e4[7]),
            v(f.display[0]));
}

void overlay_draw(Display& d, int on) {
  // Without a frame the page is not even rebuilt.
  if (!d.frame) return;
  // The page is rebuilt on every draw, including when switching off, so the host's facts are
  // gathered each time.
  overlay_build(d);
  // Switching off draws blank cells rather than glyph 0, so that the layer is cleared even
  // with a font whose code 00h is not blank.
  static constexpr uint8_t kBlank[16] = {};
  const FontStore& font = d.font;
  const int english = d.host.settings->font_english;
  for (int row = 0; row < kOverlayRows; ++row)
    for (int column = 0; column < kOverlayColumns; ++column) {
      const uint8_t* glyph =
          on ? font_glyph(font, d.overlay.text[row * kOverlayColumns + column], english) : kBlank;
      // Like disp_draw_cell80, this expects the caller of overlay_draw to hold frame_lock.
      disp_draw_cell80(d, row * kCellRowBytes + column * 8, glyph, kLayerOverlay);
    }
  d.frame_changed = 1;
}

void overlay_toggle(Display& d) {
  // Only the flag changes here; the requests make the next redraw and repaint pick it up.
  d.overlay_shown = d.overlay_shown ? 0 : 1;
  d.repaint_request = 1;
  d.redraw_request = 1;
  d.passes_request = 1;
}

std::string overlay_row_text(const Display& d, int row) {
  // Rows out of range give an empty string.
  if (row < 0 || row >= kOverlayRows) return {};
  const char* cell = reinterpret_cast<const char*>(d.overlay.text.data()) + row * kOverlayColumns;
  // strnlen stops at the first zero or at the row's end, whichever comes first.
  return std::string(cell, strnlen(cell, kOverlayColumns));
}

} // namespace kite
