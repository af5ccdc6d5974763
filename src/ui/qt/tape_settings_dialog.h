// The cassette tape settings dialog (English or Japanese) over the logic of ui/tape_settings:
// four sliders with their number boxes and three options; OK, CANCEL and Default.
#pragma once

#include "ui/tape_settings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kite {

class TapeSettingsDialogWidget : public QDialog {
  Q_OBJECT

public:
  TapeSettingsDialogWidget(MachineContext& ctx, int language, QWidget* parent = nullptr);

  QSlider* slider(int i) const { return sliders_[i]; }
  QLineEdit* box(int i) const { return boxes_[i]; }
  QCheckBox* check(int i) const { return checks_[i]; }
  QPushButton* button(int id) const;

private:
  TapeSettingsDialog read() const;
  void show_fields(const TapeSettingsDialog& d);
  void press(int button);

  MachineContext& ctx_;
  QSlider* sliders_[4] = {};
  QLineEdit* boxes_[4] = {};
  QCheckBox* checks_[3] = {};
  QPushButton* buttons_[3] = {};
};

// Menu "Settings..." of the tape: the dialog, modal over `parent`; 1 when it closed with OK.
int run_tape_settings_dialog(MachineContext& ctx, int language, QWidget* parent);

} // namespace kite
