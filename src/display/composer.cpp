/*
 * Draws text VRAM and graphics VRAM into a byte-per-pixel frame, where each pixel byte carries
 * layer bits (graphics planes in bits 0-2, plus text and overlay layers), so a palette step can
 * later turn each combination into a colour. Single VRAM writes redraw one cell or one byte under
 * frame_lock and widen the dirty region that disp_take_dirty hands out and clears. Setting changes
 * only raise request flags, and disp_render_all later redraws all text or all graphics when its
 * flags call for it. Model 0 uses three planes of 16000 bytes at narrow pixels, other models use
 * two planes of 8000 bytes at doubled pixels. Each odd frame row repeats the even row in high
 * resolution and holds kGapPixel otherwise.
 */
#include "display/composer.h"

#include "display/font.h"
#include "display/overlay.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace kite {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the pixel expansion tables put the leftmost pixel in the lowest byte");

constexpr int kRowBytes = kFrameWidth;
constexpr uint32_t kTextRowBytes = 16 * kRowBytes; // one character row: 16 frame rows
constexpr int kTextRows = 25;
constexpr int kGram2000Bytes = 16000;
constexpr int kGram80bBytes = 8000;
// Multiplying a byte by this copies it into all eight bytes, giving a mask for one layer across
// eight pixels.
constexpr uint64_t kOnes = 0x0101010101010101ull;

// A byte of dots spread over 8 (or 16) pixel bytes holding 0 or 1, leftmost pixel first.
// Glyph rows start at their most significant bit, graphics bytes at their least.
struct Spread {
  uint64_t narrow[256];
  uint64_t wide[256][2]; // every dot twice
};

constexpr Spread make_spread(bool msb_first) {
  Spread s{};
  for (int v = 0; v < 256; ++v) {
    for (int i = 0; i < 8; ++i) {
      // With msb_first, value 0x80 lights pixel 0 (narrow 0x01, wide[0x80][0] 0x0101); without it,
      // value 0x01 does.
      const int bit = msb_first ? 7 - i : i;
      if (!((v >> bit) & 1)) continue;
      s.narrow[v] |= 1ull << (8 * i);
      const int p = 2 * i; // first of the two wide pixels
      // Dot 5 gives p = 10, so it fills bytes 2 and 3 of the second wide word.
      s.wide[v][p / 8] |= (1ull << (8 * (p % 8))) | (1ull << (8 * (p % 8 + 1)));
    }
  }
  return s;
}

constexpr Spread kGlyphSpread = make_spread(true);
constexpr Spread kGramSpread = make_spread(false);

template <int N, int Columns, int Stride> constexpr std::array<uint32_t, N> make_addresses() {
  std::array<uint32_t, N> a{};
  for (int o = 0; o < N; ++o)
    a[o] = static_cast<uint32_t>((o / Columns) * 2 * kRowBytes + (o % Columns) * Stride);
  return a;
}

constexpr auto kAddress2000 = make_addresses<kGram2000Bytes, 80, 8>();
constexpr auto kAddress80b = make_addresses<kGram80bBytes, 40, 16>();

// Replaces `layer` in 8 pixels with `dots` (0 or 1 per pixel byte).
inline void put8(uint8_t* p, uint64_t dots, uint8_t layer) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // With layer 0x02, pixel bytes of 0 or 1 become 0 or 0x02, and only that bit changes in the
  // frame.
  v = (v & ~(kOnes * layer)) | (dots * layer);
  std::memcpy(p, &v, 8);
}

inline void put_glyph_row(uint8_t* p, uint8_t row, uint8_t layer, bool wide) {
  if (wide) {
    put8(p, kGlyphSpread.wide[row][0], layer);
    put8(p + 8, kGlyphSpread.wide[row][1], layer);
  } else {
    put8(p, kGlyphSpread.narrow[row], layer);
  }
}

