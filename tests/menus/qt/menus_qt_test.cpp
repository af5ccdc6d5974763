// The menus and dialogs as Qt widgets under the offscreen platform: the menu bar in both
// languages with its refresh and held machine, commands run after the menu closes, the
// dialogs' controls and checks, the file chooser's set-up and where dialogs open.
#include "menus/commands_fixture.h"
#include "menus/qt/qt_app.h"
#include "ui/menu_model.h"
#include "ui/qt/about_dialog.h"
#include "ui/qt/center_dialog.h"
#include "ui/qt/device_dialog.h"
#include "ui/qt/file_dialog.h"
#include "ui/qt/menus.h"
#include "ui/qt/plugin_dialog.h"
#include "ui/qt/speed_dialog.h"
#include "ui/qt/tape_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Pumps the event loop three times so that work the menus post to the queue, and any further work
// that work posts, has run before the next check.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Members are built in declaration order, so `started` creates the one QApplication before `bar`
// is built; moving `bar` above it would make a widget with no application.
struct MenuRig {
  bool started = (app(), true);
  CommandRig r;
  QMenuBar bar;
  std::unique_ptr<Menus> menus;
  explicit MenuRig(int language) {
    // Built in the body because it needs `bar` and the command rig to exist already; language 0
    // gives the English labels and 1 the Japanese ones, as the cases below show.
    menus = std::make_unique<Menus>(&bar, r.commands, r.m(), language);
  }
};

TEST(MenusQt, BarInBothLanguages) {
  struct Case {
    int language;
    const char* file;
    const char* help;
    int id;
    const char* item;
  };
  // Each case names a sample item and its full label. The English label carries its shortcut text
  // after a tab.
  const Case cases[] = {
      {0, "&File", "&Help", cmd::kPause, "&Pause\tAlt+P or Alt+F1"},
      {1, "ﾌｧｲﾙ(&F)", "ﾍﾙﾌﾟ(&H)", cmd::kTapeRewindToHead, "先頭(&H) |<<"},
      {1, "ﾌｧｲﾙ(&F)", "ﾍﾙﾌﾟ(&H)", cmd::kDeviceConfig, "ﾃﾊﾞｲｽ設定(&E)..."},
  };
  for (const Case& c : cases) {
    MenuRig m(c.language);
    const QList<QAction*> tops = m.bar.actions();
    // Asserted rather than expected, so `front()` and `back()` below are surely the first and last
    // of the seven top-level menus.
    ASSERT_EQ(tops.size(), 7);
    EXPECT_EQ(tops.front()->text(), QString::fromUtf8(c.file));
    EXPECT_EQ(tops.back()->text(), QString::fromUtf8(c.help));
    ASSERT_NE(m.menus->action(c.id), nullptr);
    EXPECT_EQ(m.menus->action(c.id)->text(), QString::fromUtf8(c.item));
    // Every node of the shared menu model must have an action in the bar; the id is printed when
    // one is missing.
    for (const MenuNode* n : menu_items()) EXPECT_NE(m.menus->action(n->id), nullptr) << n->id;
  }
}

TEST(MenusQt, OpeningRefreshesAndHoldsTheMachine) {
  MenuRig m(0);
  // A clock of 5000 matches no clock item, so the refresh should check the hardware-speed item and
  // leave kClock4 unchecked.
  m.r.ctx().clock.nowZ80Clock = 5000;
  m.r.ctx().disk.droptofd2 = 1;
  QMenu* tools = m.menus->menu(4);
  QMenu* floppy = m.menus->menu(2);
  // The signal is emitted by hand because no pop-up really opens here. The hold and the refresh
  // happen at once, with no settle before the checks.
  emit tools->aboutToShow();
  EXPECT_EQ(m.r.ctx().run.stopped, 1);
  EXPECT_TRUE(m.menus->action(cmd::kHardwareSpeed)->isChecked());
  EXPECT_FALSE(m.menus->action(cmd::kClock4)->isChecked());

  // Moving to the next pop-up keeps the machine held.
  emit tools->aboutToHide();
  emit floppy->aboutToShow();
  // The settle gives any queued release of the hold its chance to run; the machine must still be
  // held because another pop-up is open.
  settle();
  EXPECT_EQ(m.r.ctx().run.stopped, 1);
  EXPECT_FALSE(m.menus->action(cmd::kFdDropAutoIpl)->isEnabled()) << "greyed while dropping to FD2";
  EXPECT_FALSE(m.menus->action(cmd::kDiskEject1)->isEnabled()) << "no disk to eject";
  emit floppy->aboutToHide();
  // Only after the last pop-up hides and the queue has run does `stopped` return to 0.
  settle();
  EXPECT_EQ(m.r.ctx().run.stopped, 0);
}

