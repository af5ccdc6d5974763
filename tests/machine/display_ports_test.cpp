// The display control ports F4h-F7h of both models: latches that act on change, and the
// plane the processor reaches.
#include "display/composer.h"
#include "machine/display_ports.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Each latch keeps only its low bits. FDh in F4h leaves 05h, 39h in F6h leaves 09h, and FEh in F7h
// leaves 02h, which also selects plane 2. Reads of F4h and F7h answer FFh.
TEST(DisplayPorts, Mz2000LatchesKeepTheBitsInUse) {
  TestMachine t(0);
  PortScript s;
  s.out(0xF4, 0xFD).out(0xF5, 0xF7).out(0xF6, 0x39).out(0xF7, 0xFE).in(0xF4).in(0xF7);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.m.io.f4, 0x05);
  EXPECT_EQ(t.m.io.f5, 0x07);
  EXPECT_EQ(t.m.io.f6, 0x09);
  EXPECT_EQ(t.m.io.f7, 0x02);
  EXPECT_EQ(t.m.ctx.map.gram_select, 2);
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0xFF, 0xFF})) << "the ports cannot be read";
}

// F7h while the graphics window is mapped moves C000h-FFFFh to the new plane at once.
TEST(DisplayPorts, Mz2000PlaneSwitchRemapsAMappedGraphicsWindow) {
  // For each plane n from 1 to 3, selects it through F7h, maps the window with E8h B0h and writes
  // 10h·n at C100h. Then it switches planes with only F7h writes and reads C100h back.
  TestMachine t(0);
  PortScript s;
  for (uint8_t plane = 1; plane <= 3; ++plane)
    s.out(0xF7, plane).out(0xE8, 0xB0).write(0xC100, static_cast<uint8_t>(0x10 * plane));
  s.out(0xF7, 0x01).read(0xC100).out(0xF7, 0x03).read(0xC100);
  ASSERT_TRUE(t.run_script(s));
  // Plane n lands in gram_plane[n-1], at 100h from the window's start.
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(t.m.ctx.blocks.gram_plane[plane][0x100], 0x10 * (plane + 1));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0x10, 0x30}));
}

// On the MZ-80B, a write to any of the four ports lands in the F4h latch: FDh keeps 05h and F5h
// stays FFh. After E8h F0h, the window at 6000h reaches gram_plane[1] at once.
TEST(DisplayPorts, Mz80bAnswersAtAllFourPorts) {
  for (int port = 0xF4; port <= 0xF7; ++port) {
    SCOPED_TRACE(port);
    TestMachine t(1);
    PortScript s;
    s.out(0xE8, 0xF0).out(static_cast<uint8_t>(port), 0xFD).write(0x6000, 0x5A);
    ASSERT_TRUE(t.run_script(s));
    EXPECT_EQ(t.m.io.f4, 0x05);
    EXPECT_EQ(t.m.io.f5, 0xFF) << "only the F4h latch is used";
    EXPECT_EQ(t.m.ctx.map.gram_select, 1);
    EXPECT_EQ(t.m.ctx.blocks.gram_plane[1][0], 0x5A) << "the window reaches plane 2 at once";
    EXPECT_EQ(t.m.ctx.blocks.gram_plane[0][0], 0x00);
  }
}

// In the bits the latch keeps, 09h is the same as 01h, so the latch does not change. gram_select
// was cleared by hand, so a reapplied value would show up.
TEST(DisplayPorts, Mz80bSameValueChangesNothing) {
  TestMachine t(1);
  z80_out(t.m.cpu, 0xE8, 0xF0);
  z80_out(t.m.cpu, 0xF4, 0x01);
  ASSERT_EQ(t.m.ctx.map.gram_select, 1);
  t.m.ctx.map.gram_select = 0; // a change by the port would put it back
  z80_out(t.m.cpu, 0xF5, 0x09);
  EXPECT_EQ(t.m.ctx.map.gram_select, 0);
}

// The registers reach the screen composer only when their value changes.
TEST(DisplayPorts, Mz2000RegistersSetTheComposer) {
  // The pause splits the script. F5h 07h equals the reset value and must not ask for a repaint.
  // The writes after the pause then set text colour 7 and background 3 (0Bh kept to three bits),
  // show plane 0 and hide plane 1.
  TestMachine t(0);
  Display& d = t.m.disp;
  d.repaint_request = 0;
  ASSERT_TRUE(t.run_script(
      PortScript().out(0xF5, 0x07).pause().out(0xF5, 0x0F).out(0xF4, 0x0B).out(0xF6, 0x09)));
  EXPECT_EQ(d.repaint_request, 0) << "07h is the value after the reset: nothing to do";
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(d.priority_graphics, 1);
  EXPECT_EQ(d.text_color, 7);
  EXPECT_EQ(d.background_color, 3);
  EXPECT_EQ(d.plane_mask[0], 0xFF);
  EXPECT_EQ(d.plane_mask[1], 0x00);
  EXPECT_EQ(d.graphics_shown, 0) << "bit 3 hides the graphics";
}

// On the MZ-80B, F6h 05h shows only the second plane, turns the graphics on, and points the
// processor at plane 2 (gram_select 1).
TEST(DisplayPorts, Mz80bPageSelectShowsPlanes) {
  TestMachine t(1);
  Display& d = t.m.disp;
  ASSERT_TRUE(t.run_script(PortScript().out(0xF6, 0x05)));
  EXPECT_EQ(d.plane_mask[0], 0x00);
  EXPECT_EQ(d.plane_mask[1], 0xFF);
  EXPECT_EQ(d.plane_mask[2], 0x00);
  EXPECT_EQ(d.graphics_shown, 1);
  EXPECT_EQ(t.m.ctx.map.gram_select, 1);
}

// PIO port A bit 5 switches 40/80 columns: a text cell is then 16 or 8 pixels wide.
TEST(DisplayPorts, ColumnsFollowPioPortABit5) {
  // A frame must exist for text writes to produce dirty rectangles. E8h F0h has bit 5 set (80
  // columns, 8-pixel cells); E8h D0h clears it (40 columns, 16-pixel cells).
  TestMachine t(0);
  disp_create_frame(t.m.disp);
  DirtyRect r;
  ASSERT_TRUE(t.run_script(
      PortScript().out(0xE8, 0xF0).write(0xD001, 'A').pause().out(0xE8, 0xD0).write(0xD001, 'B')));
  ASSERT_TRUE(disp_take_dirty(t.m.disp, r));
  EXPECT_EQ(r.x, 8) << "80 columns: cell 1 starts at pixel 8";
  const int width80 = r.w;
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.m.io.pio_a & 0x20, 0);
  // Takes the rectangle left by the 'B' write so that the next take sees only the 'C' write.
  ASSERT_TRUE(disp_take_dirty(t.m.disp, r));
  // Cleared so that nothing from the earlier rectangle is left in `r`.
  r = DirtyRect{};
  t.m.ctx.blocks.text_vram[1] = 0;
  z80_write_byte(t.m.cpu, 0xD001, 'C');
  ASSERT_TRUE(disp_take_dirty(t.m.disp, r));
  EXPECT_EQ(r.x, 16) << "40 columns: cell 1 starts at pixel 16";
  EXPECT_GT(r.w, width80);
  disp_destroy_frame(t.m.disp);
}

} // namespace
} // namespace kite::test
