// The Device Configurations dialog (English or Japanese) over the logic of
// ui/device_dialog_model: sound stream, volumes and the full-screen choices; OK, Cancel and
// Default.
#pragma once

#include "ui/device_dialog_model.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kite {

struct MachineContext;

class DeviceDialogWidget : public QDialog {
  Q_OBJECT

public:
  DeviceDialogWidget(MachineContext& ctx, const std::vector<DisplayDevice>& devices, int language,
                     QWidget* parent = nullptr);

  // The controls, for the tests.
  QLineEdit* play_buffer() const { return play_; }
  QLineEdit* delay() const { return delay_; }
  QLineEdit* frequency() const { return freq_; }
  QComboBox* bits() const { return bits_; }
  QSlider* volume_bar(int i) const { return bars_[i]; }
  QLineEdit* volume_box(int i) const { return boxes_[i]; }
  QComboBox* device() const { return device_; }
  QComboBox* resolution() const { return resolution_; }
  QComboBox* bpp() const { return bpp_; }
  QPushButton* button(int id) const;

  // Shows a refusal; a warning box titled "Device Configurations" unless replaced.
  std::function<void(const std::string&)> warn;

private:
  DeviceDialog read() const;
  void show_fields(const DeviceDialog& d);
  void show_volumes();
  void press_ok();

  MachineContext& ctx_;
  DeviceDialog model_;
  QLineEdit* play_ = nullptr;
  QLineEdit* delay_ = nullptr;
  QLineEdit* freq_ = nullptr;
  QComboBox* bits_ = nullptr;
  QSlider* bars_[2] = {};
  QLineEdit* boxes_[2] = {};
  QComboBox* device_ = nullptr;
  QComboBox* resolution_ = nullptr;
  QComboBox* bpp_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* default_ = nullptr;
};

// Menu "Device Configurations...": the dialog, modal over `parent`; 1 when it closed with OK.
int run_device_dialog(MachineContext& ctx, const std::vector<DisplayDevice>& devices, int language,
                      QWidget* parent);

} // namespace kite
