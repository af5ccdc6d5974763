// The colours of the picture: the machines' eight digital colours, the six palettes, and the
// rebuild of the 16 live colour-table entries from the display registers.
#pragma once

#include "display/display.h"

#include <array>

namespace kite {

// Colour n: bit 0 blue, bit 1 red, bit 2 green. No component is 0 or 255, and every colour
// differs from the others and from the gap colour.
inline constexpr std::array<Rgb, 8> kDigitalColors = {{{2, 1, 1},
                                                       {1, 1, 253},
                                                       {253, 1, 1},
                                                       {253, 1, 253},
                                                       {1, 253, 1},
                                                       {1, 254, 253},
                                                       {254, 253, 1},
                                                       {253, 253, 253}}};
inline constexpr Rgb kOverlayWhite = {253, 253, 253};
inline constexpr Rgb kGapColor = {1, 1, 2};
constexpr int kGapColorIndex = 0x80;

// Palettes of the set.
enum : int {
  kPaletteGreenNormal = 0,
  kPaletteGreenReverse = 1,
  kPaletteColorText = 2,     // colour monitor, text over graphics
  kPaletteColorGraphics = 3, // colour monitor, graphics over text
  kPaletteOverlay = 4,
  kPaletteReserved = 5,
};

// The palette set with the default green-monitor colours.
std::array<Palette, kPaletteCount> default_palette_set();

// Recomputes colour-table entries 0-15 from the display state and the registers.
void disp_build_palette(Display& d);

// Palettes 0 and 1 (built-in and working copy) from twelve components 0-255: normal
// foreground R G B, normal background R G B, reverse foreground R G B, reverse background R G B.
void disp_set_green_colors(Display& d, const int values[12]);
// The same from the twelve greencolor_ settings of the display's settings record.
void disp_set_green_colors_from_settings(Display& d);

// The whole 256-entry colour table as it is when the frame is created.
void disp_init_color_table(Display& d);

} // namespace kite
