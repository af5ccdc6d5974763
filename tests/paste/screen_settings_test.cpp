// Copying the text screen as host text, the three paste settings in the settings file, and the
// paste settings dialog's checks and buttons.
#include "config/ini_file.h"
#include "input/paste.h"
#include "input/paste_settings.h"
#include "machine/machine.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kite::test {
namespace {

// Records each message box as "title: text" and always answers kIdOk.
struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages.push_back(title + ": " + text);
    return kIdOk;
  }
};

// Writes raw cell codes at offset row times columns plus column.
void put(Machine& m, int offset, const std::string& cells) {
  std::memcpy(m.ctx.blocks.text_vram + offset, cells.data(), cells.size());
}

// The rows of the copied text, each with its CR LF taken off; "" when a row lacks one.
std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  // Cuts the text at each CR LF and moves past its two bytes.
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(text.substr(at, end - at));
  // The copy must end with a CR LF; anything after the last one fails the test.
  EXPECT_EQ(at, text.size()) << "text after the last CR LF";
  return rows;
}

TEST(ClipboardCopy, EightyColumns) {
  TestMachine t;
  Machine& m = t.m;
  std::memset(m.ctx.blocks.text_vram, 0, 2048);
  // Bit 20h of port A selects 80 columns; 00h selects 40.
  m.io.pio_a = 0x20;
  put(m, 0, std::string("AB\0C", 4));   // 00h inside a row: the cell of code 00h
  put(m, 80 * 2, std::string(80, 'x')); // a full row
  // Offset 80 * 24 + 70 is column 70 of row 24, so the 70 zero cells before it come out as spaces.
  put(m, 80 * 24 + 70, "\xB1\x7E\x41"); // katakana, overline, A on the last row
  m.charcode.cell[0xB1][0] = 0xB1;
  // One cell can give two host bytes: 7Eh becomes 81h 50h.
  m.charcode.cell[0x7E][0] = 0x81;
  m.charcode.cell[0x7E][1] = 0x50;
  const std::vector<std::string> rows = rows_of(clipboard_copy_text(m));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "AB C");
  // A row of only 00h cells is empty, as trailing 00h cells are dropped.
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], std::string(80, 'x'));
  EXPECT_EQ(rows[24], std::string(70, ' ') + "\xB1\x81\x50"
                                             "A");

  // A 00h cell inside a row goes through the cell table, so it now gives '*'; the all-zero row 1
  // stays empty.
  m.charcode.cell[0x00][0] = '*';
  EXPECT_EQ(clipboard_screen_row(m, 0), "AB*C");
  EXPECT_EQ(clipboard_screen_row(m, 1), "");
}

TEST(ClipboardCopy, FortyColumns) {
  TestMachine t;
  Machine& m = t.m;
  std::memset(m.ctx.blocks.text_vram, 0, 2048);
  m.io.pio_a = 0x00;
  put(m, 40, "SECOND");
  // Offset 40 * 24 + 39 is the last cell of the 40-column screen.
  put(m, 40 * 24 + 39, "Z");
  const std::vector<std::string> rows = rows_of(clipboard_copy_text(m));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "SECOND");
  EXPECT_EQ(rows[24], std::string(39, ' ') + "Z");
}

TEST(PasteSettings, ReadAndWrittenInTheSettingsFile) {
  TempDir home;
  Machine m;
  m.settings_path = (home / "Kite2000QR.ini").string();
  m.settings.load(m.settings_path);
  paste_read_settings(m); // no file: the defaults
  PasteSettings s = paste_get_settings(m);
  EXPECT_EQ(s.paste_environment, 0);
  EXPECT_EQ(s.paste_wait, 1);
  EXPECT_EQ(s.paste_wait_cr, 59);

  // The file uses CR LF lines under [BasicSettings], and paste_wait is given an empty value.
  const std::string text = "[BasicSettings]\r\npaste_environment=3\r\npaste_wait=\r\n"
                           "paste_wait_cr=12\r\n";
  write_file(m.settings_path, std::vector<uint8_t>(text.begin(), text.end()));
  m.settings.load(m.settings_path); // the next start
  paste_read_settings(m);
  s = paste_get_settings(m);
  EXPECT_EQ(s.paste_environment, 3);
  EXPECT_EQ(s.paste_wait, 1) << "an empty value keeps the default";
  EXPECT_EQ(s.paste_wait_cr, 12);

  paste_set_settings(m, {2, 7, 80});
  EXPECT_EQ(paste_write_settings(m), 0);
  // Resetting to the defaults first shows that the values below come back from the file.
  paste_set_settings(m, {});
  m.settings.load(m.settings_path);
  paste_read_settings(m);
  s = paste_get_settings(m);
  EXPECT_EQ(s.paste_environment, 2);
  EXPECT_EQ(s.paste_wait, 7);
  EXPECT_EQ(s.paste_wait_cr, 80);

  PasteSettings applied;
  // Returns 1 for a known key that is applied, -1 for a known key with an empty value, which is
  // left as it was, and 0 for an unknown key.
  EXPECT_EQ(paste_apply_setting(applied, "paste_wait=9"), 1);
  EXPECT_EQ(paste_apply_setting(applied, "paste_wait_cr="), -1);
  EXPECT_EQ(paste_apply_setting(applied, "nowZ80Clock=4000"), 0);
  EXPECT_EQ(applied.paste_wait, 9);
  EXPECT_EQ(applied.paste_wait_cr, 59);
}

