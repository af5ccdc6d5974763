// The threaded driver on the wall clock: the emulation thread and the 10 ms timer thread run
// the same loop as the stepped driver; requests from another thread reach it; it stops cleanly.
#include "emulation/emulation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kite::test {
namespace {

// Polls run_state (the one field meant to be read across threads) until it equals `state`.
bool wait_for_state(Machine& m, int32_t state, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (m.ctx.run.run_state == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ThreadedDriver, RunsTheInternalIplAndTakesARequestFromAnotherThread) {
  TempDir home;
  StartupOptions o;
  o.home = home.path().string();
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  {
    ThreadedDriver driver(*m);
    driver.start();
    ASSERT_TRUE(wait_for_state(*m, kIplTapeInsert, 10)) << "one second, then the tape prompt";

    // Reset from this thread, as the menu does: the IPL starts again.
    m->ctx.run.reset_request = 1;
    z80_break_slice(m->cpu);
    EXPECT_TRUE(wait_for_state(*m, kIplWaitKey, 5));
    EXPECT_TRUE(wait_for_state(*m, kIplTapeInsert, 10));
    driver.stop();
    EXPECT_FALSE(driver.running());
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->ctx.blocks.text_vram) + 10, 14),
            "Make ready CMT");
  EXPECT_EQ(m->ctx.run.stopped, 1) << "held by the stop";
  free_mz2000(*m, false);
}

TEST(ThreadedDriver, StopsWhileAProgramRunsAndWhileHeld) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "running");
    TempDir home;
    ASSERT_TRUE(write_file(home / "mz20_ipl.rom", fixture("ipl_rom")));
    StartupOptions o;
    o.home = home.path().string();
    auto m = init_mz2000(o);
    ASSERT_TRUE(m);
    ThreadedDriver driver(*m);
    driver.start();
    ASSERT_TRUE(wait_for_state(*m, kIplRun, 10)) << "the ROM hands over within a second";
    if (held) hold_emulation(*m, 1);
    driver.stop();
    EXPECT_FALSE(driver.running());
    free_mz2000(*m, false);
  }
}

} // namespace
} // namespace kite::test
