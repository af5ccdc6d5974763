// A board in a running machine: a Z80 program reads the board's ports and has the board
// raise interrupts, as software on the emulated machine does.
#include "board_rig.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(BoardMachine, AProgramReachesTheBoardsPortsAndInterrupts) {
  TestMachine tm;
  BoardRig rig(tm.m);
  TestBoardControl* b = rig.add(0);
  b->info.first_port = 0xFE;
  b->info.port_count = 4;
  b->in_value = 0xB7;
  b->irq_port = 0x01;
  rig.load(); // after the machine's own ports, as at a reset
  ASSERT_TRUE(tm.load("boards_ports"));

  ASSERT_TRUE(tm.run(200'000));
  EXPECT_EQ(tm.ram(0xB000), 0xB7);
  EXPECT_EQ(tm.ram(0xB001), 0xB7);
  EXPECT_EQ(tm.ram(0xB002), 0xFF); // past the board's range
  EXPECT_EQ(b->irq_result, 0);     // the second request, refused while the first was pending
  EXPECT_EQ(tm.ram(0xB003), 1);    // the first was taken once
  EXPECT_EQ(tm.ram(0xB004), 0);    // the refused one never
}

} // namespace
} // namespace kite::test
