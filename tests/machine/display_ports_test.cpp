// The display control ports F4h-F7h of both models: latches that act on change, and the
// plane the processor reaches.
#include "machine/display_ports.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(DisplayPorts, Mz2000LatchesKeepTheBitsInUse) {
  TestMachine t(0);
  PortScript s;
  s.out(0xF4, 0xFD).out(0xF5, 0xF7).out(0xF6, 0x39).out(0xF7, 0xFE).in(0xF4).in(0xF7);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.m.io.f4, 0x05);
  EXPECT_EQ(t.m.io.f5, 0x07);
  EXPECT_EQ(t.m.io.f6, 0x09);
  EXPECT_EQ(t.m.io.f7, 0x02);
  EXPECT_EQ(t.m.ctx.gram_select, 2);
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0xFF, 0xFF})) << "the ports cannot be read";
}

// F7h while the graphics window is mapped moves C000h-FFFFh to the new plane at once.
TEST(DisplayPorts, Mz2000PlaneSwitchRemapsAMappedGraphicsWindow) {
  TestMachine t(0);
  PortScript s;
  for (uint8_t plane = 1; plane <= 3; ++plane)
    s.out(0xF7, plane).out(0xE8, 0xB0).write(0xC100, static_cast<uint8_t>(0x10 * plane));
  s.out(0xF7, 0x01).read(0xC100).out(0xF7, 0x03).read(0xC100);
  ASSERT_TRUE(t.run_script(s));
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(t.m.ctx.gram_plane[plane][0x100], 0x10 * (plane + 1));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0x10, 0x30}));
}

TEST(DisplayPorts, Mz80bAnswersAtAllFourPorts) {
  for (int port = 0xF4; port <= 0xF7; ++port) {
    SCOPED_TRACE(port);
    TestMachine t(1);
    PortScript s;
    s.out(0xE8, 0xF0).out(static_cast<uint8_t>(port), 0xFD).write(0x6000, 0x5A);
    ASSERT_TRUE(t.run_script(s));
    EXPECT_EQ(t.m.io.f4, 0x05);
    EXPECT_EQ(t.m.io.f5, 0xFF) << "only the F4h latch is used";
    EXPECT_EQ(t.m.ctx.gram_select, 1);
    EXPECT_EQ(t.m.ctx.gram_plane[1][0], 0x5A) << "the window reaches plane 2 at once";
    EXPECT_EQ(t.m.ctx.gram_plane[0][0], 0x00);
  }
}

TEST(DisplayPorts, Mz80bSameValueChangesNothing) {
  TestMachine t(1);
  z80_out(t.m.cpu, 0xE8, 0xF0);
  z80_out(t.m.cpu, 0xF4, 0x01);
  ASSERT_EQ(t.m.ctx.gram_select, 1);
  t.m.ctx.gram_select = 0; // a change by the port would put it back
  z80_out(t.m.cpu, 0xF5, 0x09);
  EXPECT_EQ(t.m.ctx.gram_select, 0);
}

} // namespace
} // namespace kite::test
