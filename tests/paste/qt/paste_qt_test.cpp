// The Qt side of copy and paste under the offscreen platform: the text screen on the clipboard
// as Unicode, clipboard text typed through CP932, and the paste settings dialog's widgets.
#include "input/paste.h"
#include "machine/machine.h"
#include "support/machine_helpers.h"
#include "ui/qt/paste_clipboard.h"
#include "ui/qt/paste_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kite::test {
namespace {

// Creates one QApplication on the first call and keeps it for the whole run, since the clipboard
// and widgets need one; argc and argv are static because QApplication keeps referring to them.
QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_paste_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// Records each message box as "title: text" and always answers kIdOk, so a test can compare the
// exact list of boxes shown.
struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages.push_back(title + ": " + text);
    return kIdOk;
  }
};

QString utf8(const char* s) { return QString::fromUtf8(s); }

TEST(PasteClipboard, CopyPutsTheScreenAsUnicodeLines) {
  app();
  TestMachine t;
  Machine& m = t.m;
  // Zeroing the VRAM makes every unwritten cell 00h, and a run of 00h cells at a row's end is
  // dropped from the copied row.
  std::memset(m.ctx.blocks.text_vram, 0, 2048);
  m.io.pio_a = 0x00; // 40 columns
  std::memcpy(m.ctx.blocks.text_vram, "HELLO\\", 6);
  // Row 1 holds B6h, C5h, a space and 7Eh; the two katakana cells are mapped to themselves below,
  // so they come out as CP932 half-width katakana.
  std::memcpy(m.ctx.blocks.text_vram + 40, "\xB6\xC5 ~", 4);
  m.charcode.cell[0xB6][0] = 0xB6;
  m.charcode.cell[0xC5][0] = 0xC5;
  EXPECT_EQ(clipboard_copy_screen(m), 1);
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(utf8("HELLO\\\nｶﾅ  \n\n"))) << text.toStdString(); // 7Eh: a space
  // Each of the 25 rows ends in one LF, including all-zero rows, which come out as empty lines.
  EXPECT_EQ(text.count(u'\n'), 25);
  // The Qt clipboard gets LF only, while clipboard_copy_text ends each row with CR LF.
  EXPECT_FALSE(text.contains(u'\r'));
}

TEST(PasteClipboard, PasteTypesTheClipboardText) {
  app();
  TestMachine t;
  Machine& m = t.m;
  m.charcode.cell[0xB1][0] = 0xB1;
  QGuiApplication::clipboard()->setText(utf8("aｱ漢\n"));
  ASSERT_TRUE(clipboard_has_text());
  // Converting to CP932 keeps "a" and LF as they are, makes the half-width katakana the one byte
  // B1h, and makes the kanji the two bytes 8Ah BFh.
  EXPECT_EQ(clipboard_text_cp932(), "a\xB1\x8A\xBF\n");
  // Returns 1 when a paste started and 0 when none did.
  EXPECT_EQ(clipboard_paste(m), 1);
  EXPECT_TRUE(paste_running(m));
  EXPECT_EQ(clipboard_paste(m), 0) << "not while a paste runs";
  // Stopping does not end the paste at once; the following ticks bring it to its end within 20.
  paste_command_stop(m);
  for (int tick = 0; tick < 20 && paste_running(m); ++tick) paste_tick(m);
  EXPECT_FALSE(paste_running(m));

  // An empty clipboard refuses the paste without starting the engine.
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(clipboard_has_text());
  EXPECT_EQ(clipboard_paste(m), 0);
  EXPECT_FALSE(paste_running(m));
}

TEST(PasteDialogWidgets, ShowsChecksAndStores) {
  app();
  Machine m;
  RecordingFrontEnd fe;
  m.frontend = &fe;
  // The values are environment, wait and wait for CR, in that order.
  paste_set_settings(m, {3, 4, 5});
  // The second argument picks the language: 0 gives these English texts and 1 gives Japanese ones.
  PasteDialog d(m, 0, nullptr);
  EXPECT_EQ(d.windowTitle(), "Paste Settings");
  ASSERT_EQ(d.environments()->count(), 5);
  EXPECT_EQ(d.environments()->item(2)->text(), "PX-1000/PX-2000/PY-2000");
  EXPECT_EQ(d.environments()->currentRow(), 3);
  EXPECT_EQ(d.wait()->text(), "4");
  EXPECT_EQ(d.wait_cr()->text(), "5");

  // A wait of 0 is out of range, so Ok shows one box, the dialog stays unaccepted and the stored
  // wait stays 4.
  d.wait()->setText("0");
  d.button(kPasteSettingsOk)->click();
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Paste Settings: Wait time value range error"});
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(paste_get_settings(m).paste_wait, 4);

  // Default fills the widgets with 0, 1 and 59 but stores nothing until Ok.
  d.button(kPasteSettingsDefault)->click();
  EXPECT_EQ(d.environments()->currentRow(), 0);
  EXPECT_EQ(d.wait()->text(), "1");
  EXPECT_EQ(d.wait_cr()->text(), "59");
  d.wait_cr()->setText("100");
  d.button(kPasteSettingsOk)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const PasteSettings s = paste_get_settings(m);
  EXPECT_EQ(s.paste_environment, 0);
  EXPECT_EQ(s.paste_wait, 1);
  EXPECT_EQ(s.paste_wait_cr, 100);
  // A successful Ok adds no box to the one left by the range error.
  EXPECT_EQ(fe.messages.size(), 1u);
}

TEST(PasteDialogWidgets, NoSelectionIsRefusedAndJapaneseTexts) {
  app();
  Machine m;
  RecordingFrontEnd fe;
  m.frontend = &fe;
  // Environment 9 has no row in the five-row list, so the dialog opens with nothing selected.
  paste_set_settings(m, {9, 1, 59});
  PasteDialog d(m, 1, nullptr);
  EXPECT_EQ(d.windowTitle(), utf8("貼り付け設定"));
  EXPECT_TRUE(d.environments()->selectedItems().isEmpty());
  d.button(kPasteSettingsOk)->click();
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Paste Settings: Environement selecting error"});
  // Cancel rejects the dialog, and the refused Ok has left the stored environment at 9.
  d.button(kPasteSettingsCancel)->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(paste_get_settings(m).paste_environment, 9);
}

} // namespace
} // namespace kite::test
