// The 8253 alone: counters computed from a clock count, the cascade, access modes and the
// restart, with no machine around it.
#include "chips/pit.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Counts are measured from the reset time, so a nonzero start shows that the counters take clock
// differences rather than absolute clocks.
constexpr uint64_t kStart = 1'000'000;
constexpr int64_t kKhz = 4000; // 128 clocks a 31.25 kHz tick

// Two reads in a row return the low byte and then the high byte, as long as the counter's access
// mode is low-then-high, which needs a control word such as 30h first.
uint16_t read_word(Pit& pit, int n, uint64_t now) {
  const uint8_t lo = pit_read(pit, n, now, kKhz);
  const uint8_t hi = pit_read(pit, n, now, kKhz);
  return static_cast<uint16_t>(lo | hi << 8);
}

TEST(ChipPit, ResetCountsAndTheCascade) {
  Pit pit;
  pit_reset(pit, kStart);
  EXPECT_EQ(pit_value(pit, 0, kStart, kKhz), 31250);
  EXPECT_EQ(pit_value(pit, 1, kStart, kKhz), 43200);
  EXPECT_EQ(pit_value(pit, 2, kStart, kKhz), 0);
  pit.reload[0] = 100, pit.reload[1] = 50, pit.reload[2] = 0; // 0 counts 65536
  struct Case {
    uint64_t ticks;
    uint16_t c0, c1, c2;
  };
  // Each tick steps counter 0, each reload of counter 0 steps counter 1, and each reload of
  // counter 1 steps counter 2. For example, 15705 ticks give counter 0 100 - 5 = 95, counter 1 50
  // - 7 = 43, and counter 2 0 - 3 wrapping to 65533.
  const Case cases[] = {
      {0, 100, 50, 0},
      {99, 1, 50, 0},
      {100, 100, 49, 0},
      {100 * 50, 100, 50, 65535},
      {100 * 50 * 3 + 100 * 7 + 5, 95, 43, 65533},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    // At 4000 kHz, 128 clocks make one tick.
    const uint64_t now = kStart + c.ticks * 128;
    EXPECT_EQ(pit_value(pit, 0, now, kKhz), c.c0);
    EXPECT_EQ(pit_value(pit, 1, now, kKhz), c.c1);
    EXPECT_EQ(pit_value(pit, 2, now, kKhz), c.c2);
  }
}

TEST(ChipPit, TickLengthFollowsTheProcessorClock) {
  Pit pit;
  pit_reset(pit, 0);
  // 2560 clocks are 10 ticks at 256 clocks a tick, but 20 ticks at the unpaced 128.
  EXPECT_EQ(pit_value(pit, 0, 256 * 10, 8000), 31240) << "8 MHz: 256 clocks a tick";
  EXPECT_EQ(pit_value(pit, 0, 256 * 10, 0), 31230) << "unpaced counts as 4 MHz";
  EXPECT_EQ(pit_value(pit, 0, 2560, 10), static_cast<uint16_t>(31250 - 2560))
      << "below 31.25 kHz one tick a clock";
}

TEST(ChipPit, AccessModesWritesAndReads) {
  Pit pit;
  pit_reset(pit, kStart);
  pit_control(pit, 0x10); // counter 0, low byte only
  pit_write(pit, 0, 0x34, kStart);
  EXPECT_EQ(pit.reload[0], 0x0034);
  EXPECT_EQ(pit_read(pit, 0, kStart, kKhz), 0x34);
  EXPECT_EQ(pit_read(pit, 0, kStart, kKhz), 0x34);
  pit_control(pit, 0x60); // counter 1, high byte only
  pit_write(pit, 1, 0x12, kStart);
  EXPECT_EQ(pit.reload[1], 0x1200);
  EXPECT_EQ(pit_read(pit, 1, kStart, kKhz), 0x12);
  pit_control(pit, 0xB0); // counter 2, low then high: the toggle is shared by reads and writes
  pit_write(pit, 2, 0x78, kStart);
  EXPECT_EQ(pit_read(pit, 2, kStart, kKhz), 0x00) << "a read after a low-byte write is the high";
  pit_write(pit, 2, 0x56, kStart);
  EXPECT_EQ(pit.reload[2], 0x0056);
  const Pit before = pit;
  pit_control(pit, 0x80); // counter latch: nothing changes
  pit_control(pit, 0xC0); // select 3: nothing
  for (int n = 0; n < 3; ++n) EXPECT_EQ(pit.access[n], before.access[n]);
  pit_control(pit, 0x30);
  pit_write(pit, 0, 0x10, kStart);
  pit_write(pit, 0, 0x27, kStart);
  // Control word 30h makes counter 0 take the low byte and then the high byte, so the reload is
  // 2710h, or 10000. After 3 ticks the counter reads 9997.
  EXPECT_EQ(read_word(pit, 0, kStart + 128 * 3), 0x2710 - 3);
  EXPECT_EQ(pit.read_time[0], kStart + 128 * 3);
}

TEST(ChipPit, AWriteRestartsEveryCounter) {
  Pit pit;
  pit_reset(pit, kStart);
  pit_write(pit, 1, 0, kStart + 5000);
  // Writing only counter 1 still moves the start time of all three counters.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(pit.start[n], static_cast<int64_t>(kStart + 5000));
  pit_restart(pit, kStart + 9000);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(pit.start[n], static_cast<int64_t>(kStart + 9000));
  EXPECT_EQ(pit.read_time[0], kStart) << "a restart leaves the read times";
}

} // namespace
} // namespace kite::test
