#include "ui/qt/board_form_dialog.h"

#include "ui/qt/center_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kite {
namespace {

QString utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The widget of each control, in the description's order, kept on the dialog for the store.
struct Form {
  std::vector<QWidget*> widgets;
};
constexpr const char* kFormProperty = "kite_board_form";

} // namespace

QDialog* board_form_build(QWidget* owner, const BoardDialog& d) {
  auto* dialog = new QDialog(owner);
  dialog->setWindowTitle(utf8(d.title));
  dialog->setModal(true);
  auto* form = new Form;
  auto* outer = new QVBoxLayout(dialog);

  QVBoxLayout* column = outer; // the group's rows, or the dialog's outside any group
  QHBoxLayout* row = nullptr;
  auto* radios = new QButtonGroup(dialog);
  for (int i = 0; i < d.control_count; i++) {
    const BoardDialogControl& c = d.controls[i];
    QWidget* w = nullptr;
    switch (c.kind) {
    case BOARD_CONTROL_GROUP: {
      auto* box = new QGroupBox(utf8(c.text), dialog);
      column = new QVBoxLayout(box);
      outer->addWidget(box);
      row = nullptr;
      radios = new QButtonGroup(dialog);
      form->widgets.push_back(box);
      continue;
    }
    case BOARD_CONTROL_LABEL: w = new QLabel(utf8(c.text), dialog); break;
    case BOARD_CONTROL_CHOICE: {
      auto* combo = new QComboBox(dialog);
      combo->addItems(utf8(c.text).split(QLatin1Char('\n')));
      combo->setCurrentIndex(c.value >= 0 && c.value < combo->count() ? c.value : 0);
      w = combo;
      break;
    }
    case BOARD_CONTROL_RADIO: {
      auto* radio = new QRadioButton(utf8(c.text), dialog);
      radios->addButton(radio);
      radio->setChecked(c.value != 0);
      w = radio;
      break;
    }
    case BOARD_CONTROL_CHECK: {
      auto* check = new QCheckBox(utf8(c.text), dialog);
      check->setChecked(c.value != 0);
      w = check;
      break;
    }
    case BOARD_CONTROL_NUMBER: {
      auto* spin = new QSpinBox(dialog);
      spin->setRange(c.minimum, c.maximum);
      spin->setValue(c.value);
      w = spin;
      break;
    }
    case BOARD_CONTROL_TEXT: {
      auto* edit = new QLineEdit(utf8(c.text), dialog);
      if (c.answer_size > 1) edit->setMaxLength(c.answer_size - 1);
      w = edit;
      break;
    }
    default: w = new QWidget(dialog); break; // a kind this host does not know takes no room
    }
    if (!row || !(c.flags & BOARD_CONTROL_SAME_ROW)) {
      if (row) row->addStretch();
      row = new QHBoxLayout;
      column->addLayout(row);
    }
    row->addWidget(w);
    form->widgets.push_back(w);
  }
  if (row) row->addStretch();

  auto* ok = new QPushButton(d.ok_text ? utf8(d.ok_text) : QStringLiteral("OK"), dialog);
  auto* cancel =
      new QPushButton(d.cancel_text ? utf8(d.cancel_text) : QStringLiteral("Cancel"), dialog);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

  dialog->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(form)));
  QObject::connect(dialog, &QObject::destroyed, [form] { delete form; });
  return dialog;
}

void board_form_store(QDialog* built, BoardDialog& d) {
  auto* form = static_cast<Form*>(built->property(kFormProperty).value<void*>());
  if (!form) return;
  for (int i = 0; i < d.control_count && i < static_cast<int>(form->widgets.size()); i++) {
    BoardDialogControl& c = d.controls[i];
    QWidget* w = form->widgets[i];
    switch (c.kind) {
    case BOARD_CONTROL_CHOICE: c.value = static_cast<QComboBox*>(w)->currentIndex(); break;
    case BOARD_CONTROL_RADIO: c.value = static_cast<QRadioButton*>(w)->isChecked(); break;
    case BOARD_CONTROL_CHECK: c.value = static_cast<QCheckBox*>(w)->isChecked(); break;
    case BOARD_CONTROL_NUMBER: c.value = static_cast<QSpinBox*>(w)->value(); break;
    case BOARD_CONTROL_TEXT:
      if (c.answer && c.answer_size > 0) {
        const QByteArray text = static_cast<QLineEdit*>(w)->text().toUtf8();
        const size_t n = std::min<size_t>(text.size(), c.answer_size - 1);
        std::memcpy(c.answer, text.constData(), n);
        c.answer[n] = 0;
      }
      break;
    default: break;
    }
  }
}

int board_form_run(void* owner, BoardDialog* d) {
  // The first version of the description ends with control_count.
  constexpr size_t kFirstSize = offsetof(BoardDialog, control_count) + sizeof(int32_t);
  if (!d || d->size < kFirstSize || d->control_count < 0 || (d->control_count > 0 && !d->controls))
    return -1;
  auto* parent = static_cast<QWidget*>(owner);
  QDialog* dialog = board_form_build(parent, *d);
  center_dialog(dialog, parent);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (accepted) board_form_store(dialog, *d);
  delete dialog;
  return accepted ? 1 : 0;
}

} // namespace kite
