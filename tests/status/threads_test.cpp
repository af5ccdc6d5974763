// The status line on the timer thread and the information page painted from another thread
// while the emulation thread runs the internal IPL (which draws text under the frame lock in
// the middle of its slices): no deadlock, and both show the running machine.
#include "display/composer.h"
#include "display/font.h"
#include "display/overlay.h"
#include "machine/driver.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "support/paths.h"
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kite::test {
namespace {

struct StatusHooks : PeriodHooks {
  Machine* m = nullptr;
  StatusLine line;
  std::mutex shown_lock;
  std::vector<std::string> shown;
  StatusHooks() {
    line.show = [this](const std::string& text) {
      std::lock_guard lock(shown_lock);
      shown.push_back(text);
    };
  }
  void status_line() override { status_update(*m, line, nullptr); }
};

TEST(StatusThreads, PagePaintedWhileTheMachineRuns) {
  TempDir home;
  StartupOptions o;
  o.home = home.path().string();
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  m->program_dir = program_dir().string();
  font_load(m->disp);
  disp_create_frame(m->disp);
  m->disp.overlay_shown = 1;

  StatusHooks hooks;
  hooks.m = m.get();
  {
    ThreadedDriver driver(*m, &hooks);
    driver.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int paints = 0;
    while (std::chrono::steady_clock::now() < end) {
      disp_paint(m->disp);
      ++paints;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Paused, the processor waits outside its slices: the page reads its registers at once.
    m->ctx.run.paused = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    disp_paint(m->disp);
    EXPECT_EQ(overlay_row_text(m->disp, 2).find("*****  P A U S E  *****"), 29u);
    z80_lock(m->cpu);
    char pc[16];
    std::snprintf(pc, sizeof pc, "PC:%04X", m->cpu.PC);
    z80_unlock(m->cpu);
    const std::string registers = overlay_row_text(m->disp, 17);
    EXPECT_NE(registers.find(pc), std::string::npos) << registers << " " << pc;
    driver.stop();
    EXPECT_GT(paints, 10);
  }
  {
    std::lock_guard lock(hooks.shown_lock);
    ASSERT_FALSE(hooks.shown.empty());
    EXPECT_EQ(hooks.shown.front(),
              "MZ-2000/2200 4MHz        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-) ");
    EXPECT_EQ(hooks.shown.back(),
              "MZ-2000/2200 PAUSE        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-) ");
  }
  free_mz2000(*m, false);
}

} // namespace
} // namespace kite::test
