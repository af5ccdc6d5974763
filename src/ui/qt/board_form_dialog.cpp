/*
 * Turns a board's BoardDialog description into a modal Qt dialog and writes the user's answers
 * back into it. board_form_build walks the controls in order, lays each one into rows and group
 * boxes, and keeps one widget per control in a Form that hangs on the dialog as a property.
 * board_form_store reads that Form to write values and text answers back. Command buttons and
 * notifying choices go through run_command, which stores first, calls the board and then refreshes
 * only what changed. board_form_run checks, builds, centres, runs and deletes the dialog;
 * board_form_choose_file maps a board's file request onto the program's file dialog.
 */
#include "ui/qt/board_form_dialog.h"

#include "machine/machine.h"
#include "ui/qt/center_dialog.h"
#include "ui/qt/file_dialog.h"

#include <QAbstractButton>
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
#include <string>
#include <vector>

namespace kite {
namespace {

// A null pointer gives an empty string, so unset texts in a description need no separate check.
QString utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The widget of each control, in the description's order, kept on the dialog for the store.
struct Form {
  // Points at the caller's description, which command buttons write to, so it must outlive the
  // dialog.
  BoardDialog* dialog = nullptr;
  // Index i matches controls[i], group boxes included, so the store and the refresh pair widgets
  // and records by position.
  std::vector<QWidget*> widgets;
};
// The dynamic property that carries the Form pointer from board_form_build to board_form_store.
constexpr const char* kFormProperty = "kite_board_form";

// The description has the command callback (a board built before it stops short of it).
bool has_command(const BoardDialog& d) {
  // size tells how much of the struct the board filled. The callback counts only when its whole
  // field lies inside that size and is non-null, so a shorter description never reads past its
  // end.
  return d.size >= offsetof(BoardDialog, command) + sizeof d.command && d.command;
}

// What a control shows, to see what a command changed.
struct Shown {
  std::string text;
  int32_t value = 0;
  uint32_t flags = 0;
};
// Texts are copied as strings, so the comparison after a command looks at content and not at
// pointers the callback may have replaced.
std::vector<Shown> shown(const BoardDialog& d) {
  std::vector<Shown> out;
  for (int i = 0; i < d.control_count; i++)
    out.push_back(
        {d.controls[i].text ? d.controls[i].text : "", d.controls[i].value, d.controls[i].flags});
  return out;
}

// Shows a control's record again after a command changed it.
void refresh(QWidget* w, const BoardDialogControl& c, bool text_changed, bool value_changed) {
  const QString text = utf8(c.text);
  // The static casts rely on the widget that board_form_build made for each kind, so a control's
  // kind must not change while the dialog is open. Only changed parts are pushed back, so an
  // unchanged choice keeps its list.
  switch (c.kind) {
  case BOARD_CONTROL_GROUP:
    if (text_changed) static_cast<QGroupBox*>(w)->setTitle(text);
    break;
  case BOARD_CONTROL_LABEL:
    if (text_changed) static_cast<QLabel*>(w)->setText(text);
    break;
  case BOARD_CONTROL_BUTTON:
    if (text_changed) static_cast<QPushButton*>(w)->setText(text);
    break;
  case BOARD_CONTROL_CHOICE: {
    auto* combo = static_cast<QComboBox*>(w);
    if (text_changed) {
      combo->clear();
      // A choice keeps its items as one text split on newlines: "A\nB\nC" gives three items.
      combo->addItems(text.split(QLatin1Char('\n')));
    }
    if (text_changed || value_changed)
      combo->setCurrentIndex(c.value >= 0 && c.value < combo->count() ? c.value : 0);
    break;
  }
  case BOARD_CONTROL_RADIO:
  case BOARD_CONTROL_CHECK: {
    auto* button = static_cast<QAbstractButton*>(w);
    if (text_changed) button->setText(text);
    if (value_changed) button->setChecked(c.value != 0);
    break;
  }
  case BOARD_CONTROL_NUMBER:
    if (value_changed) static_cast<QSpinBox*>(w)->setValue(c.value);
    break;
  case BOARD_CONTROL_TEXT:
    if (text_changed) static_cast<QLineEdit*>(w)->setText(text);
    break;
  default: break;
  }
}

// Whether a control takes input: not when the board disabled it, nor a command button that the
// board's description gives no command for.
void enable(QWidget* w, const BoardDialog& d, const BoardDialogControl& c) {
  w->setEnabled(!(c.flags & BOARD_CONTROL_DISABLED) &&
                (c.kind != BOARD_CONTROL_BUTTON || has_command(d)));
}

// A command button was pressed: the board sees the values as they stand, acts, and the
// dialog shows what it changed.
void run_command(QDialog* dialog, Form& form, int index) {
  BoardDialog& d = *form.dialog;
  // Stores first, so the callback sees what the user has entered and not the values the dialog
  // opened with.
  board_form_store(dialog, d);
  const std::vector<Shown> before = shown(d);
  const int32_t result = d.command(&d, index, dialog);
  const std::vector<Shown> after = shown(d);
  // Widgets and records are paired by position, up to the smaller of the control count and the
  // widget count.
  for (int i = 0; i < d.control_count && i < static_cast<int>(form.widgets.size()); i++) {
    refresh(form.widgets[i], d.controls[i], after[i].text != before[i].text,
            after[i].value != before[i].value);
    // Enabling is recomputed only when the flags differ, because only the DISABLED bit can change
    // it.
    if (after[i].flags != before[i].flags) enable(form.widgets[i], d, d.controls[i]);
  }
  // Besides refreshing the controls, the callback's result can close the dialog as if OK or Cancel
  // had been pressed.
  if (result == BOARD_COMMAND_CLOSE_OK) dialog->accept();
  if (result == BOARD_COMMAND_CLOSE_CANCEL) dialog->reject();
}

} // namespace

QDialog* board_form_build(QWidget* owner, BoardDialog& d) {
  auto* dialog = new QDialog(owner);
  dialog->setWindowTitle(utf8(d.title));
  dialog->setModal(true);
  auto* form = new Form;
  form->dialog = &d;
  auto* outer = new QVBoxLayout(dialog);

  QVBoxLayout* column = outer; // the group's rows, or the dialog's outside any group
  QHBoxLayout* row = nullptr;
  // Radio buttons are exclusive within one QButtonGroup. Each group box starts a new group, so
  // radios in different boxes are independent of each other.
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
      // A group box takes a widget slot but no row. The continue skips the row and enable steps
      // below, and the next control always opens a new row, because row is reset to null.
      continue;
    }
    case BOARD_CONTROL_LABEL: w = new QLabel(utf8(c.text), dialog); break;
    case BOARD_CONTROL_CHOICE: {
      auto* combo = new QComboBox(dialog);
      combo->addItems(utf8(c.text).split(QLatin1Char('\n')));
      combo->setCurrentIndex(c.value >= 0 && c.value < combo->count() ? c.value : 0);
      // The command runs only with the NOTIFY flag and a callback. activated fires on the user's
      // picks, not on the setCurrentIndex calls made by refresh.
      if ((c.flags & BOARD_CONTROL_NOTIFY) && has_command(d))
        QObject::connect(combo, &QComboBox::activated, dialog,
                         [dialog, form, i] { run_command(dialog, *form, i); });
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
      if (c.flags & BOARD_CONTROL_HEX) spin->setDisplayIntegerBase(16);
      spin->setValue(c.value);
      w = spin;
      break;
    }
    case BOARD_CONTROL_TEXT: {
      auto* edit = new QLineEdit(utf8(c.text), dialog);
      // answer_size counts the terminating zero, so a 32-byte answer allows 31 characters.
      // board_form_store still cuts by UTF-8 bytes.
      if (c.answer_size > 1) edit->setMaxLength(c.answer_size - 1);
      w = edit;
      break;
    }
    case BOARD_CONTROL_BUTTON: {
      auto* button = new QPushButton(utf8(c.text), dialog);
      button->setAutoDefault(false); // Enter stays with OK
      QObject::connect(button, &QPushButton::clicked, dialog,
                       [dialog, form, i] { run_command(dialog, *form, i); });
      w = button;
      break;
    }
    default: w = new QWidget(dialog); break; // a kind this host does not know takes no room
    }
    // A control starts a new row unless it has SAME_ROW and a row is open. The finished row gets a
    // trailing stretch, so its widgets stay packed to the left.
    if (!row || !(c.flags & BOARD_CONTROL_SAME_ROW)) {
      if (row) row->addStretch();
      row = new QHBoxLayout;
      column->addLayout(row);
    }
    enable(w, d, c);
    row->addWidget(w);
    form->widgets.push_back(w);
  }
  if (row) row->addStretch();

  // A null button text falls back to OK or Cancel.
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

  // The Form rides on the dialog as a void* property, so board_form_store can find it from the
  // QDialog alone. The destroyed connection frees it together with the dialog.
  dialog->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(form)));
  QObject::connect(dialog, &QObject::destroyed, [form] { delete form; });
  return dialog;
}

