// The composer: text cells and graphics bytes land on exactly their pixels and layer bits,
// full renders and output switches keep the picture, and the flags bring hidden data back.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kite::test {
namespace {

// Glyph row j of code c in the fixture's font.
uint8_t glyph_row(int code, int j) { return static_cast<uint8_t>(code ^ (17 * j)); }

// Fills every video memory with a pattern and paints it, graphics shown.
void fill_and_paint(DisplayMachine& d) {
  // Byte i gets i * 7 + 3, so byte 0 holds 03h and byte 1 holds 0Ah; later tests read these values
  // back as the codes they expect to see drawn.
  for (int i = 0; i < 2048; ++i) d.text_vram[i] = static_cast<uint8_t>(i * 7 + 3);
  // Multiplier and offset differ per plane (3i, 4i + 1, 5i + 2), so the planes hold different
  // bytes at the same offset.
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 16384; ++i) d.planes[p][i] = static_cast<uint8_t>(i * (p + 3) + p);
  // Mask 7 sets all three plane bits, so each plane is drawn.
  disp_set_planes(d.m.disp, 7);
  // Marks the text layer dirty so the paint below draws every cell as well as the graphics.
  disp_redraw_text(d.m.disp);
  disp_paint(d.m.disp);
  // The region is taken and dropped so that each test begins with no dirty area left over from the
  // setup.
  DirtyRect ignored;
  disp_take_dirty(d.m.disp, ignored);
}

// The pixel a text cell should hold at (px, k) of the cell, given the byte before.
uint8_t expected_text_pixel(int code, int lines, bool highreso, bool wide, int px, int k,
                            uint8_t before) {
  // In 40 columns each font bit covers two pixels: px = 5 reads font column 2.
  const int i = wide ? px / 2 : px;
  int j;
  // An 8-line glyph fills the 16-row cell by doubling each row (k = 5 reads glyph row 2). At 15
  // kHz every odd row is a gap, whatever the glyph set.
  if (lines == 8) {
    if (!highreso && k % 2) return kGapPixel;
    j = k / 2;
  } else {
    if (!highreso && k % 2) return kGapPixel;
    j = k;
  }
  const bool dot = (glyph_row(code, j) >> (7 - i)) & 1;
  // Only the text bit is replaced; the graphics bits of the old pixel stay.
  return static_cast<uint8_t>((before & ~kLayerText) | (dot ? kLayerText : 0));
}

