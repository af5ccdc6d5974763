// The paste settings dialog without its window: the environment list, the two wait fields with
// their texts, what opening shows, and what OK, CANCEL and Default do. A front end draws it.
#pragma once

#include <string>

namespace kite {

struct Machine;

constexpr int kPasteSettingsDialog = 115;         // English resource
constexpr int kPasteSettingsDialogJapanese = 116; // Japanese resource
constexpr const char* kPasteSettingsTitle = "Paste Settings";

// The texts beside the wait fields and under them.
constexpr const char* kPasteWaitText = "(n+1)*2*10ms (def:1)";
constexpr const char* kPasteWaitCrText = "(n+1)*10ms (def:59)";
constexpr const char* kPasteSettingsNote = "* Release all input modifier keys before execute paste";

// The messages of OK, shown in a warning box titled kPasteSettingsTitle; the dialog stays open.
constexpr const char* kPasteEnvironmentError = "Environement selecting error";
constexpr const char* kPasteWaitError = "Wait time value range error";
constexpr const char* kPasteWaitCrError = "Wait time for CR value range error";

// Both waits are whole numbers of ticks in this range.
constexpr int kPasteWaitMin = 1, kPasteWaitMax = 100;

enum PasteSettingsButton {
  kPasteSettingsOk = 1,
  kPasteSettingsCancel = 2,
  kPasteSettingsDefault = 3
};

// What the dialog shows: the selected line of the environment list (kPasteEnvironmentNames;
// -1 for none) and the texts of the two edit fields.
struct PasteSettingsDialog {
  int environment = -1;
  std::string wait;
  std::string wait_cr;
};

// The dialog resource for an interface language (0 English, 1 Japanese).
int paste_settings_dialog_id(int language);

// The dialog as it opens: the current settings (an environment outside the list selects none).
PasteSettingsDialog paste_settings_open(Machine& m);

// What OK finds wrong, in the order it checks: an error text, or null when the dialog may
// close.
const char* paste_settings_check(const PasteSettingsDialog& d);

// A button: OK checks the controls (a failure is shown through the front end and the dialog
// stays open) and stores them; CANCEL closes without storing; Default puts "Normal", 1 and 59
// into the controls and stays open. Returns 1 when the dialog closes.
int paste_settings_button(PasteSettingsDialog& d, Machine& m, int button);

} // namespace kite
