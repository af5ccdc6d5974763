// The BASIC file manager's dialog as the desktop program draws it: the kind sets the number
// fields, "..." reads a file's header, SAVE asks first and LOAD fills memory, each saying how it
// went; without main memory SAVE and LOAD are greyed and the dialog says why.
#include "basic_files_rig.h"
#include "host/board_dialog.h"
#include "host/board_host.h"
#include "machine/frontend.h"
#include "support/machine_helpers.h"
#include "support/qt/board_dialog_user.h"
#include "ui/qt/board_form_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace kite::test {
namespace {

// The answer to the manager's question; the dialog itself goes to `user`.
bool answer_yes = false;
std::vector<std::string> questions;
int user_runner(void* owner, BoardDialog* d) {
  std::unique_ptr<QDialog> dialog(board_form_build(static_cast<QWidget*>(owner), *d));
  if (dialog->windowTitle() == "確認") {
    questions.push_back(d->controls[0].text);
    return answer_yes ? 1 : 0;
  }
  if (!user(*dialog)) return 0;
  board_form_store(dialog.get(), *d);
  return 1;
}

std::string pick;
std::string asked_filters;
int chooser_runner(void*, BoardFileChooser* c) {
  asked_filters = c->filters ? c->filters : "";
  if (pick.empty()) return 0;
  std::snprintf(c->answer, c->answer_size, "%s", pick.c_str());
  return 1;
}

struct Messages : FrontEnd {
  std::vector<std::pair<std::string, std::string>> shown; // title, text
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    shown.emplace_back(title, text);
    return kIdOk;
  }
};

// A machine with the manager in slot 0.
struct Rig {
  TestMachine tm;
  TempDir dir;
  Messages messages;
  bool loaded = false;

  explicit Rig(bool with_memory = true) {
    tm.m.program_dir = dir.path().string();
    tm.m.settings_path = (dir / "Kite2000QR.ini").string();
    std::ofstream(tm.m.settings_path, std::ios::binary)
        << "[Plugin]\r\n0=" << KITE_BASICMGR << "\r\n";
    tm.m.settings.load(tm.m.settings_path); // as start-up reads it
    tm.m.frontend = &messages;
    tm.m.boards.show_errors = true;
    tm.m.boards.dialog_runner = user_runner;
    tm.m.boards.file_chooser = chooser_runner;
    // The board asks for main memory once, as it loads.
    uint8_t* ram = tm.m.ctx.blocks.main_ram;
    if (!with_memory) tm.m.ctx.blocks.main_ram = nullptr;
    board_load_all(tm.m);
    tm.m.ctx.blocks.main_ram = ram;
    loaded = true;
  }
  ~Rig() {
    if (loaded) board_finalize_all(tm.m);
  }
  void open() { ASSERT_EQ(board_dialog_open_settings(tm.m, 0, nullptr), 1); }
};