TEST(ComposerText, WriteChangesExactlyItsCellAndDirtyRegion) {
  struct Case {
    const char* name;
    int eighty, lines, highreso, offset;
  };
  // Offsets sit on cell edges: last column (79 or 39), first column, and row 24, the bottom row of
  // 25, so clipping of the dirty region is exercised.
  const Case cases[] = {
      {"80 columns, 8 lines, 24 kHz", 1, 8, 1, 80 * 3 + 5},
      {"40 columns, 8 lines, 24 kHz", 0, 8, 1, 40 * 7 + 39},
      {"80 columns, 8 lines, 15 kHz", 1, 8, 0, 80 * 12 + 79},
      {"40 columns, 16 lines, 24 kHz", 0, 16, 1, 40 * 24 + 0},
      {"80 columns, 16 lines, 15 kHz", 1, 16, 0, 80 * 24 + 79},
      {"40 columns, 16 lines, 15 kHz", 0, 16, 0, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayMachine d(0, c.highreso);
    font_select_set(d.m.disp, c.lines == 16 ? 1 : 0);
    disp_set_columns(d.m.disp, c.eighty);
    fill_and_paint(d);
    const auto before = d.snapshot();

    const int code = 0xA5;
    d.text_vram[c.offset] = code;
    disp_text_written(d.m.disp, c.offset);

    const int columns = c.eighty ? 80 : 40, width = c.eighty ? 8 : 16;
    // Example: offset 80 * 3 + 5 in 80 columns gives x0 = 5 * 8 = 40 and y0 = 3 * 16 = 48; 40 * 7
    // + 39 in 40 columns gives x0 = 39 * 16 = 624, y0 = 112.
    const int x0 = (c.offset % columns) * width, y0 = (c.offset / columns) * 16;
    int changed = 0;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint8_t old = before[y * kFrameWidth + x];
        const bool inside = x >= x0 && x < x0 + width && y >= y0 && y < y0 + 16;
        const uint8_t want =
            inside ? expected_text_pixel(code, c.lines, c.highreso, !c.eighty, x - x0, y - y0, old)
                   : old;
        if (d.pixel(x, y) != want) {
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(d.pixel(x, y))
                        << ", expected " << int(want);
          // Stops at the first wrong pixel rather than reporting every pixel of a misplaced cell.
          return;
        }
        // Counts real changes so the test fails if the write left the frame untouched.
        changed += d.pixel(x, y) != old;
      }
    EXPECT_GT(changed, 0);
    DirtyRect r;
    ASSERT_TRUE(disp_take_dirty(d.m.disp, r));
    EXPECT_EQ(r.x, x0);
    EXPECT_EQ(r.y, y0);
    // For column 79 in 80 columns, x0 = 632, so the width is min(15, kFrameWidth - 632).
    EXPECT_EQ(r.w, std::min(width + 7, kFrameWidth - x0)) << "7 pixels past the cell, clipped";
    // Row 24 starts at y0 = 384, so 384 + 17 is compared with the frame height.
    EXPECT_EQ(r.h, y0 + 17 > kFrameHeight ? kFrameHeight - y0 : 17) << "one row past the cell";
    EXPECT_FALSE(disp_take_dirty(d.m.disp, r)) << "taking the region empties it";
    EXPECT_TRUE(d.m.disp.redraw_request);
    EXPECT_TRUE(d.m.disp.frame_changed);
  }
}

TEST(ComposerText, OffsetsBelowTheScreenDrawNothing) {
  for (int eighty : {1, 0}) {
    DisplayMachine d;
    disp_set_columns(d.m.disp, eighty);
    fill_and_paint(d);
    const auto before = d.snapshot();
    // 80 * 25 = 2000 and 40 * 25 = 1000 cells fill the screen; every offset from there to 2047
    // must be ignored.
    for (int offset = eighty ? 2000 : 1000; offset < 2048; ++offset) {
      d.text_vram[offset] = 0xFF;
      disp_text_written(d.m.disp, offset);
    }
    EXPECT_EQ(d.snapshot(), before) << eighty;
    DirtyRect r;
    EXPECT_FALSE(disp_take_dirty(d.m.disp, r));
  }
}

TEST(ComposerText, GateHidesTextOnTheGreenMonitorAndBringsItBack) {
  DisplayMachine d;
  fill_and_paint(d);
  // With the gate set, all 16 palette entries become the same colour, so nothing is visible.
  disp_set_gate(d.m.disp, 1);
  disp_build_palette(d.m.disp);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.m.disp.color_table[i], (Rgb{2, 1, 1}));

  // Written while the gate is off: not drawn on the green monitor.
  d.text_vram[0] = 0xFF;
  disp_text_written(d.m.disp, 0);
  EXPECT_EQ(d.pixel(0, 0) & kLayerText, 0) << "the old glyph of code 03h has no dot at (0,0)";

  // Reopening the gate and painting must draw the cell that was written while closed.
  disp_set_gate(d.m.disp, 0);
  disp_paint(d.m.disp);
  for (int k = 0; k < 16; ++k)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(d.pixel(x, k), expected_text_pixel(0xFF, 8, true, false, x, k, d.pixel(x, k)));
  EXPECT_EQ(d.m.disp.color_table[8], (Rgb{1, 253, 1}));
}

