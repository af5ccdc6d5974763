// The cassette tape settings dialog without its window: the controls with their ranges and
// defaults, what opening shows, and what OK, CANCEL and Default do. A front end draws it.
#pragma once

#include <string>

namespace kite {

struct MachineContext;

constexpr int kTapeSettingsDialog = 102;         // English resource
constexpr int kTapeSettingsDialogJapanese = 113; // Japanese resource
constexpr const char* kTapeSettingsTitle = "Cassette Tape Settings (for WAV/MTI/MTW)";

// The four sliders, each with the read-only box that shows its position.
struct TapeSettingsSlider {
  int id, box_id;
  int min, max, def;
  const char* group; // the group box around it
  const char* note;  // the default shown beside it
};
inline constexpr TapeSettingsSlider kTapeSettingsSliders[4] = {
    {1005, 1007, 10, 110, 60, "read/write pitchs", "def:\n60"},
    {1006, 1008, 40, 200, 128, "read thresholds", "def:\n128"},
    {1009, 1010, 1, 127, 64, "write amplitudes", "def:\n64"},
    {1013, 1014, 40, 200, 128, "write center", "def:\n128"},
};

struct TapeSettingsCheck {
  int id;
  const char* text;
  const char* note; // below the box; empty for none
};
inline constexpr TapeSettingsCheck kTapeSettingsChecks[3] = {
    {1018, "Reverse Pulse H<->L\nfor Read/Write (def:disable)",
     "* When you can't resolve the read error, use this option."},
    {1019, "Ignore FF and APSS-FF\n(default: disable)",
     "* old Kite-2000 compatibles for no APSS blank data"},
    {1020,
     "Make Linear Interpolation Data for write (def:disable)\n* Require dB-BASIC/IBASIC "
     "write (for Mask Monitor read)",
     ""},
};

enum TapeSettingsButton { kTapeSettingsOk = 1, kTapeSettingsCancel = 2, kTapeSettingsDefault = 3 };

// What the dialog shows: slider positions in the order of kTapeSettingsSliders (pitch,
// read threshold, write amplitude, write centre) and the check boxes in the order of
// kTapeSettingsChecks (reverse, ignore fast forward, interpolated writes).
struct TapeSettingsDialog {
  int slider[4] = {};
  bool check[3] = {};
};

// The dialog as it opens: the current settings, each slider held inside its range as the
// control holds it.
TapeSettingsDialog tape_settings_open(const MachineContext& ctx);

// The user moves a slider (held inside its range).
void tape_settings_set_slider(TapeSettingsDialog& d, int index, int position);

// The text of a slider's number box.
std::string tape_settings_box_text(const TapeSettingsDialog& d, int index);

// A button: OK stores every control into the settings and closes, CANCEL closes without
// storing, Default puts the defaults into the controls and stays open. Returns 1 when the
// dialog closes.
int tape_settings_button(TapeSettingsDialog& d, MachineContext& ctx, int button);

} // namespace kite
