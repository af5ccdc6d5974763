// The Quick Disk board's settings dialog as the desktop program draws it: Open and Eject act
// while the dialog stays open and the file line follows them; a command button of a board built
// before command buttons existed is shown disabled.
#include "host/board_dialog.h"
#include "qd_rig.h"
#include "support/qt/board_dialog_user.h"
#include "ui/qt/board_form_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace kite::test {
namespace {

// The chooser the user answers: the file to pick, or cancel; what it was asked.
std::string pick;
BoardFileChooser asked;
std::string asked_title, asked_filters;
int chooser_runner(void*, BoardFileChooser* c) {
  asked = *c;
  asked_title = c->title ? c->title : "";
  asked_filters = c->filters ? c->filters : "";
  if (pick.empty()) return 0;
  std::snprintf(c->answer, c->answer_size, "%s", pick.c_str());
  return 1;
}

QPushButton* button(QDialog& d, const char* text) {
  for (auto* b : d.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(QdDialog, OpenAndEjectActWhileTheDialogIsOpen) {
  app();
  QdRig r;
  r.tm.m.boards.dialog_runner = run_as_user;
  r.tm.m.boards.file_chooser = chooser_runner;
  r.load();
  const std::string path = (r.dir / "two.q20").string();
  write_file(path, tape_file({{0x01, "FIRST", 0, 0, bytes_of("HELLO")}}));

  user = [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "MZ-1E18 Custom Setting");
    auto groups = d.findChildren<QGroupBox*>();
    EXPECT_EQ(groups.size(), 1);
    if (!groups.empty()) {
      EXPECT_EQ(groups[0]->title(), "QD File");
    }
    auto labels = d.findChildren<QLabel*>();
    QPushButton* open = button(d, "Open");
    QPushButton* eject = button(d, "Eject");
    EXPECT_TRUE(open && eject && labels.size() == 1);
    if (!open || !eject || labels.size() != 1) return false;
    EXPECT_EQ(labels[0]->text(), "<Eject>");
    EXPECT_TRUE(open->isEnabled());

    pick.clear(); // cancelled: nothing changes
    open->click();
    EXPECT_EQ(asked_title, "Select QD File");
    EXPECT_EQ(asked_filters, "MZ QD (*.q20)\n*.q20");
    EXPECT_EQ(asked.save, 0);
    EXPECT_FALSE(board_qd_inserted(r.tm.m));

    pick = path;
    open->click();
    EXPECT_TRUE(board_qd_inserted(r.tm.m));
    EXPECT_EQ(labels[0]->text().toStdString(), path);

    eject->click();
    EXPECT_FALSE(board_qd_inserted(r.tm.m));
    EXPECT_EQ(labels[0]->text(), "<Eject>");
    pick = path;
    open->click();
    return true;
  };
  ASSERT_EQ(board_dialog_open_settings(r.tm.m, 0, nullptr), 1);
  EXPECT_TRUE(board_qd_inserted(r.tm.m));
  r.finalize();
  EXPECT_NE(r.settings_file().find("FileName=" + path), std::string::npos);
}

int32_t close_ok(BoardDialog*, int32_t, void*) { return BOARD_COMMAND_CLOSE_OK; }

TEST(QdDialog, CommandButtonsCloseOnRequestAndNeedTheCallback) {
  app();
  BoardDialogControl c[] = {{BOARD_CONTROL_BUTTON, 0, "Go", 0, 0, 0, nullptr, 0}};
  BoardDialog d = {sizeof d, "T", nullptr, nullptr, c, 1, close_ok, nullptr};
  {
    std::unique_ptr<QDialog> built(board_form_build(nullptr, d));
    QPushButton* go = button(*built, "Go");
    ASSERT_TRUE(go);
    EXPECT_TRUE(go->isEnabled());
    go->click();
    EXPECT_EQ(built->result(), QDialog::Accepted) << "the callback closed it as OK";
  }
  // A description as a board built before command buttons gives it: no callback to call.
  d.size = offsetof(BoardDialog, command);
  std::unique_ptr<QDialog> built(board_form_build(nullptr, d));
  QPushButton* go = button(*built, "Go");
  ASSERT_TRUE(go);
  EXPECT_FALSE(go->isEnabled());
}

} // namespace
} // namespace kite::test