// One character cell: 8 (or, wide, 16) pixels by 16 frame rows at `p`.
void draw_cell(uint8_t* p, const uint8_t* glyph, int lines, bool highreso, uint8_t layer,
               bool wide) {
  const size_t width = wide ? 16 : 8;
  // A 16-line glyph shows all its rows in high resolution; otherwise only even rows 0, 2 … 14 are
  // drawn and the odd rows get kGapPixel. An 8-line glyph has each row doubled in high resolution
  // or followed by a gap row.
  if (lines == 16) {
    for (int j = 0; j < 16; j += highreso ? 1 : 2) {
      put_glyph_row(p + j * kRowBytes, glyph[j], layer, wide);
      if (!highreso) std::memset(p + (j + 1) * kRowBytes, kGapPixel, width);
    }
    return;
  }
  for (int j = 0; j < 8; ++j) {
    uint8_t* even = p + 2 * j * kRowBytes;
    put_glyph_row(even, glyph[j], layer, wide);
    if (highreso)
      put_glyph_row(even + kRowBytes, glyph[j], layer, wide);
    else
      std::memset(even + kRowBytes, kGapPixel, width);
  }
}

inline uint8_t load_vram(const uint8_t* p) { return load_relaxed(*p); }

// The 80-column flag is bit 0x20 of PIO port A, the bit disp_set_columns changes.
bool eighty_columns(const Display& d) { return (load_relaxed(*d.host.pio_a) & 0x20) != 0; }

bool text_hidden(const Display& d) {
  // Text is hidden only when it is gated off and the display mode is 0; in other modes it is drawn
  // even while gated off.
  return d.text_shown == 0 && d.host.settings->displaymode == 0;
}

void extend(DirtyRegion& r, uint32_t low, uint32_t high, uint32_t left, uint32_t right) {
  if (low < r.lowest_offset) r.lowest_offset = low;
  if (high > r.highest_offset) r.highest_offset = high;
  if (left < r.lowest_column) r.lowest_column = left;
  if (right > r.highest_column) r.highest_column = right;
}

// Draws text cell `offset` of text VRAM; returns its top-left frame offset, or -1 when the
// offset lies below the 25 rows. The caller holds frame_lock.
int64_t draw_text_cell(Display& d, int offset, bool eighty) {
  const int columns = eighty ? 80 : 40;
  const int row = offset / columns;
  // Also gives -1 when there is no text VRAM.
  if (row >= kTextRows || !*d.host.text_vram) return -1;
  const int column = offset % columns;
  // With 80 columns, offset 85 is row 1, column 5, at 16 * kRowBytes + 40.
  const uint32_t t = row * kTextRowBytes + column * (eighty ? 8 : 16);
  const FontStore& font = d.font;
  draw_cell(d.frame.get() + t,
            font_glyph(font, load_vram(*d.host.text_vram + offset), d.host.settings->font_english),
            font.glyph_lines, d.host.settings->screen_highreso != 0, kLayerText, !eighty);
  return t;
}

void draw_all_text(Display& d) {
  if (text_hidden(d)) return;
  const bool eighty = eighty_columns(d);
  const int cells = kTextRows * (eighty ? 80 : 40);
  for (int offset = 0; offset < cells; ++offset) draw_text_cell(d, offset, eighty);
}

// Graphics bits 0-2 of 8 (or 16) pixels and the odd row below them.
void put_graphics(uint8_t* even, uint64_t dots, bool highreso) {
  // On the even row, only the text and overlay bits survive and everything else is replaced by the
  // dots; on the odd row in high resolution, only the graphics bits are replaced.
  constexpr uint64_t keep_even = kOnes * (kLayerText | kLayerOverlay);
  constexpr uint64_t keep_odd = ~(kOnes * kLayerGraphics);
  uint64_t v;
  std::memcpy(&v, even, 8);
  v = (v & keep_even) | dots;
  std::memcpy(even, &v, 8);
  uint8_t* odd = even + kRowBytes;
  if (highreso) {
    std::memcpy(&v, odd, 8);
    v = (v & keep_odd) | dots;
    std::memcpy(odd, &v, 8);
  } else {
    std::memset(odd, kGapPixel, 8);
  }
}

void draw_all_graphics_2000(Display& d) {
  uint8_t* f = d.frame.get();
  const bool highreso = d.host.settings->screen_highreso != 0;
  const uint8_t* const* plane = d.host.gram_plane;
  for (int o = 0; o < kGram2000Bytes; ++o) {
    uint64_t dots = 0;
    for (int p = 0; p < 3; ++p)
      if (plane[p]) dots |= kGramSpread.narrow[load_vram(plane[p] + o)] << p;
    put_graphics(f + kAddress2000[o], dots, highreso);
  }
}

