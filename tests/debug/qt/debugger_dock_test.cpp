// The Debugger window under the offscreen platform, over a machine that the threaded driver runs
// (the emulation and timer threads of the desktop program): opening it pauses nothing, a click
// on a line of the disassembly sets a breakpoint, Run goes to it and pauses the machine there,
// and the step keys go on from it.
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "support/paths.h"
#include "ui/qt/debugger_dock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace kite::test {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_debug_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

struct QuietFrontEnd : FrontEnd {
  int message_box(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    return 1;
  }
};

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The processor's PC, read with the machine held.
uint16_t held_pc(Machine& m) {
  EXPECT_TRUE(hold_emulation(m, 1));
  const uint16_t pc = m.cpu.PC;
  hold_emulation(m, 0);
  return pc;
}

// tests/asm/menus_poll: IN A,(0E1h) at 000Ch and JR back to it at 000Eh, for ever.
constexpr uint16_t kPoll = 0x000C, kJump = 0x000E;

TEST(DebuggerDock, ClickABreakpointRunToItAndStep) {
  app();
  TempDir home;
  QuietFrontEnd front;
  StartupOptions o;
  o.home = home.path().string();
  o.frontend = &front;
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  {
    ThreadedDriver driver(*m);
    driver.start();
    ASSERT_TRUE(wait_until([&] { return m->ctx.run.run_state == kIplTapeInsert; }, 10));
    ASSERT_TRUE(hold_emulation(*m, 1));
    const int kind = emu_tape_change(*m, (asm_dir() / "menus_poll.mzt").string().c_str(), 1);
    hold_emulation(*m, 0);
    ASSERT_GE(kind, 0);
    ASSERT_TRUE(wait_until([&] { return m->ctx.run.run_state == kIplRun; }, 5));
    // Looked at every 50 ms: each look holds the machine and costs it the slice under way.
    bool polling = false;
    for (int i = 0; i < 100 && !polling; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      polling = held_pc(*m) >= kPoll;
    }
    ASSERT_TRUE(polling);

    auto dock = std::make_unique<DebuggerDock>(*m, 0);
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
    EXPECT_EQ(m->ctx.run.paused, 0) << "opening the debugger pauses nothing";

    // Pause shows where the program is; a click on the JR line sets a breakpoint there.
    QTest::mouseClick(dock->button(DebuggerDock::Button::Pause), Qt::LeftButton);
    EXPECT_EQ(m->ctx.run.paused, 1);
    QListWidget* list = dock->disassembly();
    QListWidgetItem* jump = nullptr;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toInt() == kJump) jump = list->item(i);
    ASSERT_NE(jump, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(jump).center());
    const auto marks = dock->debugger().breakpoints();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].address, kJump);

    // Run: the machine goes on, reaches the breakpoint and pauses there.
    QSignalSpy stops(dock.get(), &DebuggerDock::stopped);
    QTest::mouseClick(dock->button(DebuggerDock::Button::Run), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return stops.count() == 1; }, 5));
    EXPECT_EQ(m->ctx.run.paused, 1);
    EXPECT_EQ(held_pc(*m), kJump);
    bool marked = false;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith("> 000E")) marked = true;
    EXPECT_TRUE(marked) << "the view shows where it stopped";

    // F11 steps the JR; F10 steps over IN A,(0E1h).
    dock->activateWindow();
    dock->disassembly()->setFocus();
    QTest::keyClick(dock->disassembly(), Qt::Key_F11);
    ASSERT_TRUE(wait_until([&] { return stops.count() == 2; }, 5));
    EXPECT_EQ(held_pc(*m), kPoll);
    QTest::keyClick(dock->disassembly(), Qt::Key_F10);
    ASSERT_TRUE(wait_until([&] { return stops.count() == 3; }, 5));
    EXPECT_EQ(held_pc(*m), kJump);

    // Edits while paused: a register, and a byte of memory in the processor's map.
    dock->register_edit()->setText("BC=1234h");
    QTest::keyClick(dock->register_edit(), Qt::Key_Return);
    dock->memory_edit()->setText("9000h=5Ah");
    QTest::keyClick(dock->memory_edit(), Qt::Key_Return);
    EXPECT_TRUE(dock->message()->text().isEmpty()) << dock->message()->text().toStdString();
    ASSERT_TRUE(hold_emulation(*m, 1));
    EXPECT_EQ(m->cpu.BC, 0x1234);
    EXPECT_EQ(m->ctx.blocks.main_ram[0x9000], 0x5A);
    hold_emulation(*m, 0);

    // Run again and close: the breakpoint goes with the window, the machine runs on.
    dock->debugger().toggle_breakpoint(kJump);
    dock->run();
    EXPECT_EQ(m->ctx.run.paused, 0);
    dock.reset();
    EXPECT_EQ(m->cpu.debug.load(), nullptr);
    driver.stop();
  }
  free_mz2000(*m, false);
}

} // namespace
} // namespace kite::test
