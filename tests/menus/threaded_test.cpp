// Commands from this thread while the threaded driver runs the machine: a dropped tape image is
// loaded with the machine held and starts, and the clock and reset commands reach the running
// emulation (clean under ThreadSanitizer).
#include "commands_fixture.h"
#include "emulation/emulation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kite::test {
namespace {

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(CommandsThreaded, DropAndCommandsWhileTheMachineRuns) {
  TempDir home;
  RecordingFrontEnd front;
  StartupOptions o;
  o.home = home.path().string();
  o.frontend = &front;
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  Presentation p;
  FakeHost host;
  Commands commands(*m, p, host);
  {
    ThreadedDriver driver(*m);
    driver.start();
    ASSERT_TRUE(wait_until([&] { return m->ctx.run_state == kIplTapeInsert; }, 10));

    commands.drop_files({(asm_dir() / "menus_drop.mzt").string()});
    EXPECT_EQ(m->ctx.stopped, 0);
    EXPECT_TRUE(wait_until([&] { return m->ctx.run_state == kIplRun; }, 5));

    commands.command(40079);
    EXPECT_EQ(z80_get_clock(m->cpu), 8000);
    commands.alt_key(0x78, 1); // F9
    EXPECT_EQ(z80_get_clock(m->cpu), 7000);

    // Reset from this thread: the emulation takes the request and the program runs again.
    commands.command(40005);
    EXPECT_TRUE(wait_until([&] { return m->ctx.reset_request == 0; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver.stop();
  }
  // Video memory is read once the emulation thread has stopped.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->ctx.text_vram) + 200, 17),
            "DROPPED TAPE RUNS");
  EXPECT_TRUE(front.messages.empty());
  free_mz2000(*m, false);
}

} // namespace
} // namespace kite::test