TEST(PasteSettingsDialog, OkChecksTheFieldsInOrder) {
  const struct {
    int environment;
    const char* wait;
    const char* wait_cr;
    const char* message; // null: the dialog closes and the settings are stored
    // Read only by the accepting cases, which have no message.
    int stored_wait = 0;
  } cases[] = {
      {4, "100", "1", nullptr, 100},
      {0, " 5 ", "59", nullptr, 5},
      {-1, "1", "59", "Paste Settings: Environement selecting error"},
      {5, "0", "0", "Paste Settings: Environement selecting error"},
      {0, "0", "59", "Paste Settings: Wait time value range error"},
      {0, "101", "59", "Paste Settings: Wait time value range error"},
      {0, "", "59", "Paste Settings: Wait time value range error"},
      {0, "2x", "59", "Paste Settings: Wait time value range error"},
      {0, "99999999999999999999", "59", "Paste Settings: Wait time value range error"},
      {0, "1", "0", "Paste Settings: Wait time for CR value range error"},
      {0, "1", "-3", "Paste Settings: Wait time for CR value range error"},
  };
  // Each case gets a fresh machine whose settings start as {1, 2, 3}, so any store shows as a
  // change.
  for (const auto& c : cases) {
    Machine m;
    RecordingFrontEnd fe;
    m.frontend = &fe;
    paste_set_settings(m, {1, 2, 3});
    PasteSettingsDialog d{c.environment, c.wait, c.wait_cr};
    // Returns 1 when Ok closes the dialog and 0 when a check fails and it stays open.
    const int closed = paste_settings_button(d, m, kPasteSettingsOk);
    const PasteSettings s = paste_get_settings(m);
    if (!c.message) {
      EXPECT_EQ(closed, 1) << c.wait;
      EXPECT_TRUE(fe.messages.empty());
      EXPECT_EQ(s.paste_environment, c.environment);
      EXPECT_EQ(s.paste_wait, c.stored_wait);
      continue;
    }
    EXPECT_EQ(closed, 0) << c.message;
    EXPECT_EQ(fe.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(s.paste_environment, 1) << "nothing stored";
    EXPECT_EQ(s.paste_wait, 2);
  }
}

TEST(PasteSettingsDialog, OpenDefaultCancel) {
  Machine m;
  paste_set_settings(m, {3, 4, 5});
  PasteSettingsDialog d = paste_settings_open(m);
  EXPECT_EQ(d.environment, 3);
  EXPECT_EQ(d.wait, "4");
  EXPECT_EQ(d.wait_cr, "5");

  // Default returns 0, so the dialog stays open, and only its fields change.
  EXPECT_EQ(paste_settings_button(d, m, kPasteSettingsDefault), 0);
  EXPECT_EQ(d.environment, 0);
  EXPECT_EQ(d.wait, "1");
  EXPECT_EQ(d.wait_cr, "59");
  EXPECT_EQ(paste_get_settings(m).paste_environment, 3) << "Default only fills the fields";

  // Cancel returns 1, which closes the dialog without storing the fields.
  EXPECT_EQ(paste_settings_button(d, m, kPasteSettingsCancel), 1);
  EXPECT_EQ(paste_get_settings(m).paste_wait, 4);

  paste_set_settings(m, {9, 4, 5});
  EXPECT_EQ(paste_settings_open(m).environment, -1) << "an unknown environment selects none";
  // The two language indexes map to two different dialog ids.
  EXPECT_EQ(paste_settings_dialog_id(0), 115);
  EXPECT_EQ(paste_settings_dialog_id(1), 116);
}

} // namespace
} // namespace kite::test
