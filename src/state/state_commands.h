// What the user does with machine states: the States menu's Load, Save and Save As, dropped
// and start-up state files, with their file dialogs and their messages (title "States").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kite {

struct Machine;

// A file chooser as the front end shows it.
struct StateFileDialog {
  bool save = false; // save: asks before replacing a file; open: the file must exist
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters; // (label, pattern)
  int filter_index = 1;                                     // 1-based, preselected
  std::string default_extension;                            // without the dot; empty: none
  std::string initial_path;
};

// Implemented by the front end: shows the dialog and returns true with the chosen path, or
// false when the user cancelled.
struct StateFileChooser {
  virtual ~StateFileChooser() = default;
  virtual bool choose(const StateFileDialog& dialog, std::string& path) = 0;
};

// Kept by the front end for as long as the program runs.
struct StateFiles {
  StateFileChooser* chooser = nullptr; // null: every dialog counts as cancelled
  // A save dialog chose the state file name since start-up or since the last load; until it
  // has, Save asks for a name.
  bool name_chosen = false;
};

// The dialogs as Save and Load show them for the current state file name.
StateFileDialog state_save_dialog(const Machine& m);
StateFileDialog state_load_dialog(const Machine& m);

// Save (without the dialog: the chosen name, or the dialog when none was chosen) and Save As
// (with it). Refused while an IPL runs. 0 saved, -1 refused, cancelled or failed (after its
// message).
int state_save(Machine& m, StateFiles& files, bool with_dialog);

// Saves to `path` as if a save dialog had chosen it (the headless runner's --save-state).
int state_save_as(Machine& m, StateFiles& files, const std::string& path);

// Load, with the open dialog or from state_filename. 0 loaded, -1 cancelled or failed (after
// its message). A following Save asks for a name again.
int state_load(Machine& m, StateFiles& files, bool with_dialog);

// A state file dropped on the window or named on the command line (extension mze or kite):
// loaded, and then, when it loaded, kept as state_filename. 0 or -1 as state_load.
int state_load_file(Machine& m, StateFiles& files, const std::string& path);

// True for the extensions the drop routing hands to state_load_file (mze, kite; any case).
bool state_is_state_file(const std::string& path);

// The state file named on the command line (Machine::startup_file), loaded once the processor
// has run and carried out the reset it starts with. The front end calls this at every repaint until
// it no longer answers Waiting.
enum class StartupLoad { None, Waiting, Loaded, Failed };
StartupLoad state_load_startup(Machine& m, StateFiles& files);

// The processor has run and carried out the reset it starts with: from here on a file named on
// the command line goes in as a dropped one would.
bool state_machine_started(const Machine& m);

// Save and Save As are greyed while an IPL runs.
bool state_save_enabled(const Machine& m);

} // namespace kite