TEST(ComposerText, ColumnSwitchRedrawsAndWaitsThroughTheHost) {
  DisplayMachine d;
  fill_and_paint(d);
  const int slept = d.host.slept_ms;
  disp_set_columns(d.m.disp, 0);
  // Bit 20h of port A follows the column setting: clear for 40, set for 80.
  EXPECT_EQ(d.m.io.pio_a & 0x20, 0);
  EXPECT_EQ(d.host.slept_ms, slept + 100);
  EXPECT_TRUE(d.m.disp.repaint_request);
  // Cell 1 of a 40-column row: pixels 16-31 show the glyph of text VRAM byte 1, doubled.
  const int code = d.text_vram[1];
  // Checked without a paint: the column switch redraws the text at once. Pixel 16 + 2n shows font
  // column n.
  for (int x = 16; x < 32; ++x)
    EXPECT_EQ((d.pixel(x, 0) & kLayerText) != 0,
              ((glyph_row(code, 0) >> (7 - (x - 16) / 2)) & 1) != 0)
        << x;
  disp_set_columns(d.m.disp, 1);
  EXPECT_EQ(d.m.io.pio_a & 0x20, 0x20);
}

TEST(ComposerText, CellWriteDoesNotCancelAPendingFullRedraw) {
  // 16-line glyphs: the odd glyph rows exist only in 24 kHz output. A cell written between
  // the output switch and the repaint must not leave the other cells half drawn.
  DisplayMachine d(0, 0);
  font_select_set(d.m.disp, 1);
  fill_and_paint(d);
  // The switch to 24 kHz requests a full redraw; the single-cell write that follows must not clear
  // that request.
  disp_set_highreso(d.m.disp, 1);
  disp_text_written(d.m.disp, 5);
  disp_paint(d.m.disp);
  const int code = d.text_vram[0];
  for (int k = 0; k < 16; ++k)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(d.pixel(x, k) & kLayerText, ((glyph_row(code, k) >> (7 - x)) & 1) ? kLayerText : 0)
          << x << "," << k;
}

TEST(ComposerText, RedrawTextDrawsNowOrAtTheNextRepaint) {
  DisplayMachine d;
  fill_and_paint(d);
  ASSERT_FALSE(d.m.disp.text_dirty);
  d.text_vram[0] = 0xFF; // stored without a write notice, as the internal IPL does
  disp_redraw_text(d.m.disp);
  EXPECT_TRUE(d.m.disp.text_dirty);
  EXPECT_TRUE(d.m.disp.repaint_request);
  EXPECT_EQ(d.pixel(0, 0) & kLayerText, 0);
  disp_paint(d.m.disp);
  EXPECT_EQ(d.pixel(0, 0) & kLayerText, kLayerText);
  EXPECT_FALSE(d.m.disp.text_dirty);

  disp_set_background(d.m.disp, 1); // a register write marks the text layer dirty
  d.text_vram[0] = 0x00;
  disp_redraw_text(d.m.disp);
  EXPECT_EQ(d.pixel(0, 0) & kLayerText, 0) << "drawn at once";
}

TEST(ComposerOutput, FifteenKilohertzRowsAreGaps) {
  DisplayMachine d;
  fill_and_paint(d);
  disp_set_highreso(d.m.disp, 0);
  d.text_vram[81] = 0x77;
  disp_text_written(d.m.disp, 81);
  d.planes[1][5] = 0xFF;
  disp_gram_written(d.m.disp, 1, 5);
  // Overlay shown as well, so the gap rows must hold even then.
  d.m.disp.overlay_shown = 1;
  disp_paint(d.m.disp);
  // At 15 kHz every odd row of the whole frame is the gap pixel in the gap colour, whatever text,
  // graphics or overlay lie there.
  for (int y = 1; y < kFrameHeight; y += 2)
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(d.pixel(x, y), kGapPixel) << x << "," << y;
      ASSERT_EQ(d.color(x, y), (Rgb{1, 1, 2}));
    }
  // Plane 1 offset 5 is row 0, byte 5: x = 5 * 8 = 40, frame bit 2.
  EXPECT_EQ(d.pixel(40, 0) & 2, 2) << "graphics on the even row";
}

