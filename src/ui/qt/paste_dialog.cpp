// The paste settings dialog's widgets; the checks and the values are input/paste_settings'.
#include "ui/qt/paste_dialog.h"

#include "input/paste.h"
#include "machine/machine.h"
#include "ui/qt/dialog_buttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kite {
namespace {

// The labels of one interface language; kTexts holds the English set at index 0 and the Japanese
// set at index 1.
struct DialogTexts {
  const char* title;
  const char* environment;
  const char* wait;
  const char* wait_cr;
  const char* note;
  const char* ok;
  const char* cancel;
  const char* defaults;
};

constexpr DialogTexts kTexts[2] = {
    {kPasteSettingsTitle, "Environment", "Wait time", "Wait time for CR", kPasteSettingsNote, "OK",
     "Cancel", "Default"},
    {"貼り付け設定", "環境", "待ち時間", "CR後の待ち時間",
     "※ 貼り付けの前に入力モード (SHIFT・GRPH・カナ) をすべて解除してください", "OK", "キャンセル",
     "標準"},
};

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

PasteDialog::PasteDialog(Machine& m, int language, QWidget* parent) : QDialog(parent), m_(m) {
  // Only the dialog id kPasteSettingsDialog gets the English texts; any other id that
  // paste_settings_dialog_id returns for the language gets the Japanese ones.
  const DialogTexts& t = kTexts[paste_settings_dialog_id(language) == kPasteSettingsDialog ? 0 : 1];
  setWindowTitle(text(t.title));
  setModal(true);

  list_ = new QListWidget(this);
  // Rows follow the order of kPasteEnvironmentNames, so a row number is the environment index that
  // show_fields sets and press reads back.
  for (const char* name : kPasteEnvironmentNames) list_->addItem(text(name));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  wait_ = new QLineEdit(this);
  wait_cr_ = new QLineEdit(this);
  // Each wait field takes at most 8 characters; the text goes on unparsed as a string for
  // paste_settings_button to judge.
  for (QLineEdit* field : {wait_, wait_cr_}) field->setMaxLength(8);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(text(t.wait), this), 0, 0);
  fields->addWidget(wait_, 0, 1);
  fields->addWidget(new QLabel(text(kPasteWaitText), this), 0, 2);
  fields->addWidget(new QLabel(text(t.wait_cr), this), 1, 0);
  fields->addWidget(wait_cr_, 1, 1);
  fields->addWidget(new QLabel(text(kPasteWaitCrText), this), 1, 2);

  const DialogButtons bar = make_dialog_buttons(this, text(t.ok), text(t.cancel), text(t.defaults));
  ok_ = bar.ok;
  cancel_ = bar.cancel;
  default_ = bar.defaults;
  QHBoxLayout* buttons = bar.row;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(text(t.environment), this));
  layout->addWidget(list_);
  layout->addLayout(fields);
  layout->addWidget(new QLabel(text(t.note), this));
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, [this] { press(kPasteSettingsOk); });
  connect(cancel_, &QPushButton::clicked, this, [this] { press(kPasteSettingsCancel); });
  connect(default_, &QPushButton::clicked, this, [this] { press(kPasteSettingsDefault); });

  // The controls start from the values paste_settings_open returns for this machine.
  show_fields(paste_settings_open(m_));
}

// A value outside the three cases gives null.
QPushButton* PasteDialog::button(PasteSettingsButton which) const {
  switch (which) {
  case kPasteSettingsOk: return ok_;
  case kPasteSettingsCancel: return cancel_;
  case kPasteSettingsDefault: return default_;
  }
  return nullptr;
}

void PasteDialog::show_fields(const PasteSettingsDialog& d) {
  // The old selection is cleared first, so that no earlier row stays selected when the new
  // environment is -1.
  list_->clearSelection();
  list_->setCurrentRow(d.environment); // -1 selects nothing
  wait_->setText(QString::fromStdString(d.wait));
  wait_cr_->setText(QString::fromStdString(d.wait_cr));
}

// The controls are read into a fresh PasteSettingsDialog; with no row selected the environment is
// -1, the same value show_fields accepts for none.
void PasteDialog::press(PasteSettingsButton which) {
  PasteSettingsDialog d;
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  d.environment = selected.isEmpty() ? -1 : list_->row(selected.first());
  d.wait = wait_->text().toStdString();
  d.wait_cr = wait_cr_->text().toStdString();
  const int closes = paste_settings_button(d, m_, which);
  // After Default the fields are refilled from d as paste_settings_button left it, so the dialog
  // shows the standard values while staying open.
  if (which == kPasteSettingsDefault) show_fields(d);
  // A zero result keeps the dialog open; otherwise OK accepts and the other two buttons reject.
  if (!closes) return;
  if (which == kPasteSettingsOk)
    accept();
  else
    reject();
}

// 1 only when accept() ran, which press calls for OK alone.
int run_paste_dialog(Machine& m, int language, QWidget* parent) {
  PasteDialog dialog(m, language, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