void draw_all_graphics_80b(Display& d) {
  uint8_t* f = d.frame.get();
  const bool highreso = d.host.settings->screen_highreso != 0;
  const uint8_t* const* plane = d.host.gram_plane;
  // Plane masks apply here, so a hidden plane draws as zero in the full redraw.
  const uint8_t mask[2] = {d.plane_mask[0], d.plane_mask[1]};
  for (int o = 0; o < kGram80bBytes; ++o) {
    uint64_t dots[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
      if (!plane[p]) continue;
      const uint8_t b = load_vram(plane[p] + o) & mask[p];
      dots[0] |= kGramSpread.wide[b][0] << p;
      dots[1] |= kGramSpread.wide[b][1] << p;
    }
    uint8_t* even = f + kAddress80b[o];
    put_graphics(even, dots[0], highreso);
    put_graphics(even + 8, dots[1], highreso);
  }
}

void request_repaint(Display& d, bool text) {
  if (text) d.text_dirty = 1;
  d.repaint_request = 1;
  d.redraw_request = 1;
  d.passes_request = 1;
}

} // namespace

// These lookups do not check their range; offsets must lie below 16000 and 8000.
uint32_t disp_gram_address(int offset) { return kAddress2000[offset]; }
uint32_t disp_gram80b_address(int offset) { return kAddress80b[offset]; }

// The frame is allocated once and reused, then zeroed with the dirty region reset, all under the
// lock; the colour table is built after the lock is released.
void disp_create_frame(Display& d) {
  {
    std::lock_guard lock(d.frame_lock);
    if (!d.frame) d.frame = std::make_unique<uint8_t[]>(kFrameSize);
    std::memset(d.frame.get(), 0, kFrameSize);
    d.dirty = DirtyRegion();
  }
  disp_init_color_table(d);
}

void disp_destroy_frame(Display& d) {
  std::lock_guard lock(d.frame_lock);
  d.frame.reset();
}

void disp_text_written(Display& d, int offset) {
  // The redraw request is raised even when there is no frame yet.
  d.redraw_request = 1;
  if (!d.frame || offset < 0) return;
  {
    std::lock_guard lock(d.frame_lock);
    d.frame_changed = 1;
    if (text_hidden(d)) return;
    const bool eighty = eighty_columns(d);
    const int64_t t = draw_text_cell(d, offset, eighty);
    if (t < 0) return;
    const uint32_t u = static_cast<uint32_t>(t);
    // kTextRowBytes is a whole number of frame rows, so the right edge is the cell's left column
    // plus 7 (or 15 for wide cells).
    extend(d.dirty, u, u + kTextRowBytes, u % kRowBytes,
           (u + kTextRowBytes + (eighty ? 7 : 15)) % kRowBytes);
  }
  d.passes_request = 1;
}

void disp_gram_written(Display& d, int plane, int offset) {
  if (plane < 0 || plane > 2 || offset < 0 || offset >= kGram2000Bytes) return;
  if (!d.plane_mask[plane]) return; // shown again through the full redraw of disp_set_planes
  d.redraw_request = 1;
  d.gram_changed = 1;
  if (!d.frame || !d.host.gram_plane[plane]) return;
  {
    std::lock_guard lock(d.frame_lock);
    const uint32_t t = kAddress2000[offset];
    // The dirty range covers the even row and the odd row below it, eight pixels wide.
    extend(d.dirty, t, t + kRowBytes + 7, t % kRowBytes, (t + 7) % kRowBytes);
    uint8_t* even = d.frame.get() + t;
    const uint64_t dots = kGramSpread.narrow[load_vram(d.host.gram_plane[plane] + offset)];
    const uint8_t layer = static_cast<uint8_t>(1 << plane);
    put8(even, dots, layer);
    // Outside high resolution, this only clears the plane's bit on the odd row; it does not write
    // kGapPixel.
    put8(even + kRowBytes, d.host.settings->screen_highreso ? dots : 0, layer);
    d.frame_changed = 1;
  }
  d.passes_request = 1;
}

