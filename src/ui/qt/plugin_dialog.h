// The plug-in dialog (English or Japanese) over the logic of host/board_dialog: the occupied
// slots, the selected board's information and its own settings dialog.
#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace kite {

struct Machine;

class PluginDialog : public QDialog {
  Q_OBJECT

public:
  PluginDialog(Machine& m, int language, QWidget* parent = nullptr);

  QComboBox* slots_box() const { return slots_; }
  QPlainTextEdit* info() const { return info_; }
  QPushButton* custom() const { return custom_; }

private:
  void show_slot();

  Machine& m_;
  QComboBox* slots_ = nullptr;
  QPlainTextEdit* info_ = nullptr;
  QPushButton* custom_ = nullptr;
};

// Menu "Plugins Supports Settings...": the dialog, modal over `parent`.
int run_plugin_dialog(Machine& m, int language, QWidget* parent);

} // namespace kite
