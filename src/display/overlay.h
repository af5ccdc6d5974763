// The system information overlay: a page of 25 rows x 80 character codes about the machine
// (media, display, font, sound buffer, processor registers, port latches) in its own frame layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kite {

struct Machine;

constexpr int kOverlayRows = 25;
constexpr int kOverlayColumns = 80;

// The processor registers the page shows.
struct OverlayRegisters {
  uint16_t af = 0, bc = 0, de = 0, hl = 0;
  uint16_t af_ = 0, bc_ = 0, de_ = 0, hl_ = 0;
  uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  uint8_t r = 0;
};

struct InfoOverlay {
  std::array<uint8_t, 4096> text{}; // row r at offset 80 r; unused cells hold code 0
  // The registers as last read. A paint that finds the processor inside a slice may not wait
  // for it (the slice takes the frame lock that the paint holds), so it shows these.
  OverlayRegisters regs;
  // Row 8: the extension boards' drive line ("QD: ..."), asked of the board host (the machine
  // sets this). Null, or an empty answer: no such row.
  std::string (*board_drive_line)(Machine& m) = nullptr;
};

// Fills the page from the machine's state as it is now.
void overlay_build(Machine& m);

// Rebuilds the page and draws all 25 x 80 cells into the overlay layer of the frame at 80
// columns whatever the machine's width: the page's glyphs when `on`, blank cells (which clear
// the layer) when not. Part of the full render: the caller holds the frame lock.
void overlay_draw(Machine& m, int on);

// Alt+F2: shows or hides the page and asks for the repaint that draws or clears it.
void overlay_toggle(Machine& m);

// Row `row` of the page as text, up to its terminating zero (for tests and the headless runner).
std::string overlay_row_text(const Machine& m, int row);

} // namespace kite
