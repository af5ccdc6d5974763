// The 8255 alone: the reset latches, changed bits of port A, port B keeping what it returned,
// and the control word's bit set/reset of port C.
#include "chips/ppi.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(ChipPpi, ResetAndLatches) {
  Ppi ppi{1, 2, 3, 4};
  ppi_reset(ppi, 0xF7);
  EXPECT_EQ(ppi.a, 0xF7);
  EXPECT_EQ(ppi.b, 0xFF);
  EXPECT_EQ(ppi.c, 0x58);
  EXPECT_EQ(ppi.ctl, 0x02);
  EXPECT_EQ(ppi_write_a(ppi, 0xE7), 0x10) << "the changed bits";
  EXPECT_EQ(ppi.a, 0xE7);
  EXPECT_EQ(ppi_write_a(ppi, 0xE7), 0x00);
  EXPECT_EQ(ppi_read_b(ppi, 0x3E), 0x3E);
  EXPECT_EQ(ppi.b, 0x3E);
  ppi_write_c(ppi, 0x81);
  EXPECT_EQ(ppi.c, 0x81);
}

TEST(ChipPpi, BitSetResetOfPortC) {
  struct Case {
    uint8_t c_before, control;
    bool bit_word;
    uint8_t c_after;
  };
  const Case cases[] = {
      {0x00, 0x01, true, 0x01},  // set bit 0
      {0xFF, 0x00, true, 0xFE},  // reset bit 0
      {0x58, 0x0F, true, 0xD8},  // set bit 7
      {0x58, 0x08, true, 0x48},  // reset bit 4
      {0x58, 0x7B, true, 0x78},  // bits 4-6 of the word are ignored: set bit 5
      {0x58, 0x82, false, 0x58}, // a mode word
      {0x58, 0x80, false, 0x58},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int{k.control});
    Ppi ppi{0, 0, k.c_before, 0};
    uint8_t c = k.c_before;
    EXPECT_EQ(ppi_bit_set_reset(ppi, k.control, c), k.bit_word);
    EXPECT_EQ(c, k.c_after);
    EXPECT_EQ(ppi.c, k.c_before) << "the caller writes port C";
  }
}

} // namespace
} // namespace kite::test
