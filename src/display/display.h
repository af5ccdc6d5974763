// The screen: character fonts and the composer that turns video memory into the
// 640 x 400 frame of layer bits with its colour table. The display knows no Machine: what it
// reads of the machine and asks of it goes through DisplayHost, which the machine fills.
#pragma once

#include "common/relaxed.h"
#include "display/overlay.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kite {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The frame: 640 x 400 pixels, one byte each; emulated line L is rows 2L and 2L+1.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr int kFrameSize = kFrameWidth * kFrameHeight;

// Layer bits of a frame pixel. Bits 0-2 are graphics planes 1-3.
constexpr uint8_t kLayerGraphics = 0x07;
constexpr uint8_t kLayerText = 0x08;
constexpr uint8_t kLayerOverlay = 0x10;
constexpr uint8_t kGapPixel = 0x80; // a whole odd row in 15 kHz output

constexpr int kPaletteCount = 6;
using Palette = std::array<Rgb, 16>;

// Glyph tables: 256 glyphs of 16 bytes, one byte per row, most significant bit leftmost.
struct FontStore {
  std::array<uint8_t, 4096> primary8{};
  std::array<uint8_t, 4096> english8{};
  std::array<uint8_t, 4096> primary16{};
  std::array<uint8_t, 4096> english16{};
  std::array<uint8_t, 8192> active{}; // the active pair: primary table, then English table
  int glyph_lines = 8;                // rows per glyph of the active pair: 8 or 16
  bool font8_present = false;
  bool font16_present = false;
  bool rom_font_in_use = false;
  bool english8_sheet = false;  // the 8-line English table came from "mzfonte.bmp"
  bool english16_sheet = false; // the 16-line English table came from "mzfonte24.bmp"
};

// Bounding box of the frame bytes changed since the presentation last took it.
struct DirtyRegion {
  uint32_t lowest_offset = 0xFFFFFF;
  uint32_t highest_offset = 0;
  uint32_t lowest_column = 0xFFFF;
  uint32_t highest_column = 0;
  bool empty() const { return lowest_offset > highest_offset; }
};

// The display settings of the machine context (section "BasicSettings"), kept in the context
// (MachineContext::display) and reached through DisplayHost::settings. The screen composer and
// the palette read them on the display and emulation threads; the dialogs write them while
// the machine is held, the menus through the disp_ and font_ functions. vblankspecial is a
// menu toggle the emulation thread reads while it runs. displaymode: 0 green monitor, 1 colour
// monitor.
struct DisplaySettings {
  int8_t screen_highreso = 1;
  int32_t font_select = 0;
  int32_t font_english = 0;
  Relaxed<int32_t> vblankspecial{0};
  int32_t consoler_cblank = 0;
  int8_t fullscreen_bpp = 16;
  int8_t fullscreen_device = 0;
  int8_t fullscreen_resolution = 0;
  uint8_t greencolor_normal_foreground_red = 1;
  uint8_t greencolor_normal_foreground_green = 253;
  uint8_t greencolor_normal_foreground_blue = 1;
  uint8_t greencolor_normal_background_red = 2;
  uint8_t greencolor_normal_background_green = 1;
  uint8_t greencolor_normal_background_blue = 1;
  uint8_t greencolor_reverse_foreground_red = 1;
  uint8_t greencolor_reverse_foreground_green = 1;
  uint8_t greencolor_reverse_foreground_blue = 1;
  uint8_t greencolor_reverse_background_red = 2;
  uint8_t greencolor_reverse_background_green = 253;
  uint8_t greencolor_reverse_background_blue = 1;
  int32_t displaymode = 0;
};

// What the display reads of the machine around it, and the services it asks of it. The
// machine points these at its own records when it is built (machine/display_host.h,
// display_attach); the display module knows no Machine.
struct DisplayHost {
  DisplaySettings* settings = nullptr;
  const std::atomic<int32_t>* model = nullptr; // 0 MZ-2000/2200, any other value MZ-80B/80B2
  // The video memory: the context's block pointers (allocated after the machine is built).
  uint8_t* const* text_vram = nullptr;  // 4096 bytes, the first 2048 addressed
  uint8_t* const* gram_plane = nullptr; // three planes of 16384 bytes
  uint8_t* pio_a = nullptr;             // PIO port A latch, bit 5: 80 columns (written by
                                        // disp_set_columns)
  const uint8_t* ppi_a = nullptr;       // 8255 port A latch, bit 4 clear: reverse video

  void* machine = nullptr; // passed to the services below
  // Waits `ms` milliseconds of the machine's time (virtual time under the stepped driver).
  void (*sleep_ms)(void* machine, int ms) = nullptr;
  // The path of a file the program only reads (fonts), as program_file finds it.
  std::string (*program_file)(void* machine, const char* name) = nullptr;
  // Tells the user something through the front end (a missing font), when there is one.
  void (*warn)(void* machine, const char* text, const char* caption) = nullptr;
  // Gathers what the information page shows of the rest of the machine (overlay_build).
  void (*overlay_facts)(void* machine, OverlayFacts& facts) = nullptr;
};

struct Display {
  DisplayHost host; // set by the machine when it is built
  FontStore font;

  // The frame and its colour table. The frame exists from disp_create_frame to
  // disp_destroy_frame; every drawing operation does nothing without it. Pixels and the
  // dirty region are written under frame_lock (taken after the presentation's own lock).
  std::unique_ptr<uint8_t[]> frame;
  DirtyRegion dirty;
  std::mutex frame_lock;

  // Colour table: 0-15 the live palette, 16-31 overlay white, 128 the gap colour. The
  // palette set (built-in and working copy) and the table are guarded by palette_lock, a
  // leaf lock that may be taken while frame_lock is held. color_serial counts rebuilds so
  // that the presentation sees when entries 0-15 changed.
  std::array<Rgb, 256> color_table{};
  std::array<Palette, kPaletteCount> builtin_palettes{};
  std::array<Palette, kPaletteCount> palettes{};
  std::mutex palette_lock;
  Relaxed<uint32_t> color_serial{0};

  // Display state.
  Relaxed<int32_t> graphics_shown{1};
  Relaxed<int32_t> text_shown{1};
  Relaxed<int32_t> priority_graphics{0};
  Relaxed<int32_t> text_color{7};
  Relaxed<int32_t> background_color{0};
  Relaxed<uint8_t> plane_mask[3] = {0, 0, 0};
  Relaxed<int32_t> overlay_shown{0};
  Relaxed<int32_t> overlay_was_shown{0};
  Relaxed<int32_t> text_dirty{0};
  Relaxed<int32_t> gram_changed{0};
  Relaxed<int32_t> planes_changed{0};
  Relaxed<int32_t> planes_changed_2000{0};
  Relaxed<int32_t> frame_changed{0};
  Relaxed<int32_t> redraw_request{0};
  Relaxed<int32_t> repaint_request{0};
  // Set by every drawing operation and repaint request; the presentation turns it into
  // its extra display-thread passes when it runs full screen.
  Relaxed<int32_t> passes_request{0};

  InfoOverlay overlay; // the system information page, drawn by the composer

  Display();
};

} // namespace kite