TEST(ComposerOutput, SwitchingOutputKeepsGraphicsWithoutReadingGram) {
  DisplayMachine d;
  fill_and_paint(d);
  const auto before = d.snapshot();
  // Memory changed behind the composer's back shows whether a switch reads it again.
  for (uint8_t* plane : d.planes) std::fill(plane, plane + kGramPlaneSize, 0);
  disp_set_highreso(d.m.disp, 0);
  disp_set_highreso(d.m.disp, 1);
  disp_paint(d.m.disp);
  for (int y = 0; y < kFrameHeight; y += 2)
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(d.pixel(x, y) & kLayerGraphics, before[y * kFrameWidth + x] & kLayerGraphics);
      // At 24 kHz each graphics row fills two frame rows, so row y + 1 must match row y of the old
      // frame.
      ASSERT_EQ(d.pixel(x, y + 1) & kLayerGraphics, before[y * kFrameWidth + x] & kLayerGraphics);
    }
}

TEST(ComposerGraphics, BytesLandOnTheirPixels) {
  struct Case {
    const char* name;
    int model, highreso, plane, offset;
    uint8_t value;
    int x0, y0, pixel_width; // the byte's leftmost pixel; 1 or 2 pixels a bit
  };
  // MZ-2000 rows are 80 bytes: 803 is row 10, byte 3, so x0 = 24, y0 = 20; 15999 is row 199, byte
  // 79, so x0 = 632, y0 = 398. MZ-80B rows are 40 bytes of 16 pixels: 403 gives x0 = 48; 7999
  // gives x0 = 624, y0 = 398.
  const Case cases[] = {
      {"MZ-2000, 24 kHz", 0, 1, 2, 80 * 10 + 3, 0x81, 24, 20, 1},
      {"MZ-2000, 15 kHz", 0, 0, 0, 15999, 0x3C, 632, 398, 1},
      {"MZ-80B, 24 kHz", 1, 1, 1, 40 * 10 + 3, 0x05, 48, 20, 2},
      {"MZ-80B, 15 kHz", 1, 0, 0, 7999, 0xF0, 624, 398, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayMachine d(c.model, c.highreso);
    disp_set_planes(d.m.disp, 7);
    disp_paint(d.m.disp);
    DirtyRect r;
    disp_take_dirty(d.m.disp, r);
    const auto before = d.snapshot();
    d.planes[c.plane][c.offset] = c.value;
    if (c.model == 0)
      disp_gram_written(d.m.disp, c.plane, c.offset);
    else
      disp_gram80b_written(d.m.disp, c.plane, c.offset);
    const uint8_t bit = static_cast<uint8_t>(1 << c.plane);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        uint8_t want = before[y * kFrameWidth + x];
        // x >= x0 is tested as well, since division truncates toward zero: x0 - 1 would give px =
        // 0.
        const int px = (x - c.x0) / c.pixel_width;
        if (x >= c.x0 && px < 8 && (y == c.y0 || y == c.y0 + 1)) {
          const bool dot = (c.value >> px) & 1; // least significant bit leftmost
          // At 15 kHz the second row is a gap and keeps its old value.
          if (y == c.y0 || c.highreso) want = static_cast<uint8_t>((want & ~bit) | (dot ? bit : 0));
        }
        ASSERT_EQ(d.pixel(x, y), want) << x << "," << y;
      }
    ASSERT_TRUE(disp_take_dirty(d.m.disp, r));
    EXPECT_EQ(r.x, c.x0);
    EXPECT_EQ(r.y, c.y0);
    // The dirty height is 2 in both outputs, covering the gap row at 15 kHz.
    EXPECT_EQ(r.w, std::min(8 * c.pixel_width + 7, kFrameWidth - c.x0));
    EXPECT_EQ(r.h, 2);
  }
}

