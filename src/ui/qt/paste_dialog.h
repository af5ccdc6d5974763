// The paste settings dialog (English or Japanese by the interface language) drawn over the
// logic of input/paste_settings: environment list, the two waits, OK, Cancel and Default.
#pragma once

#include "input/paste_settings.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kite {

struct Machine;

class PasteDialog : public QDialog {
  Q_OBJECT

public:
  // `language`: 0 English, 1 Japanese. The controls show the current settings.
  PasteDialog(Machine& m, int language, QWidget* parent = nullptr);

  // The controls, for the tests.
  QListWidget* environments() const { return list_; }
  QLineEdit* wait() const { return wait_; }
  QLineEdit* wait_cr() const { return wait_cr_; }
  QPushButton* button(PasteSettingsButton which) const;

private:
  void press(PasteSettingsButton which);
  void show_fields(const PasteSettingsDialog& d);

  Machine& m_;
  QListWidget* list_;
  QLineEdit* wait_;
  QLineEdit* wait_cr_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* default_;
};

// Menu "Paste Settings...": the dialog, modal over `parent`. 1 when it closed with OK (the
// settings are stored then).
int run_paste_dialog(Machine& m, int language, QWidget* parent);

} // namespace kite
