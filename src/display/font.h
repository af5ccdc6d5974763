// The font store: glyphs read from the user's font files beside the program (ROM dumps or
// BMP sheets), the choice of the 8-line or 16-line set, and the glyph of a character code.
#pragma once

#include "display/display.h"

#include <cstddef>
#include <cstdint>

namespace kite {

// File names, opened from the program directory.
inline constexpr const char* kFontRomName = "mzfont.rom";
inline constexpr const char* kFontRomEnglishName = "mzfonte.rom";
inline constexpr const char* kFontBmpName = "mzfont.bmp";
inline constexpr const char* kFontBmp24Name = "mzfont24.bmp";
// English glyphs for the sheets above; without them the English table repeats the sheet's.
inline constexpr const char* kFontBmpEnglishName = "mzfonte.bmp";
inline constexpr const char* kFontBmp24EnglishName = "mzfonte24.bmp";

// Layout of the BMP sheets: pixel rows from byte 62, bottom-up, 16 bytes a row, 0 = lit dot.
constexpr size_t kFontBmpPixelOffset = 62;
constexpr size_t kFontBmpRowBytes = 16;
constexpr size_t kFontBmpReadLimit = 5120;

// Fills rows 0 .. cell_height-1 (8 or 16) of every glyph of `table` from a BMP sheet of
// `size` bytes; bytes beyond `size` (or beyond the read limit) count as 0, i.e. solid rows.
void font_decode_bmp(const uint8_t* data, size_t size, int cell_height, uint8_t* table);

// Loading (program start, in this order; font_load runs the whole sequence).
int font_load_rom(Display& d); // 1 when both 8-line tables came from the ROM files
// Each file is the user's own in the program directory, else an installed program's
// (program_file). The sheets fill both tables of their set; an English sheet beside them
// ("mzfonte.bmp", "mzfonte24.bmp") then replaces the English table.
int font_load_bmp(Display& d);   // 1 when "mzfont.bmp" was opened
int font_load_bmp24(Display& d); // 1 when "mzfont24.bmp" was opened
// Loads every font, falls back to placeholder glyphs with a warning when there is none,
// reconciles font_select with screen_highreso and activates the chosen set.
void font_load(Display& d);

// Makes the 16-line (1) or 8-line (otherwise) tables the active pair.
void font_select_set(Display& d, int sixteen_line);

// Menu "Use 8x16 24KHz Font": leaves the 16-line set when 8-line glyphs exist, or enters it
// (and asks for 24 kHz output through screen_highreso) when 16-line glyphs exist.
void font_toggle_8x16(Display& d);
// Menu "15KHz", before the output switches: leaves the 16-line set when 8-line glyphs exist.
void font_leave_8x16_for_15khz(Display& d);

// The 16-byte glyph slot of `code` in the active pair.
inline const uint8_t* font_glyph(const FontStore& f, int code, int english) {
  return f.active.data() + (english ? 4096 : 0) + 16 * (code & 0xFF);
}

} // namespace kite
