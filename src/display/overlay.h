// The system information overlay: a page of 25 rows x 80 character codes about the machine
// (media, display, font, sound buffer, processor registers, port latches) in its own frame layer.
// What the page shows of the rest of the machine comes through DisplayHost::overlay_facts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kite {

struct Display;

constexpr int kOverlayRows = 25;
constexpr int kOverlayColumns = 80;
constexpr int kOverlayDrives = 4;

// The processor registers the page shows.
struct OverlayRegisters {
  uint16_t af = 0, bc = 0, de = 0, hl = 0;
  uint16_t af_ = 0, bc_ = 0, de_ = 0, hl_ = 0;
  uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  uint8_t r = 0;
  bool exact = false; // the exact NMOS processor runs: the page names it and shows MEMPTR
  uint16_t wz = 0;
};

// What the page shows of the machine outside the display, as the machine answers it now.
struct OverlayFacts {
  bool paused = false;
  bool tape_loaded = false;
  std::string tape_name;
  std::string drive_file[kOverlayDrives]; // empty: no disk
  std::string board_drive_line;           // row 8, the extension boards' drive ("QD: ...")
  bool sound_device = true;
  bool sound_on = false;
  int buffer_low = 0, buffer_distance = 0, buffer_high = 0;
  // The registers: left as they were (the last read) when the processor is inside a slice,
  // since a paint may not wait for it (the slice takes the frame lock that the paint holds).
  OverlayRegisters regs;
  // Port latches: D8h-DDh, E0h-E3h, E4h-EBh, F4h-F7h.
  uint8_t fdc[6] = {};
  uint8_t ppi[4] = {};
  uint8_t pit_pio[8] = {};
  uint8_t display[4] = {};
};

struct InfoOverlay {
  std::array<uint8_t, 4096> text{}; // row r at offset 80 r; unused cells hold code 0
  OverlayRegisters regs;            // the registers as last read
};

// Fills the page from the machine's state as it is now.
void overlay_build(Display& d);

// Rebuilds the page and draws all 25 x 80 cells into the overlay layer of the frame at 80
// columns whatever the machine's width: the page's glyphs when `on`, blank cells (which clear
// the layer) when not. Part of the full render: the caller holds the frame lock.
void overlay_draw(Display& d, int on);

// Alt+F2: shows or hides the page and asks for the repaint that draws or clears it.
void overlay_toggle(Display& d);

// Row `row` of the page as text, up to its terminating zero (for tests and the headless runner).
std::string overlay_row_text(const Display& d, int row);

} // namespace kite
