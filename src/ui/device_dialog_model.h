// The Device Configurations dialog without its window: the sound stream, the volumes and the
// full-screen choices as opening shows them, Default, and OK's checks in their order; every
// value that passes is stored at once.
#pragma once

#include "ui/presentation.h"

#include <string>
#include <vector>

namespace kite {

struct MachineContext;

constexpr int kDeviceDialog = 109;         // English resource
constexpr int kDeviceDialogJapanese = 111; // Japanese resource
constexpr const char* kDeviceDialogTitle = "Device Configurations";

struct DeviceDialog {
  std::string play_buffer; // edit 1002, ms
  std::string delay;       // edit 1001, ms
  std::string frequency;   // edit 1003, Hz
  std::vector<std::string> bits_items{"16", "8"};
  int bits = 0;        // combo 1021 selection, -1 none
  int volume_bar[2]{}; // trackbars 1022 (MZ sounds) and 1023 (effect waves): 0 top .. 100
  std::vector<std::string> device_items;
  int device = -1; // combo 1020
  std::vector<std::string> resolution_items;
  int resolution = -1; // combo 1019
  std::vector<std::string> bpp_items{"16", "32"};
  int bpp = 0; // combo 1026
};

// The dialog as it opens, with the display devices and the modes of the first one. A stored
// choice the list does not hold leaves that combo without a selection.
DeviceDialog device_dialog_open(const MachineContext& ctx,
                                const std::vector<DisplayDevice>& devices);
// The volume a trackbar shows in its read-only box (100 - position).
int device_dialog_volume(const DeviceDialog& d, int bar);
// Default: the defaults into the controls; nothing is stored.
void device_dialog_default(DeviceDialog& d);
// OK: empty when everything passed (the dialog closes), else the first failing control's
// message, with the controls before it already stored.
std::string device_dialog_ok(const DeviceDialog& d, MachineContext& ctx);

// A display mode as the resolution list names it.
std::string device_mode_text(const DisplayMode& mode);

} // namespace kite
