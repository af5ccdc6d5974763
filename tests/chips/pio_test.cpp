// The Z80 PIO alone: port B's control sequence (vector, mask, interrupt off) and which key
// changes interrupt.
#include "chips/pio.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(ChipPio, ControlSequence) {
  struct Step {
    uint8_t value;
    PioControl result;
    int32_t state;
    uint8_t vector, mask;
  };
  const Step steps[] = {
      {0x03, PioControl::kNone, 1, 0x00, 0x00}, // the vector next
      {0x21, PioControl::kNone, 0, 0x00, 0x00}, // an odd value is no vector: ignored
      {0x03, PioControl::kNone, 1, 0x00, 0x00},
      {0x20, PioControl::kNone, 0, 0x20, 0x00},     // vector 20h
      {0xB7, PioControl::kNone, 2, 0x20, 0x00},     // the mask next (x0x10111)
      {0xFC, PioControl::kWatchRow, 0, 0x20, 0x03}, // bits 0 and 1 watched
      {0x0F, PioControl::kNone, 0, 0x20, 0x03},     // a mode word: nothing modelled
      {0xCF, PioControl::kInterruptOff, 0, 0x00, 0x00},
      {0x97, PioControl::kNone, 2, 0x00, 0x00},
      {0x7F, PioControl::kWatchRow, 0, 0x00, 0x80},
  };
  Pio pio;
  for (const Step& s : steps) {
    SCOPED_TRACE(int{s.value});
    EXPECT_EQ(pio_b_control(pio, s.value), s.result);
    EXPECT_EQ(pio.b_ctl_state, s.state);
    EXPECT_EQ(pio.b_vector, s.vector);
    EXPECT_EQ(pio.b_mask, s.mask);
  }
  pio_reset(pio);
  EXPECT_EQ(pio.b_ctl_state, 0);
  EXPECT_EQ(pio.b_vector, 0);
  EXPECT_EQ(pio.b_mask, 0);
}

TEST(ChipPio, OnlyWatchedBitsInterrupt) {
  Pio pio;
  pio_b_control(pio, 0x03);
  pio_b_control(pio, 0x10);
  pio_b_control(pio, 0x97);
  pio_b_control(pio, 0xFD); // bit 1 only
  uint8_t vector = 0;
  EXPECT_FALSE(pio_b_interrupt(pio, 0x01, vector));
  EXPECT_FALSE(pio_b_interrupt(pio, 0x00, vector));
  EXPECT_TRUE(pio_b_interrupt(pio, 0x03, vector));
  EXPECT_EQ(vector, 0x10);
  pio_b_control(pio, 0xCF);
  EXPECT_FALSE(pio_b_interrupt(pio, 0xFF, vector)) << "interrupt off";
}

} // namespace
} // namespace kite::test
