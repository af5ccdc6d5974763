// The music unit's tempo dialog as the desktop program draws it: it shows the tempo and the
// output in use, refuses a tempo below 1, and OK restarts the tick at the new tempo at once.
#include "host/board_dialog.h"
#include "support/board_slots_rig.h"
#include "support/qt/board_dialog_user.h"

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(MusicBoxDialog, ShowsTheTempoAndTheOutputAndSetsTheTempo) {
  app();
  BoardSlotsRig r(KITE_MUSICBOX, "[31DD2499-F757-481B-9BCA-434D55383030]\r\nMidiOut=built-in\r\n");
  r.tm.m.boards.timer_clock = BoardTimerClock::Machine;
  r.tm.m.boards.dialog_runner = run_as_user;
  r.load();
  QStringList labels;
  user = [&](QDialog& d) {
    for (auto* l : d.findChildren<QLabel*>()) labels << l->text();
    labels << d.windowTitle();
    auto spins = d.findChildren<QSpinBox*>();
    EXPECT_EQ(spins.size(), 1);
    if (spins.size() != 1) return false;
    EXPECT_EQ(spins[0]->value(), 120);
    spins[0]->setValue(0); // refused: the field stops at 1
    EXPECT_EQ(spins[0]->value(), 1);
    spins[0]->setValue(100);
    return true;
  };
  ASSERT_EQ(board_dialog_open_settings(r.tm.m, 0, nullptr), 1);
  EXPECT_TRUE(labels.contains(QString::fromUtf8("テンポ"))) << labels.join("|").toStdString();
  EXPECT_TRUE(labels.contains("CMU-800 Custom Setting"));
  EXPECT_TRUE(labels.filter("MIDI output: ").size() == 1) << labels.join("|").toStdString();
  EXPECT_EQ(r.tm.m.boards.timer[0].period_ms, 12);
}

} // namespace
} // namespace kite::test