void disp_gram80b_written(Display& d, int plane, int offset) {
  if (plane < 0 || plane > 1 || offset < 0 || offset >= kGram80bBytes) return;
  if (!d.plane_mask[plane]) return;
  d.redraw_request = 1;
  d.gram_changed = 1;
  if (!d.frame || !d.host.gram_plane[plane]) return;
  {
    std::lock_guard lock(d.frame_lock);
    const uint32_t t = kAddress80b[offset];
    extend(d.dirty, t, t + kRowBytes + 7, t % kRowBytes, (t + 15) % kRowBytes);
    uint8_t* even = d.frame.get() + t;
    const uint8_t b = load_vram(d.host.gram_plane[plane] + offset);
    const uint8_t layer = static_cast<uint8_t>(1 << plane);
    const bool highreso = d.host.settings->screen_highreso != 0;
    for (int half = 0; half < 2; ++half) {
      const uint64_t dots = kGramSpread.wide[b][half];
      put8(even + 8 * half, dots, layer);
      put8(even + 8 * half + kRowBytes, highreso ? dots : 0, layer);
    }
    d.frame_changed = 1;
  }
  d.passes_request = 1;
}

void disp_redraw_text(Display& d) {
  // Text already marked dirty is drawn now, when a frame exists; otherwise it is marked so that
  // disp_render_all draws it. The repaint request leaves text_dirty unchanged.
  if (d.text_dirty) {
    if (d.frame) {
      std::lock_guard lock(d.frame_lock);
      draw_all_text(d);
      d.frame_changed = 1;
    }
  } else {
    d.text_dirty = 1; // drawn by the next full render
  }
  request_repaint(d, false);
}

void disp_set_background(Display& d, int n) {
  d.background_color = n & 7;
  request_repaint(d, true);
}

void disp_set_text_attr(Display& d, int v) {
  // A low nibble of 8 or more gives the graphics priority: v = 0x0C sets priority and text colour
  // 4.
  d.priority_graphics = (v & 0x0F) >= 8 ? 1 : 0;
  d.text_color = v & 7;
  request_repaint(d, true);
}

void disp_set_planes(Display& d, int v) {
  // v = 0x05 shows graphics with planes 0 and 2 at 0xFF and plane 1 hidden.
  d.graphics_shown = (v & 0x0F) < 8 ? 1 : 0;
  for (int k = 0; k < 3; ++k) d.plane_mask[k] = (v >> k) & 1 ? 0xFF : 0x00;
  // Writes to hidden planes were skipped: the whole graphics layer is drawn again.
  d.gram_changed = 1;
  d.planes_changed = 1;
  // For model 0, disp_render_all redraws graphics only when this flag is also set.
  if (*d.host.model == 0) d.planes_changed_2000 = 1;
  request_repaint(d, true);
}

void disp_video_polarity_changed(Display& d) { request_repaint(d, false); }

void disp_set_gate(Display& d, int off) {
  // Gating off sets no redraw request; gating on draws all text at once, when a frame exists.
  if (off) {
    d.graphics_shown = 0;
    d.text_shown = 0;
    d.repaint_request = 1; // shown with the next redraw request
    d.passes_request = 1;
    return;
  }
  d.graphics_shown = 1;
  d.text_shown = 1;
  request_repaint(d, true);
  if (d.frame) {
    std::lock_guard lock(d.frame_lock);
    draw_all_text(d);
    d.frame_changed = 1;
  }
}

void disp_set_columns(Display& d, int eighty) {
  // Changes only bit 0x20 of PIO port A, keeping its other bits.
  store_relaxed(*d.host.pio_a, static_cast<uint8_t>((*d.host.pio_a & ~0x20) | (eighty ? 0x20 : 0)));
  if (!d.frame) return;
  {
    std::lock_guard lock(d.frame_lock);
    draw_all_text(d);
    d.frame_changed = 1;
  }
  if (d.host.sleep_ms) d.host.sleep_ms(d.host.machine, 100); // the machine's own pause
  request_repaint(d, true);
}

void disp_reset(Display& d) {
  // With all masks at 0, graphics writes are skipped until disp_set_planes opens the planes.
  for (auto& mask : d.plane_mask) mask = 0;
  d.text_color = 7;
  d.background_color = 0;
  d.graphics_shown = 1;
  d.text_shown = 1;
  d.priority_graphics = 0;
  disp_build_palette(d);
}

void disp_setup_model(Display& d) {
  // Both models' address tables are fixed at compile time; the model only picks one when
  // drawing. What the model set-up renews is the working copy of the palette set.
  std::lock_guard lock(d.palette_lock);
  d.palettes = d.builtin_palettes;
}

