// The screen composer: keeps the 640 x 400 frame of layer bits in step with text VRAM, the
// graphics planes and the display registers; colours are left to the palette rebuild.
#pragma once

#include "display/display.h"
#include "display/palette.h"

#include <cstdint>

namespace kite {

// Frame lifetime (the presentation creates it with the window; the headless runner and the
// tests create it themselves). Creation clears the frame to index 0 and builds the table.
void disp_create_frame(Display& d);
void disp_destroy_frame(Display& d);

// Video memory writes (emulation thread).
void disp_text_written(Display& d, int offset);
void disp_gram_written(Display& d, int plane, int offset);    // MZ-2000, offset < 16000
void disp_gram80b_written(Display& d, int plane, int offset); // MZ-80B, offset < 8000

// Display registers and resets (emulation thread).
void disp_redraw_text(Display& d);
void disp_set_background(Display& d, int n);
void disp_set_text_attr(Display& d, int v);
void disp_set_planes(Display& d, int v);
void disp_video_polarity_changed(Display& d);
void disp_set_gate(Display& d, int off);
// Waits 100 ms through the processor's host (virtual time under the stepped driver).
void disp_set_columns(Display& d, int eighty);
void disp_reset(Display& d);
void disp_setup_model(Display& d);

// User-interface operations.
void disp_set_monitor(Display& d, int colour);
void disp_set_highreso(Display& d, int on);
// Sets font_english (under the frame lock, so pass the new value instead of storing it).
void disp_set_english(Display& d, int on);

// The paint path's full render; the caller holds frame_lock.
void disp_render_all(Display& d);

// What a paint does before its transfer: palette rebuild, then the full render under the
// frame lock. For the headless runner and the tests.
void disp_paint(Display& d);

// Takes the dirty region (under the frame lock) as the rectangle the window transfer
// copies, clipped to the frame, and empties it. False when nothing changed.
struct DirtyRect {
  int x = 0, y = 0, w = 0, h = 0;
};
bool disp_take_dirty(Display& d, DirtyRect& rect);

// Frame offset of the top-left pixel of a graphics byte.
uint32_t disp_gram_address(int offset);    // MZ-2000, offset < 16000
uint32_t disp_gram80b_address(int offset); // MZ-80B, offset < 8000

// Draws one glyph as an 80-column cell (8 x 16 pixels at `frame_offset`) into `layer`
// (a single bit, e.g. kLayerOverlay) in the current output; the caller holds frame_lock.
void disp_draw_cell80(Display& d, uint32_t frame_offset, const uint8_t* glyph, uint8_t layer);

} // namespace kite
