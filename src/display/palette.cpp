/*
 * Builds the colours of the picture: default_palette_set makes the six palettes, the Display
 * constructor copies them into the working set and fills the 256-entry colour table in groups of
 * 16, and disp_init_color_table refills that table from the currently chosen palette.
 * disp_build_palette later rewrites only entries 0-15, and disp_set_green_colors changes palettes
 * 0 and 1. choose_palette reads the model, monitor setting, E0h latch and priority bit, then
 * compute_live derives the 16 live entries from it. The palettes and colour table are shared state
 * written under palette_lock, and color_serial is incremented after each table write.
 */
#include "display/palette.h"

#include <algorithm>

namespace kite {

namespace {

// Entry 0 gets `first` and every other entry `rest`; filled({2,1,1},{1,253,1}) gives a dark entry
// 0 and green for entries 1-15.
Palette filled(Rgb first, Rgb rest) {
  Palette p;
  p.fill(rest);
  p[0] = first;
  return p;
}

// Which palette the picture starts from, and whether the colour monitor blanks it.
struct PaletteChoice {
  int index;
  bool blank;
  bool color_2000; // colour monitor on the MZ-2000: layers map to digital colours
};

PaletteChoice choose_palette(const Display& d) {
  // Only displaymode 1 together with model 0 selects the MZ-2000 colour path; every other
  // combination takes the green palettes.
  const bool color_2000 = d.host.settings->displaymode == 1 && *d.host.model == 0;
  const bool normal_video =
      (load_relaxed(*d.host.ppi_a) & 0x10) != 0; // E0h bit 4 clear = reverse video
  // The priority bit picks kPaletteColorGraphics (text index plus one); blanking needs both the
  // cblank setting and reverse video.
  if (color_2000)
    return {kPaletteColorText + (d.priority_graphics ? 1 : 0),
            d.host.settings->consoler_cblank != 0 && !normal_video, true};
  return {normal_video ? kPaletteGreenNormal : kPaletteGreenReverse, false, false};
}

// The live entries; the caller holds palette_lock.
Palette compute_live(Display& d, const PaletteChoice& choice) {
  auto& pal = d.palettes;
  const Rgb text = kDigitalColors[d.text_color & 7];
  pal[kPaletteColorGraphics][8] = text;
  pal[kPaletteColorGraphics][0] = kDigitalColors[0];
  pal[kPaletteColorText][0] = kDigitalColors[0];
  for (int i = 8; i < 16; ++i) pal[kPaletteColorText][i] = text;

  // Halves each component, so 253 becomes 126, leaving room for the overlay text drawn from group
  // 1.
  if (d.overlay_shown) {
    // The machine's picture dimmed under the white overlay text.
    Palette w = pal[choice.index];
    for (Rgb& c : w)
      c = {static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1),
           static_cast<uint8_t>(c.b >> 1)};
    return w;
  }

  Palette w = pal[choice.index];
  const Rgb normal_background = pal[kPaletteGreenNormal][0];
  const Rgb normal_foreground = pal[kPaletteGreenNormal][1];
  const int shown =
      (d.plane_mask[0] ? 1 : 0) | (d.plane_mask[1] ? 2 : 0) | (d.plane_mask[2] ? 4 : 0);
  const bool graphics = d.graphics_shown != 0;
  const bool normal_video = (load_relaxed(*d.host.ppi_a) & 0x10) != 0;

  // Nothing shown, or a blanked colour monitor: all 16 entries become the green background.
  if ((!graphics && !d.text_shown) || choice.blank) {
    w.fill(normal_background);
    return w;
  }

  if (choice.color_2000) {
    // A hidden plane adds nothing: its colour component is that of black.
    for (int i = 0; i < 8; ++i) {
      // Shown bit 0 is blue, bit 1 red, bit 2 green, as in the colour numbering; with green
      // hidden, entry 6 {254,253,1} becomes {254,1,1}.
      if (!(shown & 2)) w[i].r = w[0].r;
      if (!(shown & 4)) w[i].g = w[0].g;
      if (!(shown & 1)) w[i].b = w[0].b;
    }
    const Rgb background = kDigitalColors[d.background_color & 7];
    w[0] = background;
    // An entry with no shown plane among its bits is background; with shown = 3, entry 4 (green
    // only) takes it.
    for (int i = 1; i < 8; ++i)
      if ((i & shown) == 0) w[i] = background;
    if (d.priority_graphics) {
      // A text dot under graphics shows the graphics colour where a shown plane is set,
      // else the text colour. Every component of the graphics value is taken from the
      // graphics entry, so that a hidden plane does not tint the dot either.
      for (int i = 8; i < 16; ++i) {
        const int g = i - 8;
        if ((g & shown) == 0) {
          w[i] = text;
          continue;
        }
        // For i = 13 (g = 5, blue and green), only blue and green are copied from entry 5, red
        // staying the text colour's.
        if (g & 2) w[i].r = w[g].r;
        if (g & 4) w[i].g = w[g].g;
        if (g & 1) w[i].b = w[g].b;
      }
    }
    return w;
  }