TEST(MenusQt, ItemsRunTheirCommandAfterTheMenuCloses) {
  MenuRig m(0);
  // Triggering only queues the command: the clock keeps its starting 4000 until the event loop
  // runs.
  m.menus->action(cmd::kClock8)->trigger();
  EXPECT_EQ(m.r.ctx().clock.nowZ80Clock, 4000) << "not yet: the menu is still closing";
  settle();
  EXPECT_EQ(m.r.ctx().clock.nowZ80Clock, 8000);
  // Clock items are checkable so that they can show which one is in use; a plain command such as
  // tape change is not checkable.
  EXPECT_TRUE(m.menus->action(cmd::kClock8)->isCheckable());
  EXPECT_FALSE(m.menus->action(cmd::kTapeChange)->isCheckable());
}

TEST(SpeedDialogQt, ChecksAndStores) {
  app();
  MachineContext ctx;
  SpeedDialogWidget d(ctx, 0, nullptr);
  std::vector<std::string> warned;
  d.warn = [&](const std::string& s) { warned.push_back(s); };
  // Field 0 shows the clock in thousands: 4000 reads "4", and "12" is stored as 12000.
  EXPECT_EQ(d.field(0)->text(), "4");
  d.step_clock(1);
  EXPECT_EQ(d.field(0)->text(), "5");
  d.field(0)->setText("400");
  // Stepping up from the maximum of 400 leaves the value unchanged.
  d.step_clock(1);
  EXPECT_EQ(d.field(0)->text(), "400") << "the up-down control stops at the maximum";

  d.field(0)->setText("12");
  d.field(1)->setText("0");
  // Button 1 is OK. The fields are stored in order, so the clock (12000) is kept before the wait
  // value 0 fails its 1-1000 check, and the dialog stays open.
  QTest::mouseClick(d.button(1), Qt::LeftButton);
  EXPECT_EQ(warned, std::vector<std::string>{"Text V-RAM read wait value range error (1-1000)"});
  EXPECT_EQ(ctx.clock.nowZ80Clock, 12000);
  EXPECT_EQ(d.result(), 0) << "the dialog stays open";

  QTest::mouseClick(d.button(3), Qt::LeftButton);
  EXPECT_EQ(d.field(0)->text(), "4");
  EXPECT_EQ(d.field(1)->text(), "17");
  EXPECT_EQ(ctx.clock.nowZ80Clock, 12000) << "Default stores nothing";
  QTest::mouseClick(d.button(1), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(ctx.clock.nowZ80Clock, 4000);
}

TEST(DeviceDialogQt, BarsBoxesAndChecks) {
  app();
  MachineContext ctx;
  std::vector<DisplayDevice> devices(1);
  devices[0].name = "Default";
  devices[0].modes = present_mode_list(1920, 1080);
  DeviceDialogWidget d(ctx, devices, 1, nullptr);
  std::vector<std::string> warned;
  d.warn = [&](const std::string& s) { warned.push_back(s); };
  // The bar's value is the volume: filled from the bottom up to the handle, loudest on top.
  EXPECT_EQ(d.volume_bar(0)->value(), 75);
  EXPECT_FALSE(d.volume_bar(0)->invertedAppearance());
  EXPECT_EQ(d.volume_box(0)->text(), "75");
  // The box follows the bar: moving bar 1 to 100 shows "100".
  d.volume_bar(1)->setValue(100);
  EXPECT_EQ(d.volume_box(1)->text(), "100") << "the top of the bar is loudest";
  EXPECT_EQ(d.resolution()->itemText(0), "Auto");
  // The resolution list holds "Auto" followed by one entry for each present mode of the device.
  EXPECT_EQ(d.resolution()->count(), 1 + static_cast<int>(devices[0].modes.size()));

  d.play_buffer()->setText("20");
  d.delay()->setText("1001");
  // OK stores the play buffer (20), then fails on the delay of 1001 and stops. Cancel keeps what
  // was already stored, and a volume that comes after the delay stays at 95.
  QTest::mouseClick(d.button(1), Qt::LeftButton);
  EXPECT_EQ(warned, std::vector<std::string>{"Sound Delay Times value range error"});
  QTest::mouseClick(d.button(2), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(ctx.sound.sound_playbuffer_ms, 20) << "kept after Cancel";
  EXPECT_EQ(ctx.sound.sound_volume2, 95) << "the volumes come after the failing delay";
}

TEST(TapeSettingsDialogQt, DefaultThenOk) {
  app();
  MachineContext ctx;
  ctx.tape.tapePitch = 90;
  ctx.tape.tapemode_reverse = 1;
  TapeSettingsDialogWidget d(ctx, 0, nullptr);
  EXPECT_EQ(d.slider(0)->value(), 90);
  EXPECT_EQ(d.box(0)->text(), "90");
  EXPECT_TRUE(d.check(0)->isChecked());
  // Default puts 60 in the pitch box without touching `tapePitch`, which stays 90 until OK is
  // pressed.
  QTest::mouseClick(d.button(3), Qt::LeftButton);
  EXPECT_EQ(d.box(0)->text(), "60");
  EXPECT_EQ(ctx.tape.tapePitch, 90);
  d.slider(1)->setValue(150);
  EXPECT_EQ(d.box(1)->text(), "150");
  // OK stores the Default pitch 60, the slider's threshold 150, and reverse 0, which shows that
  // Default also cleared the reverse check.
  QTest::mouseClick(d.button(1), Qt::LeftButton);
  EXPECT_EQ(ctx.tape.tapePitch, 60);
  EXPECT_EQ(ctx.tape.tapeThreshold, 150);
  EXPECT_EQ(ctx.tape.tapemode_reverse, 0);
}

TEST(OtherDialogsQt, AboutAndPlugins) {
  app();
  AboutDialog about(0);
  EXPECT_EQ(about.version()->text(), "ver.0.95.6");
  EXPECT_TRUE(about.version()->isReadOnly());

  TestMachine t;
  PluginDialog plugins(t.m, 0);
  // With no plugin installed, both the slot list and the custom button are disabled and the info
  // text says so.
  EXPECT_FALSE(plugins.slots_box()->isEnabled());
  EXPECT_FALSE(plugins.custom()->isEnabled());
  EXPECT_EQ(plugins.info()->toPlainText(), "plugin is not installed.");
}

TEST(FileDialogQt, SetUpFromTheChooser) {
  app();
  TempDir dir;
  FileChooserRequest asked = tape_file_chooser((dir / "game.wav").string());
  QCheckBox* read_only = nullptr;
  std::unique_ptr<QFileDialog> d(make_file_dialog(asked, nullptr, &read_only));
  EXPECT_EQ(d->windowTitle(), "Select a tape image file");
  EXPECT_EQ(d->nameFilters().size(), 9);
  EXPECT_EQ(d->selectedNameFilter(), "Windows WAV (*.wav)") << "shown by its label alone";
  // The label already ends in "(*.*)", and the pattern "(*)" follows it, so this filter matches
  // every file.
  EXPECT_EQ(d->nameFilters().back(), "All Files (*.*) (*)");
  EXPECT_EQ(d->defaultSuffix(), "wav");
  EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(read_only->isChecked());

  asked.read_only_box = false;
  asked.save = true;
  // `reset` deletes the previous dialog together with its check box, so the old `read_only`
  // pointer is replaced before it is read again.
  d.reset(make_file_dialog(asked, nullptr, &read_only));
  EXPECT_EQ(read_only, nullptr);
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
}

TEST(FileDialogQt, JapaneseLabelsFromOurOwnStrings) {
  app();
  FileChooserRequest asked = tape_file_chooser("");
  asked.language = 1;
  QCheckBox* read_only = nullptr;
  std::unique_ptr<QFileDialog> d(make_file_dialog(asked, nullptr, &read_only));
  // Every label is compared exactly, so each must be set by `make_file_dialog` itself and none
  // left to the platform's defaults.
  EXPECT_EQ(d->windowTitle(), "テープイメージファイルの選択");
  EXPECT_EQ(d->labelText(QFileDialog::LookIn), "ファイルの場所:");
  EXPECT_EQ(d->labelText(QFileDialog::FileName), "ファイル名:");
  EXPECT_EQ(d->labelText(QFileDialog::FileType), "ファイルの種類:");
  EXPECT_EQ(d->labelText(QFileDialog::Accept), "開く(&O)");
  EXPECT_EQ(d->labelText(QFileDialog::Reject), "キャンセル");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(read_only->text(), "読み取り専用で開く(&R)");
  EXPECT_EQ(d->nameFilters().front(),
            "すべてのテープイメージ (*.mzt *.mzf *.mtw *.mti *.dat *.wav *.hex)");
  EXPECT_EQ(d->nameFilters().back(), "すべてのファイル (*.*) (*)");
  EXPECT_EQ(d->nameFilters()[1], "MZ Tape (*.mzt) (*.mzt)") << "a format's name stays";

  // A save chooser of drive 2's disk, and the same chooser in English.
  asked = disk_file_chooser(1, "");
  // Drive index 1 is the second drive, so the title names drive 2.
  asked.language = 1;
  asked.save = true;
  d.reset(make_file_dialog(asked, nullptr, &read_only));
  EXPECT_EQ(d->windowTitle(), "ドライブ2のディスクイメージファイルの選択");
  EXPECT_EQ(d->labelText(QFileDialog::Accept), "保存(&S)");
  asked.language = 0;
  d.reset(make_file_dialog(asked, nullptr, &read_only));
  EXPECT_EQ(d->windowTitle(), "Select a disk image file for drives 2");
  EXPECT_EQ(d->labelText(QFileDialog::LookIn), "Look in:");
  EXPECT_EQ(d->labelText(QFileDialog::Accept), "&Save");
}

TEST(CenterDialog, CentredThenKeptOnTheScreen) {
  struct Case {
    QRect dialog, owner, screen;
    QPoint at;
  };
  // Worked example, the first case: the owner's centre is (400,300), and a 200x100 dialog centred
  // there starts at (300,250).
  const QRect screen(0, 0, 1000, 800);
  // Second case: centring puts the dialog at (850,700), and the right and bottom edges pull it
  // back to (800,700). Third case: centring gives (-200,-100), which is clamped to (0,0). Fourth
  // case: the dialog is larger than the screen, the right and bottom clamp would go negative, and
  // the left and top clamp then gives (0,0).
  const Case cases[] = {
      {{0, 0, 200, 100}, {100, 100, 600, 400}, screen, {300, 250}},
      {{0, 0, 200, 100}, {850, 700, 200, 100}, screen, {800, 700}}, // past right and bottom
      {{0, 0, 200, 100}, {-150, -80, 100, 60}, screen, {0, 0}},     // past left and top
      {{0, 0, 1200, 900}, {0, 0, 1000, 800}, screen, {0, 0}},       // larger: top-left wins
  };
  for (const Case& c : cases) EXPECT_EQ(center_dialog_position(c.dialog, c.owner, c.screen), c.at);
}

} // namespace
} // namespace kite::test
