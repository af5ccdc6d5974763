// The Hardware Speed Settings dialog (English or Japanese) over the logic of
// ui/speed_dialog_model: the clock with its up-down buttons, the wait clocks and the frame
// clocks, the processor (exact or the original program's); OK, Cancel and Default.
#pragma once

#include "ui/speed_dialog_model.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kite {

struct MachineContext;

class SpeedDialogWidget : public QDialog {
  Q_OBJECT

public:
  SpeedDialogWidget(MachineContext& ctx, int language, QWidget* parent = nullptr);

  // The edit boxes in the order of kSpeedFieldTable, and the buttons (1 OK, 2 Cancel, 3
  // Default), for the tests.
  QLineEdit* field(int index) const { return fields_[index]; }
  QPushButton* button(int id) const;
  QCheckBox* exact_z80() const { return exact_; }
  void step_clock(int delta); // the up-down control

  // Shows a refusal; a warning box titled "Hardware Speed Settings" unless replaced.
  std::function<void(const std::string&)> warn;

private:
  void press_ok();
  void show_fields(const SpeedDialog& d);

  MachineContext& ctx_;
  int clock_max_ = 400;
  QLineEdit* fields_[kSpeedFields] = {};
  QCheckBox* exact_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* default_ = nullptr;
};

// Menu "Hardware Speed Settings...": the dialog, modal over `parent`; 1 when it closed with OK.
int run_speed_dialog(MachineContext& ctx, int language, QWidget* parent);

} // namespace kite
