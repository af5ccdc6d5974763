// The KT-MIDI board's BIAS dialog as the desktop program draws it: it shows the bias, and OK
// stores the number typed.
#include "host/board_dialog.h"
#include "support/board_slots_rig.h"
#include "support/qt/board_dialog_user.h"

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(MidiBoardDialog, ShowsAndStoresTheBias) {
  app();
  BoardSlotsRig r(KITE_MIDIBOARD);
  r.tm.m.boards.dialog_runner = run_as_user;
  r.load();
  for (int expected : {0, -5}) {
    bool seen = false;
    user = [&](QDialog& d) {
      auto labels = d.findChildren<QLabel*>();
      auto spins = d.findChildren<QSpinBox*>();
      EXPECT_TRUE(labels.size() == 1 && labels[0]->text() == "BIAS");
      EXPECT_EQ(spins.size(), 1);
      if (spins.size() != 1) return false;
      EXPECT_EQ(spins[0]->value(), expected);
      spins[0]->setValue(-5);
      seen = true;
      return true;
    };
    ASSERT_EQ(board_dialog_open_settings(r.tm.m, 0, nullptr), 1);
    EXPECT_TRUE(seen);
  }
}

} // namespace
} // namespace kite::test