TEST(ComposerGraphics, HiddenPlaneWritesShowOnceThePlaneIsShown) {
  for (int model : {0, 1}) {
    SCOPED_TRACE(model ? "MZ-80B" : "MZ-2000");
    DisplayMachine d(model);
    // Setup has set no plane mask, so plane 1 is hidden at this point.
    disp_paint(d.m.disp);
    const auto before = d.snapshot();
    d.planes[1][42] = 0xFF;
    if (model == 0)
      disp_gram_written(d.m.disp, 1, 42);
    else
      disp_gram80b_written(d.m.disp, 1, 42);
    EXPECT_EQ(d.snapshot(), before) << "a hidden plane is skipped";

    disp_set_planes(d.m.disp, 2);
    disp_paint(d.m.disp);
    // The address function gives the frame index of the byte's leftmost pixel; t + kFrameWidth is
    // the row below it at 24 kHz.
    const uint32_t t = model == 0 ? disp_gram_address(42) : disp_gram80b_address(42);
    EXPECT_EQ(d.m.disp.frame[t] & 2, 2);
    EXPECT_EQ(d.m.disp.frame[t + kFrameWidth] & 2, 2);
  }
}

TEST(ComposerGraphics, PlaneShownBeforeAnOutputSwitchStillAppears) {
  DisplayMachine d;
  d.planes[0][100] = 0xFF;
  disp_gram_written(d.m.disp, 0, 100); // hidden: skipped
  disp_set_planes(d.m.disp, 1);
  // The switch between showing the plane and painting must not drop the pending plane render.
  disp_set_highreso(d.m.disp, 0); // before the repaint that would draw the plane
  disp_paint(d.m.disp);
  EXPECT_EQ(d.m.disp.frame[disp_gram_address(100)] & 1, 1);
}

TEST(ComposerGraphics, FullRenderKeepsTextAndMasksMz80bPlanes) {
  DisplayMachine d(1);
  fill_and_paint(d);
  const auto text_before = d.snapshot();
  // Mask 1 leaves only frame bit 1 possible, so bit 2 must be clear on every pixel after the full
  // render.
  disp_set_planes(d.m.disp, 1); // MZ-80B: plane 2 hidden
  disp_paint(d.m.disp);
  bool any_plane1 = false;
  for (int i = 0; i < kFrameSize; ++i) {
    ASSERT_EQ(d.m.disp.frame[i] & kLayerText, text_before[i] & kLayerText);
    ASSERT_EQ(d.m.disp.frame[i] & 2, 0);
    any_plane1 |= (d.m.disp.frame[i] & 1) != 0;
  }
  EXPECT_TRUE(any_plane1);
}

TEST(ComposerColour, TextOverGraphicsFollowsPriority) {
  DisplayMachine d;
  // The display mode value is taken from the context as it stands.
  d.m.ctx.display.displaymode = 1;
  for (int p = 0; p < 3; ++p) d.planes[p][0] = 0xFF; // white graphics at (0..7, 0)
  // Glyph row 0 of 80h is 80h, so only x = 0 carries text and x = 1 shows the white graphics.
  d.text_vram[0] = 0x80;                             // glyph row 0 = 80h: dot at x = 0
  disp_set_planes(d.m.disp, 7);
  disp_redraw_text(d.m.disp);
  disp_set_text_attr(d.m.disp, 0x02);
  disp_paint(d.m.disp);
  EXPECT_EQ(d.color(0, 0), kDigitalColors[2]) << "text in front: red";
  EXPECT_EQ(d.color(1, 0), kDigitalColors[7]);
  // 0Ah differs from 02h only in bit 08h, which moves graphics in front.
  disp_set_text_attr(d.m.disp, 0x0A);
  disp_paint(d.m.disp);
  EXPECT_EQ(d.color(0, 0), kDigitalColors[7]) << "graphics in front: white";
}