void disp_set_monitor(Display& d, int colour) {
  {
    // Read by the text renderer (frame lock) and by the palette rebuild (palette lock).
    std::scoped_lock lock(d.frame_lock, d.palette_lock);
    d.host.settings->displaymode = colour;
  }
  request_repaint(d, false);
}

void disp_set_highreso(Display& d, int on) {
  {
    std::lock_guard lock(d.frame_lock);
    d.host.settings->screen_highreso = static_cast<int8_t>(on ? 1 : 0);
    if (d.frame) {
      uint8_t* f = d.frame.get();
      // Turns the existing frame over at once: each odd row copies the even row above it or
      // becomes gap pixels.
      for (int line = 0; line < kFrameHeight / 2; ++line) {
        uint8_t* odd = f + (2 * line + 1) * kRowBytes;
        if (on)
          std::memcpy(odd, odd - kRowBytes, kRowBytes);
        else
          std::memset(odd, kGapPixel, kRowBytes);
      }
      d.frame_changed = 1;
    }
  }
  // 16-line glyphs differ between the two outputs: the next repaint draws the text again.
  request_repaint(d, true);
}

void disp_set_english(Display& d, int on) {
  {
    std::lock_guard lock(d.frame_lock);
    d.host.settings->font_english = on ? 1 : 0;
  }
  request_repaint(d, true);
}

// The caller holds frame_lock, as disp_paint does. The palette is rebuilt only when the overlay's
// shown state changes.
void disp_render_all(Display& d) {
  if (!d.frame) return;
  if (d.overlay_shown || d.overlay_was_shown) {
    if (d.overlay_shown != d.overlay_was_shown) {
      d.overlay_was_shown = static_cast<int32_t>(d.overlay_shown);
      disp_build_palette(d);
    }
    overlay_draw(d, d.overlay_shown); // blank once more after it was switched off
  }
  if (d.text_dirty) {
    d.text_dirty = 0;
    d.frame_changed = 1;
    draw_all_text(d);
  }
  // Graphics also count as visible in display mode 1 while gated off.
  const bool visible = d.graphics_shown || d.host.settings->displaymode == 1;
  if (*d.host.model == 0) {
    if (d.gram_changed && d.planes_changed && d.planes_changed_2000 && visible) {
      draw_all_graphics_2000(d);
      d.gram_changed = 0;
      d.planes_changed = 0;
      d.planes_changed_2000 = 0;
      d.frame_changed = 1;
    }
  } else if (d.gram_changed && d.planes_changed && visible) {
    draw_all_graphics_80b(d);
    d.gram_changed = 0;
    d.planes_changed = 0;
    d.frame_changed = 1;
  }
}

void disp_paint(Display& d) {
  d.frame_changed = 1;
  disp_build_palette(d);
  std::lock_guard lock(d.frame_lock);
  disp_render_all(d);
}

bool disp_take_dirty(Display& d, DirtyRect& rect) {
  std::lock_guard lock(d.frame_lock);
  // The region is cleared even when nothing is returned.
  const DirtyRegion r = d.dirty;
  d.dirty = DirtyRegion();
  if (r.empty() || r.lowest_column > r.highest_column) return false;
  rect.x = static_cast<int>(r.lowest_column);
  rect.y = static_cast<int>(r.lowest_offset / kRowBytes);
  // A single model 0 byte at column 16 gives a width of 8 and, for its two rows, a height of 2.
  rect.w = static_cast<int>(r.highest_column - r.lowest_column + 8);
  rect.h = static_cast<int>(r.highest_offset / kRowBytes) - rect.y + 1;
  // The region runs one row past a cell; the bottom and right edges stop at the frame.
  if (rect.x + rect.w > kFrameWidth) rect.w = kFrameWidth - rect.x;
  if (rect.y + rect.h > kFrameHeight) rect.h = kFrameHeight - rect.y;
  return rect.w > 0 && rect.h > 0;
}

void disp_draw_cell80(Display& d, uint32_t frame_offset, const uint8_t* glyph, uint8_t layer) {
  // A cell needs 15 more rows and 8 bytes below its start, so a later offset is ignored.
  if (!d.frame || frame_offset > kFrameSize - 15 * kRowBytes - 8) return;
  draw_cell(d.frame.get() + frame_offset, glyph, d.font.glyph_lines,
            d.host.settings->screen_highreso != 0, layer, false);
}

} // namespace kite
