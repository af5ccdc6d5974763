// The paste engine across threads as the program runs it: the timer thread ticks while the
// user-interface thread starts and stops pastes and changes the settings (clean under
// ThreadSanitizer).
#include "input/paste.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kite::test {
namespace {

TEST(PasteThreads, TimerTicksWhileTheMenusCommand) {
  Machine m;
  m.charcode.cell[0xB1][0] = 0xB1;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> rows_seen{0xFF};
  std::thread timer([&] {
    while (!done.load()) {
      paste_tick(m);
      rows_seen.fetch_and(key_read_all(m)); // as the processor reads the matrix
    }
  });
  for (int i = 0; i < 2000; ++i) {
    paste_start(m, "aB\xB1\n");
    paste_set_settings(m, {i % 5, 1 + i % 3, 1});
    if (i % 3 == 0) paste_stop(m);
    key_event(m, 'A', 0); // ignored while a paste runs
    key_event(m, 'A', kKeyReleased);
    (void)paste_get_settings(m);
  }
  // One more paste that the timer is given time to type into before it is stopped.
  paste_start(m, "aB");
  for (int wait = 0; wait < 2000 && rows_seen.load() == 0xFF; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  paste_stop(m);
  for (int wait = 0; wait < 2000 && paste_running(m); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  timer.join();
  EXPECT_FALSE(paste_running(m));
  EXPECT_NE(rows_seen.load(), 0xFFu) << "the timer thread typed keys";
  for (int r = 0; r < 16; ++r) EXPECT_EQ(key_read_row(m, r), 0xFF) << r;
}

} // namespace
} // namespace kite::test
