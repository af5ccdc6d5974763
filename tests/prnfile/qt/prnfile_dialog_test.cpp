// The text-file printer's dialog as the desktop program draws it: the file chooser fills the
// path, Start and End act while the dialog stays open, and what an open document locks is shown
// disabled until it ends.
#include "host/board_dialog.h"
#include "host/board_host.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "support/qt/board_dialog_user.h"
#include "ui/qt/board_form_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace kite::test {
namespace {

// The chooser's inputs and outputs, shared with the test body: `pick` is what the chooser answers,
// and `asked_filters` is what it was asked with.
std::string pick, asked_filters;
// Answers every request with `pick` and returns 1, as a user who chose that file. It records the
// filters so the test can check the text filter comes first; a null filter list is recorded as
// empty.
int chooser_runner(void*, BoardFileChooser* c) {
  asked_filters = c->filters ? c->filters : "";
  std::snprintf(c->answer, c->answer_size, "%s", pick.c_str());
  return 1;
}

// Looks a button up by its exact label. It returns null when no button has that label, and the
// test checks for null before clicking.
QPushButton* button(QDialog& d, const char* text) {
  for (auto* b : d.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(PrnFileDialog, DocumentLocksTheSettingsUntilItEnds) {
  app();
  TestMachine tm;
  TempDir dir;
  tm.m.program_dir = dir.path().string();
  tm.m.settings_path = (dir / "Kite2000QR.ini").string();
  tm.m.boards.dialog_runner = run_as_user;
  tm.m.boards.file_chooser = chooser_runner;
  // Names the text-file board as plugin 0, so board_load_all puts it in slot 0, the slot whose
  // settings dialog is opened below.
  std::ofstream(tm.m.settings_path) << "[Plugin]\r\n0=" << KITE_PRNFILE << "\r\n";
  tm.m.settings.load(tm.m.settings_path);
  board_load_all(tm.m);

  const std::string chosen = (dir / "listing").string();
  user = [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "MZ-1E08F(to File) Custom Settings");
    QPushButton* file = button(d, "File");
    QPushButton* start = button(d, "Start of Document/Print");
    QPushButton* end = button(d, "End of Document/Print");
    QLineEdit* path = d.findChild<QLineEdit*>();
    auto checks = d.findChildren<QCheckBox*>();
    EXPECT_TRUE(file && start && end && path && checks.size() == 3);
    // Stops before a missing widget is used; the expectation above has already reported the
    // failure.
    if (!file || !start || !end || !path || checks.size() != 3) return false;
    EXPECT_FALSE(end->isEnabled());

    pick = chosen; // a name without extension gets the text filter's ".txt"
    file->click();
    EXPECT_EQ(path->text().toStdString(), chosen + ".txt");
    EXPECT_EQ(asked_filters.rfind("Generic Text (*.txt)\n*.txt", 0), 0u) << asked_filters;

    // Start opens chosen plus ".txt". Status F2h means a file is open with busy and strobe clear.
    start->click();
    EXPECT_EQ(z80_in(tm.m.cpu, 0xFE), 0xF2);
    EXPECT_TRUE(end->isEnabled());
    for (QWidget* w :
         {static_cast<QWidget*>(file), static_cast<QWidget*>(start), static_cast<QWidget*>(path)})
      EXPECT_FALSE(w->isEnabled());
    for (QCheckBox* c : checks) EXPECT_FALSE(c->isEnabled());

    // Each byte is put on FFh and strobed with 80h, and the strobe is never released. That is why
    // the status after End is F1h.
    for (uint8_t b : {'O', 'K'}) {
      z80_out(tm.m.cpu, 0xFF, b);
      z80_out(tm.m.cpu, 0xFE, 0x80);
    }
    end->click();
    EXPECT_EQ(z80_in(tm.m.cpu, 0xFE), 0xF1); // the strobe flag, no file
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(end->isEnabled());
    return true;
  };
  ASSERT_EQ(board_dialog_open_settings(tm.m, 0, nullptr), 1);
  board_finalize_all(tm.m);
  std::ifstream in(chosen + ".txt", std::ios::binary);
  // The file holds the two bytes strobed between Start and End.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OK");
}

} // namespace
} // namespace kite::test
