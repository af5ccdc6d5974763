// The plug-in dialog's widgets.
#include "ui/qt/plugin_dialog.h"

#include "host/board_dialog.h"
#include "machine/machine.h"
#include "ui/qt/center_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kite {
namespace {

struct Texts {
  const char* title;
  const char* slot;
  const char* custom;
  const char* ok;
  const char* cancel;
};
// English texts sit at index 0 and Japanese at 1; language 1 picks Japanese, any other value
// English.
constexpr Texts kTexts[2] = {
    {"Plugin Configurations and Information", "Slot ID (0 - 15)", "Custom Settings...", "OK",
     "Cancel"},
    {"プラグイン設定と情報", "スロットID (0 - 15)", "個別設定...", "OK", "キャンセル"},
};

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

PluginDialog::PluginDialog(Machine& m, int language, QWidget* parent) : QDialog(parent), m_(m) {
  const Texts& t = kTexts[language == 1 ? 1 : 0];
  setWindowTitle(text(t.title));
  setModal(true);
  slots_ = new QComboBox(this);
  // Each item shows its slot number and carries it as item data, so the code reads the slot from
  // currentData, not from the index.
  for (int slot : board_dialog_slots(m_)) slots_->addItem(QString::number(slot), slot);
  info_ = new QPlainTextEdit(this);
  info_->setReadOnly(true);
  info_->setMinimumSize(360, 160);
  custom_ = new QPushButton(text(t.custom), this);
  auto* ok = new QPushButton(text(t.ok), this);
  auto* cancel = new QPushButton(text(t.cancel), this);
  ok->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(text(t.slot), this));
  top->addWidget(slots_);
  top->addStretch();
  top->addWidget(custom_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(info_);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Every change of selection refreshes the information text and the Custom button.
  connect(slots_, &QComboBox::currentIndexChanged, this, [this] { show_slot(); });
  connect(custom_, &QPushButton::clicked, this, [this] {
    // With no slots the index is -1 and no settings dialog opens.
    if (slots_->currentIndex() >= 0)
      board_dialog_open_settings(m_, slots_->currentData().toInt(), this);
  });
  // An empty list is disabled, and show_slot below then runs with slot -1.
  if (slots_->count() == 0) slots_->setEnabled(false);
  show_slot();
}

void PluginDialog::show_slot() {
  // With nothing selected the slot is -1; the Custom button is disabled and board_dialog_info_text
  // still gets -1.
  const int slot = slots_->currentIndex() >= 0 ? slots_->currentData().toInt() : -1;
  custom_->setEnabled(slot >= 0 && board_dialog_has_settings(m_, slot));
  // The texts come with "&" doubled for controls that take it as an access key; this box
  // shows text as it is.
  QString info = QString::fromStdString(board_dialog_info_text(m_, slot));
  // For example "R&&D" is shown as "R&D".
  info.replace(QStringLiteral("&&"), QStringLiteral("&"));
  info_->setPlainText(info);
}

int run_plugin_dialog(Machine& m, int language, QWidget* parent) {
  PluginDialog dialog(m, language, parent);
  // The dialog is centred over parent before exec shows it modally.
  center_dialog(&dialog, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
