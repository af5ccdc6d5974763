// The slice loop on its own thread against a timer thread and other callers.
#include "cpu/cpu_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kite::test {
namespace {

void wait_until_waiting(Z80& z) {
  while (!z.waiting.load()) std::this_thread::yield();
}

// Ticks that arrive while a slice runs are dropped: no release is banked for later.
TEST(Z80Threads, TimerReleasesAtMostOneSlicePerWait) {
  TestCpu t(1); // 10 clocks per slice
  FakeHost host;
  t.z.host = &host;
  t.load(0, {0x18, 0xFE}); // JR $
  std::thread emulation([&] { z80_run_slices(t.z, 0); });
  // The timer ticks far more often than slices end; it stops once 200 slices were waited for.
  std::thread timer([&] {
    while (host.waits.load() < 200) z80_timer_tick(t.z);
  });
  timer.join();
  z80_break_slice(t.z); // lets the waiting loop go and end
  emulation.join();
  // The loop took at most the one release the last tick may have left; nothing is banked.
  EXPECT_FALSE(t.z.slice_semaphore.try_acquire());
  EXPECT_GT(t.z.instructions, 0u);
  EXPECT_LE(t.z.instructions, static_cast<uint64_t>(host.waits.load()))
      << "a 10-clock slice holds at most one 12-clock JR";
}

TEST(Z80Threads, BreakEndsARunningSlice) {
  TestCpu t(100'000'000); // a slice of 10^9 clocks: seconds of work
  FakeHost host;
  t.z.host = &host;
  t.load(0, {0x18, 0xFE});
  std::thread emulation([&] { z80_run_slices(t.z, 0); });
  wait_until_waiting(t.z);
  z80_timer_tick(t.z);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  z80_break_slice(t.z);
  emulation.join();
  EXPECT_EQ(t.z.stop, 1u);
  EXPECT_GT(z80_clock_count(t.z), 0u);
  EXPECT_LT(z80_clock_count(t.z), 1'000'000'000u) << "the slice ended early";
}

TEST(Z80Threads, InterruptFromAnotherThread) {
  TestCpu t(0);
  FakeHost host;
  t.z.host = &host;
  t.load(0, {0xED, 0x56, 0xFB, 0x18, 0xFE}); // IM 1; EI; JR $
  t.load(0x38, {0xD3, 0x01, 0x18, 0xFE});    // OUT (1),A; JR $
  t.z.SP = 0x9000;
  std::atomic<int> served{0};
  z80_set_port_handlers(
      t.z, 1, nullptr, [](void* ctx, uint8_t, uint8_t) { ++*static_cast<std::atomic<int>*>(ctx); },
      &served);
  std::thread emulation([&] { z80_run_slices(t.z, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(z80_request_interrupt(t.z, 0xFF), 1);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!served.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  z80_break_slice(t.z);
  emulation.join();
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(t.z.PC, 0x3A);
}

} // namespace
} // namespace kite::test