void board_form_store(QDialog* built, BoardDialog& d) {
  // A dialog not built here has no such property and gives null, so nothing is stored.
  auto* form = static_cast<Form*>(built->property(kFormProperty).value<void*>());
  if (!form) return;
  for (int i = 0; i < d.control_count && i < static_cast<int>(form->widgets.size()); i++) {
    BoardDialogControl& c = d.controls[i];
    QWidget* w = form->widgets[i];
    switch (c.kind) {
    // Values mirror the widgets: the choice index, 1 or 0 for radios and checks, and the spin box
    // number.
    case BOARD_CONTROL_CHOICE: c.value = static_cast<QComboBox*>(w)->currentIndex(); break;
    case BOARD_CONTROL_RADIO: c.value = static_cast<QRadioButton*>(w)->isChecked(); break;
    case BOARD_CONTROL_CHECK: c.value = static_cast<QCheckBox*>(w)->isChecked(); break;
    case BOARD_CONTROL_NUMBER: c.value = static_cast<QSpinBox*>(w)->value(); break;
    case BOARD_CONTROL_TEXT:
      // Text is written only into an answer buffer the board provided. For example, answer_size 4
      // with "hello" writes "hel" followed by a zero.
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

// filters alternates description and pattern lines. A final line without a partner is ignored, and
// when there are no pairs the chooser offers All Files.
int board_form_choose_file(void* owner, BoardFileChooser* c) {
  FileChooserRequest asked;
  asked.title = c->title ? c->title : "";
  if (c->filters) {
    const QStringList parts = utf8(c->filters).split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
      asked.filters.emplace_back(parts[i].toStdString(), parts[i + 1].toStdString());
  }
  if (asked.filters.empty()) asked.filters.emplace_back("All Files (*.*)", "*.*");
  asked.initial_path = c->initial_path ? c->initial_path : "";
  asked.read_only_box = false;
  asked.save = c->save != 0;
  // The dialog's language follows the running machine's interface language when a machine is
  // running.
  if (const Machine* m = running_machine.load()) asked.language = m->ctx.ui.ui_language;
  FileChoice choice;
  if (!run_file_dialog(asked, static_cast<QWidget*>(owner), choice)) return 0;
  // The path and its terminating zero must fit in answer_size; otherwise the result is -2 and the
  // answer is left untouched.
  if (choice.path.size() >= static_cast<size_t>(c->answer_size)) return -2;
  std::memcpy(c->answer, choice.path.c_str(), choice.path.size() + 1);
  return 1;
}

int board_form_run(void* owner, BoardDialog* d) {
  // The first version of the description ends with control_count.
  constexpr size_t kFirstSize = offsetof(BoardDialog, control_count) + sizeof(int32_t);
  // Returns -1 for a null description, one shorter than the first version, a negative count, or a
  // positive count with no controls array.
  if (!d || d->size < kFirstSize || d->control_count < 0 || (d->control_count > 0 && !d->controls))
    return -1;
  auto* parent = static_cast<QWidget*>(owner);
  QDialog* dialog = board_form_build(parent, *d);
  center_dialog(dialog, parent);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (accepted) board_form_store(dialog, *d);
  // Deleting the dialog also frees its Form through the destroyed connection.
  delete dialog;
  return accepted ? 1 : 0;
}

} // namespace kite