  // Green monitor, or the MZ-80B on either monitor.
  if (!graphics && normal_video) {
    for (int i = 0; i < 8; ++i) w[i] = normal_background;
  } else if (d.text_shown && !normal_video) {
    // Reverse video with text: the green component is 0 only where graphics is on and a shown
    // plane is set, 255 elsewhere.
    for (int i = 1; i < 8; ++i) w[i].g = graphics && (i & shown) ? 0x00 : 0xFF;
  } else {
    for (int i = 9; i < 16; ++i) w[i] = normal_foreground;
    for (int i = 1; i < 8; ++i) w[i] = (i & shown) ? normal_foreground : normal_background;
  }
  // Any other model on the colour monitor: green at or above 80h maps to white, below to black.
  if (*d.host.model != 0 && d.host.settings->displaymode == 1) {
    // The MZ-80B on a colour monitor: a white-on-black picture.
    for (Rgb& c : w) c = c.g >= 0x80 ? kDigitalColors[7] : kDigitalColors[0];
  }
  return w;
}

} // namespace

std::array<Palette, kPaletteCount> default_palette_set() {
  std::array<Palette, kPaletteCount> set;
  set[kPaletteGreenNormal] = filled({2, 1, 1}, {1, 253, 1});
  set[kPaletteGreenReverse] = filled({2, 253, 1}, {1, 1, 1});
  for (int i = 0; i < 8; ++i) {
    set[kPaletteColorText][i] = kDigitalColors[i];
    set[kPaletteColorText][8 + i] = kDigitalColors[7];
    set[kPaletteColorGraphics][i] = kDigitalColors[i];
    set[kPaletteColorGraphics][8 + i] = kDigitalColors[i];
  }
  set[kPaletteColorGraphics][8] = kDigitalColors[7];
  set[kPaletteOverlay].fill(kOverlayWhite);
  set[kPaletteReserved] = filled({255, 255, 255}, {253, 153, 153});
  return set;
}

// Group 1 takes the overlay palette, group 2 the reserved one, and all other groups palette 0.
Display::Display() : builtin_palettes(default_palette_set()), palettes(builtin_palettes) {
  for (int group = 0; group < 16; ++group)
    for (int i = 0; i < 16; ++i)
      color_table[16 * group + i] = palettes[group == 1   ? kPaletteOverlay
                                             : group == 2 ? kPaletteReserved
                                                          : 0][i];
  // Entry 80h lies in group 8; writing it after the loop makes the gap colour win.
  color_table[kGapColorIndex] = kGapColor;
}

void disp_build_palette(Display& d) {
  std::lock_guard lock(d.palette_lock);
  const Palette w = compute_live(d, choose_palette(d));
  std::copy(w.begin(), w.end(), d.color_table.begin());
  d.color_serial = d.color_serial + 1;
}

void disp_set_green_colors(Display& d, const int values[12]) {
  Rgb c[4];
  for (int k = 0; k < 4; ++k) {
    // Each component is clamped, so 300 gives 255 and -5 gives 0.
    auto component = [&](int n) {
      return static_cast<uint8_t>(std::clamp(values[3 * k + n], 0, 255));
    };
    c[k] = {component(0), component(1), component(2)};
  }
  std::lock_guard lock(d.palette_lock);
  // filled(c[1], c[0]) puts the background (values 3-5) in entry 0 and the foreground in the rest;
  // both the built-in and working sets are written.
  for (auto* set : {&d.builtin_palettes, &d.palettes}) {
    (*set)[kPaletteGreenNormal] = filled(c[1], c[0]);
    (*set)[kPaletteGreenReverse] = filled(c[3], c[2]);
  }
}

void disp_set_green_colors_from_settings(Display& d) {
  const DisplaySettings& c = *d.host.settings;
  const int values[12] = {
      c.greencolor_normal_foreground_red,    c.greencolor_normal_foreground_green,
      c.greencolor_normal_foreground_blue,   c.greencolor_normal_background_red,
      c.greencolor_normal_background_green,  c.greencolor_normal_background_blue,
      c.greencolor_reverse_foreground_red,   c.greencolor_reverse_foreground_green,
      c.greencolor_reverse_foreground_blue,  c.greencolor_reverse_background_red,
      c.greencolor_reverse_background_green, c.greencolor_reverse_background_blue};
  disp_set_green_colors(d, values);
}

void disp_init_color_table(Display& d) {
  std::lock_guard lock(d.palette_lock);
  const PaletteChoice choice = choose_palette(d);
  const Palette w = compute_live(d, choice);
  const Palette& start = d.palettes[choice.index];
  for (int group = 0; group < 16; ++group) {
    const Palette& p = group == 1   ? d.palettes[kPaletteOverlay]
                       : group == 2 ? d.palettes[kPaletteReserved]
                                    : start;
    std::copy(p.begin(), p.end(), d.color_table.begin() + 16 * group);
  }
  d.color_table[kGapColorIndex] = kGapColor;
  // Entries 0-15 copied from the start palette are overwritten with the live ones computed above.
  std::copy(w.begin(), w.end(), d.color_table.begin());
  d.color_serial = d.color_serial + 1;
}

} // namespace kite
