// What the plug-in dialog shows, independent of the front end that draws it: the occupied
// slots, each board's information text and its settings dialog.
#pragma once

#include <string>
#include <vector>

namespace kite {

struct Machine;

// The occupied slots in ascending order, the choices of the dialog's slot list. Empty: the
// list and "Custom Settings..." are disabled and the text is board_dialog_info_text(m, -1).
std::vector<int> board_dialog_slots(const Machine& m);

// The information text of a slot: name, claimed ports, notice line, contact and web address,
// at most 255 characters. It is written for a control that treats "&" as a mnemonic marker,
// so every "&" of the board's texts is doubled. "plugin is not installed." for an empty slot.
std::string board_dialog_info_text(const Machine& m, int slot);

// "Custom Settings..." is enabled: the board says it has a settings dialog.
bool board_dialog_has_settings(const Machine& m, int slot);

// Runs the board's settings dialog, modal, owned by `owner` (the front end's window). 1 when
// the board has one and it ran.
int board_dialog_open_settings(Machine& m, int slot, void* owner);

// `text` with every "&" doubled, at most `limit` characters (never half of a pair).
std::string board_double_ampersands(const std::string& text, size_t limit);

} // namespace kite
