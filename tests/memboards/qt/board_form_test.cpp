// The boards' settings dialogs as the desktop program draws them from the boards' descriptions:
// they open with the current settings, OK hands the chosen ones back to the board (which
// writes them at exit), Cancel and a program without windows change nothing.
#include "host/board_dialog.h"
#include "memory_board_rig.h"
#include "support/qt/board_dialog_user.h"
#include "ui/qt/board_form_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>

namespace kite::test {
namespace {

// Collects every group box title, label and radio button text in the dialog, so the test can look
// for each caption without depending on the layout.
QStringList texts(QDialog& d) {
  QStringList out;
  for (auto* g : d.findChildren<QGroupBox*>()) out << g->title();
  for (auto* l : d.findChildren<QLabel*>()) out << l->text();
  for (auto* r : d.findChildren<QRadioButton*>()) out << r->text();
  return out;
}

TEST(BoardForms, RamextDialogShowsAndStoresTheSettings) {
  app();
  MemoryBoardRig r(kRamext);
  // With a dialog runner set, board_dialog_open_settings shows the form and hands it to the user
  // callback; returning true accepts the changes, as if OK were pressed.
  r.tm.m.boards.dialog_runner = run_as_user;
  r.load();
  QStringList shown;
  user = [&](QDialog& d) {
    shown = texts(d);
    shown << d.windowTitle();
    auto combos = d.findChildren<QComboBox*>();
    auto radios = d.findChildren<QRadioButton*>();
    EXPECT_EQ(combos.size(), 3);
    EXPECT_EQ(radios.size(), 2);
    if (combos.size() != 3 || radios.size() != 2) return false;
    EXPECT_EQ(combos[0]->currentText(), "A"); // 0xA0 as it stands
    EXPECT_EQ(combos[1]->currentText(), "0");
    EXPECT_EQ(combos[2]->currentText(), "4");
    EXPECT_TRUE(radios[0]->isChecked());
    // Index 3 of the high digit with the low digit 8 gives 38h, which the settings file holds as
    // decimal 56.
    combos[0]->setCurrentIndex(3);
    combos[1]->setCurrentIndex(2); // 8
    combos[2]->setCurrentIndex(1); // 2 boards
    radios[1]->setChecked(true);   // do not save
    return true;
  };
  // The return value 1 is asserted here because a runner is set; the no-window case in the next
  // test returns without showing anything.
  ASSERT_EQ(board_dialog_open_settings(r.tm.m, 0, nullptr), 1);
  for (const char* t : {"RAMEXT設定", "ベースアドレス", "＄", "サポート枚数", "枚",
                        "RAMデータ保存・復元", "行う", "行わない"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  EXPECT_EQ(r.info().first_port, 0xA0) << "the ports move at the next start";
  r.finalize();
  const std::string settings = r.settings_file();
  EXPECT_NE(settings.find("ramextBaseAddress=56"), std::string::npos) << settings;
  EXPECT_NE(settings.find("ramextMaisuu=2"), std::string::npos);
  EXPECT_NE(settings.find("ramextRamSave=2"), std::string::npos);
  // Choosing not to save (ramextRamSave=2) means finalize writes no memory file.
  EXPECT_FALSE(std::filesystem::exists(r.dir / "ramextEMM0.MEM"));
}

TEST(BoardForms, SramDialogOkCancelAndNoWindows) {
  app();
  struct Case {
    bool runner;
    bool ok;
    const char* written;
  };
  // Only an accepted dialog moves the base to 04h; Cancel and a missing runner both leave the
  // default F8h, which is still written back as 248.
  const Case cases[] = {{true, true, "BaseAddress=4"},
                        {true, false, "BaseAddress=248"},
                        {false, true, "BaseAddress=248"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    MemoryBoardRig r(kSramBoard);
    if (c.runner) r.tm.m.boards.dialog_runner = run_as_user;
    r.load();
    bool opened = false;
    user = [&](QDialog& d) {
      opened = true;
      EXPECT_EQ(d.windowTitle(), "MZ-1R12 Custom Setting");
      auto radios = d.findChildren<QRadioButton*>();
      EXPECT_EQ(radios.size(), 2);
      if (radios.size() != 2) return false;
      EXPECT_EQ(radios[0]->text(), "$04 - $06");
      // The second radio is checked because the board starts at its default base F8h.
      EXPECT_TRUE(radios[1]->isChecked());
      radios[0]->setChecked(true);
      return c.ok;
    };
    board_dialog_open_settings(r.tm.m, 0, nullptr);
    EXPECT_EQ(opened, c.runner);
    r.finalize();
    EXPECT_NE(r.settings_file().find(c.written), std::string::npos) << r.settings_file();
  }
}

} // namespace
} // namespace kite::test