TEST(ComposerReset, ClearAndResetEmptiesVideoMemory) {
  DisplayMachine d;
  fill_and_paint(d);
  // Sets values that the reset must restore: text colour 7 and text in front.
  disp_set_text_attr(d.m.disp, 0x0B);
  disp_clear_and_reset(d.m);
  for (int i = 0; i < kTextVramSize; ++i) ASSERT_EQ(d.text_vram[i], 0);
  for (uint8_t* plane : d.planes)
    for (int i = 0; i < kGramPlaneSize; ++i) ASSERT_EQ(plane[i], 0);
  EXPECT_EQ(d.m.disp.text_color, 7);
  EXPECT_EQ(d.m.disp.priority_graphics, 0);
}

// No disp_create_frame: the calls must store settings only, and the column switch does not sleep.
TEST(ComposerFrame, OperationsWithoutAFrameOnlyKeepState) {
  CountingHost host;
  Machine m;
  ASSERT_TRUE(mem_allocate(m));
  m.cpu.host = &host;
  disp_text_written(m.disp, 3);
  disp_gram_written(m.disp, 0, 3);
  disp_set_highreso(m.disp, 0);
  disp_set_columns(m.disp, 0);
  disp_set_background(m.disp, 3);
  disp_paint(m.disp);
  EXPECT_EQ(m.disp.background_color, 3);
  EXPECT_EQ(m.ctx.display.screen_highreso, 0);
  EXPECT_EQ(host.slept_ms, 0);
  DirtyRect r;
  EXPECT_FALSE(disp_take_dirty(m.disp, r));
}

TEST(ComposerThreads, WritesAndPaintsRunSideBySide) {
  // The emulation thread draws while the paint path renders and takes the dirty region;
  // meaningful above all under ThreadSanitizer.
  DisplayMachine d;
  fill_and_paint(d);
  std::atomic<bool> done{false};
  std::thread emulation([&] {
    // Stores go through atomic_ref so the paint thread's reads of the same bytes are not a data
    // race.
    auto store = [](uint8_t& byte, int v) {
      std::atomic_ref<uint8_t>(byte).store(static_cast<uint8_t>(v), std::memory_order_relaxed);
    };
    for (int n = 0; n < 20000; ++n) {
      store(d.text_vram[n % 2000], n);
      store(d.planes[n % 3][n % 16000], n * 3);
      disp_text_written(d.m.disp, n % 2000);
      disp_gram_written(d.m.disp, n % 3, n % 16000);
      if (n % 5000 == 0) disp_set_planes(d.m.disp, 7);
    }
    done = true;
  });
  int passes = 0;
  // Runs at least 10 passes even if the emulation thread finishes first.
  while (!done || passes < 10) {
    DirtyRect r;
    disp_take_dirty(d.m.disp, r);
    disp_paint(d.m.disp);
    // Switches glyph sets every 50 passes while writes go on.
    if (passes % 50 == 0) disp_set_english(d.m.disp, passes % 100 == 0);
    ++passes;
  }
  emulation.join();
  // After the join, one redraw and paint give a frame that depends only on the final memory.
  disp_set_english(d.m.disp, 0);
  disp_redraw_text(d.m.disp);
  disp_paint(d.m.disp);
  // Cell 1999 is column 79, row 24 in 80 columns: x = 632, y = 384. Its 8-line glyph is doubled,
  // so row k reads glyph row k / 2, and the shift by 7 picks font column 0.
  const int code = d.text_vram[1999];
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(d.pixel(79 * 8, 24 * 16 + k) & kLayerText,
              ((glyph_row(code, k / 2) >> 7) & 1) ? kLayerText : 0);
}

} // namespace
} // namespace kite::test
