// The Hardware Speed Settings dialog without its window: what opening shows, Default, and OK's
// checks in their order with the messages; every value that passes is stored at once.
#pragma once

#include <array>
#include <string>

namespace kite {

struct MachineContext;

constexpr int kSpeedDialog = 101;         // English resource
constexpr int kSpeedDialogJapanese = 110; // Japanese resource
constexpr const char* kSpeedDialogTitle = "Hardware Speed Settings";

// The edit boxes in the order OK checks them: clock (MHz), text VRAM read and write waits,
// MZ-2000 G-RAM read and write waits, MZ-80B G-RAM read and write waits, frame clocks.
constexpr int kSpeedFields = 8;
struct SpeedField {
  int id;
  int min, max; // accepted values (the clock's maximum comes from z80MaxClock)
  const char* message;
};
inline constexpr SpeedField kSpeedFieldTable[kSpeedFields] = {
    {1001, 1, 0, "System clock value range error"},
    {1002, 1, 1000, "Text V-RAM read wait value range error (1-1000)"},
    {1004, 1, 1000, "Text V-RAM write wait value range error (1-1000)"},
    {1005, 1, 1000, "MZ-2000/2200 G-RAM read wait value range error (1-1000)"},
    {1006, 1, 1000, "MZ-2000/2200 G-RAM write wait value range error (1-1000)"},
    {1007, 1, 1000, "MZ-80B/80B2 G-RAM read wait value range error (1-1000)"},
    {1008, 1, 1000, "MZ-80B/80B2 G-RAM write wait value range error (1-1000)"},
    {1013, -5000, 5000, "Frame additional clock value range error (-5000<=0<=5000)"},
};

struct SpeedDialog {
  std::array<std::string, kSpeedFields> text; // the edit boxes, in kSpeedFieldTable's order
  int clock_max_mhz = 400;                    // the up-down control's upper end
  bool exact_z80 = false;                     // the check box "Exact Z80" (Z80Exact)
};

// The dialog as it opens.
SpeedDialog speed_dialog_open(const MachineContext& ctx);
// Default: the defaults into the boxes; nothing is stored.
void speed_dialog_default(SpeedDialog& d);

// OK: checks and stores field by field. Empty when every field passed (the dialog closes;
// the check box is stored last); otherwise the first failing field's message, with the fields
// before it already stored.
std::string speed_dialog_ok(const SpeedDialog& d, MachineContext& ctx);

// An edit box's number as the dialog reads it: at most 10 characters, leading blanks, an
// optional sign and decimal digits (anything after them is ignored). False without digits.
bool dialog_read_int(const std::string& text, long long& value);

} // namespace kite
