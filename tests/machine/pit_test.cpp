// The 8253: counters computed from the clock count, access modes, restarts, readiness.
#include "machine/pit.h"
#include "machine/ports.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

constexpr uint64_t kStart = 1'000'000;

// A machine whose counters started at kStart.
struct PitMachine : TestMachine {
  PitMachine() {
    m.cpu.clock = kStart;
    pit_reset(m);
  }
  uint16_t read_word(int n) {
    uint8_t lo = z80_in(m.cpu, 0xE4 + n);
    uint8_t hi = z80_in(m.cpu, 0xE4 + n);
    return static_cast<uint16_t>(lo | hi << 8);
  }
};

TEST(Pit, CounterZeroCountsDownOncePerTickAndWraps) {
  PitMachine t;
  t.m.cpu.clock = kStart + 128 * 31250;
  EXPECT_EQ(z80_in(t.m.cpu, 0xE4), 0x12) << "low byte of 31250 first";
  EXPECT_EQ(z80_in(t.m.cpu, 0xE4), 0x7A);
  t.m.cpu.clock += 128;
  EXPECT_EQ(t.read_word(0), 31249);
  EXPECT_EQ(t.m.pit.read_time[0], kStart + 128 * 31251);
  t.m.cpu.clock = kStart + 127;
  EXPECT_EQ(t.read_word(0), 31250);
}

TEST(Pit, CascadeOfTheThreeCounters) {
  PitMachine t;
  t.m.pit.reload[0] = 100;
  t.m.pit.reload[1] = 50;
  t.m.pit.reload[2] = 0; // 65536
  const uint64_t tick = 128;
  struct Case {
    uint64_t ticks;
    uint16_t c0, c1, c2;
  };
  const Case cases[] = {
      {0, 100, 50, 0},
      {99, 1, 50, 0},
      {100, 100, 49, 0},
      {100 * 50, 100, 50, 65535},
      {100 * 50 * 3 + 100 * 7 + 5, 95, 43, 65533},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    t.m.cpu.clock = kStart + c.ticks * tick;
    EXPECT_EQ(pit_value(t.m, 0), c.c0);
    EXPECT_EQ(pit_value(t.m, 1), c.c1);
    EXPECT_EQ(pit_value(t.m, 2), c.c2);
  }
  t.m.pit.reload[0] = 0; // divides by 65536
  t.m.cpu.clock = kStart + 65536 * tick * 2;
  EXPECT_EQ(pit_value(t.m, 1), 48);
}

TEST(Pit, TicksFollowTheClockInForce) {
  PitMachine t;
  z80_set_clock(t.m.cpu, 8000); // 256 clocks a tick
  t.m.cpu.clock = kStart + 256 * 10;
  EXPECT_EQ(pit_value(t.m, 0), 31240);
  z80_set_clock(t.m.cpu, 0); // unpaced counts as 4 MHz
  EXPECT_EQ(pit_value(t.m, 0), 31230);
  z80_set_clock(t.m.cpu, 10); // below one clock a tick: a tick per clock, no fault
  EXPECT_EQ(pit_value(t.m, 0), static_cast<uint16_t>(31250 - 2560));
}

TEST(Pit, AccessModesAndTheSharedToggle) {
  PitMachine t;
  auto out = [&](int port, uint8_t v) { z80_out(t.m.cpu, port, v); };
  out(0xE7, 0x10); // counter 0, low byte only
  out(0xE4, 0x34);
  EXPECT_EQ(t.m.pit.reload[0], 0x0034);
  EXPECT_EQ(z80_in(t.m.cpu, 0xE4), 0x34);
  EXPECT_EQ(z80_in(t.m.cpu, 0xE4), 0x34);
  out(0xE7, 0x60); // counter 1, high byte only
  out(0xE5, 0x12);
  EXPECT_EQ(t.m.pit.reload[1], 0x1200);
  EXPECT_EQ(z80_in(t.m.cpu, 0xE5), 0x12);
  out(0xE7, 0xB0); // counter 2, low then high
  out(0xE6, 0x78); // low byte; the next access is the high byte
  EXPECT_EQ(z80_in(t.m.cpu, 0xE6), 0x00) << "a read after a low-byte write takes the high byte";
  out(0xE6, 0x56); // back to the low byte
  EXPECT_EQ(t.m.pit.reload[2], 0x0056);
  const int toggle = t.m.pit.access[2];
  out(0xE7, 0x80); // counter latch: no change
  EXPECT_EQ(t.m.pit.access[2], toggle);
  int before[3] = {t.m.pit.access[0], t.m.pit.access[1], t.m.pit.access[2]};
  t.m.ctx.run.io_ready = 0;
  out(0xE7, 0xC0); // select 3: nothing but readiness
  EXPECT_EQ(t.m.ctx.run.io_ready, kIoReadyPit);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(t.m.pit.access[n], before[n]);
}

TEST(Pit, WritesAndRestartPortsRestartEveryCounter) {
  PitMachine t;
  t.m.cpu.clock = kStart + 5000;
  z80_out(t.m.cpu, 0xE5, 0x00);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(t.m.pit.start[n], static_cast<int64_t>(kStart + 5000));
  for (int port = 0xF0; port <= 0xF3; ++port) {
    t.m.cpu.clock += 100;
    z80_out(t.m.cpu, port, 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(t.m.pit.start[n], static_cast<int64_t>(t.m.cpu.clock));
  }
  EXPECT_EQ(z80_in(t.m.cpu, 0xF0), 0xFF);
  EXPECT_EQ(z80_in(t.m.cpu, 0xE7), 0xFF);
}

// Without the automatic readiness the counters answer only once E7h has been written.
TEST(Pit, ProgramMustWriteTheControlPortFirst) {
  TestMachine t;
  t.m.ctx.memory.enable_autoinitio_reset = 0;
  io_port_reset(t.m, false);
  PortScript s;
  s.in(0xE4).in(0xE4).out(0xE5, 0x99).out(0xE7, 0x74).out(0xE5, 10).out(0xE5, 0).in(0xE5).in(0xE5);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0xFF, 0xFF, 10, 0}));
}

// A program sets counters 0 and 1, waits, and reads counter 1 as the cascade says.
TEST(Pit, ProgramReadsTheCascade) {
  TestMachine t;
  PortScript s;
  s.out(0xE7, 0x74)
      .out(0xE5, 50)
      .out(0xE5, 0) // counter 1: 50
      .out(0xE7, 0x34)
      .out(0xE4, 100)
      .out(0xE4, 0) // counter 0: 100; restarts all
      .wait(60)     // about 200000 clocks: 15 counter-1 steps
      .in(0xE5)
      .in(0xE5);
  ASSERT_TRUE(t.run_script(s));
  auto r = t.results();
  ASSERT_EQ(r.size(), 2u);
  const int64_t elapsed = static_cast<int64_t>(t.m.pit.read_time[1]) - t.m.pit.start[1];
  const int steps = static_cast<int>(elapsed / 128 / 100);
  EXPECT_GE(steps, 14);
  EXPECT_EQ(r[0] | r[1] << 8, 50 - steps % 50);
}

} // namespace
} // namespace kite::test