QPushButton* button(QDialog& d, const char* text) {
  for (auto* b : d.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The number fields in their order: attribute, address, size, execution address.
std::vector<int> numbers(QDialog& d) {
  std::vector<int> out;
  for (auto* spin : d.findChildren<QSpinBox*>()) out.push_back(spin->value());
  return out;
}

// The dialog's text fields (not those inside the number fields).
QList<QLineEdit*> text_fields(QDialog& d) {
  QList<QLineEdit*> out;
  for (auto* edit : d.findChildren<QLineEdit*>())
    if (!qobject_cast<QSpinBox*>(edit->parent())) out << edit;
  return out;
}

void choose(QComboBox* kinds, int index) {
  kinds->setCurrentIndex(index);
  emit kinds->activated(index); // as the user's choice
}

TEST(BasicManagerDialog, KindsHeadersSaveAndLoad) {
  app();
  Rig r;
  const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::string in = (r.dir / "in.mzt").string();
  const std::string out = (r.dir / "out.mzt").string();
  write_file(in, mzt(1, "HELLO", 0x1234, 0x1240, block));
  const uint8_t* ram = r.tm.m.ctx.blocks.main_ram;

  user = [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "FileManager");
    QStringList groups;
    for (auto* g : d.findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_EQ(groups, QStringList({"種類", "MZ 側ファイル情報", "Windows 側ファイル"}));
    auto* kinds = d.findChild<QComboBox*>();
    auto edits = text_fields(d);
    QPushButton* browse = button(d, "...");
    QPushButton* save = button(d, "SAVE");
    QPushButton* load = button(d, "LOAD");
    EXPECT_TRUE(kinds && browse && save && load && edits.size() == 2);
    if (!kinds || !browse || !save || !load || edits.size() != 2) return false;
    QLineEdit* name = edits[0];
    QLineEdit* path = edits[1];
    EXPECT_EQ(kinds->count(), 8);
    EXPECT_EQ(kinds->itemText(7), "KANJI BASIC SB-2000T");
    EXPECT_TRUE(save->isEnabled() && load->isEnabled());
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0, 0, 0}));

    // BINARY, then "...": the header's addresses come along.
    choose(kinds, 0);
    pick = in;
    browse->click();
    EXPECT_EQ(asked_filters, "MZT files\n*.mzt");
    EXPECT_EQ(path->text().toStdString(), in);
    EXPECT_EQ(name->text(), "HELLO");
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0x1234, 16, 0x1240}));
    // A BASIC kind puts its text start back; "..." then leaves the addresses alone.
    choose(kinds, 2);
    EXPECT_EQ(numbers(d), (std::vector<int>{2, 0x545C, 16, 0}));
    browse->click();
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0x545C, 16, 0}));
    choose(kinds, 0);
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0, 16, 0}));
    browse->click();
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0x1234, 16, 0x1240}));

    // LOAD puts the block at the address field.
    load->click();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), ram + 0x1234));
    EXPECT_EQ(r.messages.shown.back(),
              std::make_pair(std::string("確認"), in + " を読み込みました."));

    // SAVE asks first; No writes nothing.
    path->setText(QString::fromStdString(out));
    answer_yes = false;
    save->click();
    EXPECT_EQ(questions.back(), "本当に " + out + " を保存しますか ?");
    EXPECT_TRUE(read_file(out).empty());
    answer_yes = true;
    save->click();
    EXPECT_EQ(read_file(out), mzt(1, "HELLO", 0x1234, 0x1240, block));
    EXPECT_EQ(r.messages.shown.back(),
              std::make_pair(std::string("確認"), out + " を保存しました."));

    // A failure says so (and why, on a line of its own); an empty path is asked for.
    d.findChildren<QSpinBox*>()[1]->setValue(0xFFF8);
    save->click();
    EXPECT_EQ(r.messages.shown.back().second.rfind(out + " の保存に失敗しました.\n", 0), 0u)
        << r.messages.shown.back().second;
    EXPECT_EQ(read_file(out), mzt(1, "HELLO", 0x1234, 0x1240, block)) << "the old file stays";
    path->clear();
    const size_t asked = questions.size();
    save->click();
    load->click();
    EXPECT_EQ(questions.size(), asked);
    EXPECT_EQ(r.messages.shown.back(), std::make_pair(std::string("BasicManager error"),
                                                      std::string("パス名を入力してください")));
    path->setText(QString::fromStdString(out));
    return true;
  };
  r.open();

  // OK kept the path and the numbers; the next opening shows them.
  user = [&](QDialog& d) {
    EXPECT_EQ(text_fields(d).value(1)->text().toStdString(), out);
    EXPECT_EQ(numbers(d), (std::vector<int>{1, 0xFFF8, 16, 0x1240}));
    EXPECT_EQ(d.findChild<QComboBox*>()->currentIndex(), 0);
    return false;
  };
  r.open();
}

TEST(BasicManagerDialog, WithoutMainMemorySaveAndLoadAreGreyed) {
  app();
  Rig r(false);
  bool shown = false;
  user = [&](QDialog& d) {
    shown = true;
    QPushButton* save = button(d, "SAVE");
    QPushButton* load = button(d, "LOAD");
    EXPECT_TRUE(save && load);
    if (!save || !load) return false;
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
    EXPECT_TRUE(button(d, "...")->isEnabled());
    QStringList labels;
    for (auto* l : d.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.last().contains("SAVE と LOAD は使えません")) << labels.last().toStdString();
    return false;
  };
  r.open();
  EXPECT_TRUE(shown);
}

} // namespace
} // namespace kite::test
