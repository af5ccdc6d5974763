// What the user does with the main window, without a toolkit: every menu command, the Alt-key
// table and the keyboard-menu characters, the file choosers and dropped files.
#pragma once

#include "state/state_commands.h"
#include "ui/command_hooks.h"
#include "ui/menu_model.h"

#include <string>
#include <utility>
#include <vector>

namespace kite {

struct Machine;
struct Presentation;

// Messages of the commands (warning icon, title "Kite-2000").
inline constexpr const char* kCommandsTitle = "Kite-2000";
inline constexpr const char* kMsgRestart = "Please restart this application after change this";
inline constexpr const char* kMsgUnknownTapeExtension = "A unknown type extentions filename found";
inline constexpr const char* kMsgUnknownDiskExtension = "A unknown extention filename found";
inline constexpr const char* kMsgNoDiskExtension = "A no extentions filename specified";
inline constexpr const char* kMsgNoDropExtension = "A no extentions filename found";
inline constexpr const char* kMsgNameTooLong = "The file name is too long (259 characters at most)";
inline constexpr const char* kMsgMachineStuck =
    "The emulated machine does not stop, so the command was not carried out.";
inline constexpr const char* kMsgNoQuickDisk = "No Quick Disk board is installed";

// A file chooser as the front end shows it.
struct FileChooserRequest {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters; // (label, patterns with ";")
  int filter_index = 1;                                     // 1-based, preselected
  std::string default_extension;                            // without the dot; empty: none
  std::string initial_path;
  bool read_only_box = true; // offers "Open as read-only"
  bool save = false;         // a save chooser: asks before replacing; else the file must exist
  int language = 0;          // of the chooser's texts: 0 English, 1 Japanese
};
struct FileChoice {
  std::string path;
  bool read_only = false; // the read-only box was ticked
};

// The choosers of "Change or Exec..." for the current tape name and "Change..." of a drive
// (0..3) for its current image name.
FileChooserRequest tape_file_chooser(const std::string& current);
FileChooserRequest disk_file_chooser(int drive, const std::string& current);

// The extension after the last "." of the name's last component, lower-cased; empty for none.
std::string file_extension_lower(const std::string& path);

// What a dropped file or a file named on the command line is taken for, by its extension.
enum class FileKind { NoExtension, Disk, QuickDisk, State, Tape, Unknown };
FileKind file_kind(const std::string& path);

// The dialogs the commands open.
enum class DialogKind {
  HardwareSpeed,
  DeviceConfig,
  About,
  TapeSettings,
  PasteSettings,
  Plugins,
  GettingStarted, // the Help menu's pages
  KeyboardMap,
};

// What the commands need of the window.
struct CommandHost {
  virtual ~CommandHost() = default;
  // Runs the command after the current one, as a posted message does.
  virtual void post_command(int id) = 0;
  // Shows a chooser; false when the user cancelled.
  virtual bool choose_file(const FileChooserRequest& asked, FileChoice& choice) = 0;
  // Shows a dialog in the language in force, modal; 1 when it closed with OK.
  virtual int run_dialog(DialogKind kind) = 0;
  // The keyboard hook is taken away while a dialog is open.
  virtual void remove_hook() = 0;
  virtual void install_hook() = 0;
  // A paint message for the picture.
  virtual void post_paint() = 0;
  virtual void fullscreen_toggle() = 0;
  virtual void set_picture_size(int w, int h) = 0;
  // The window's close message (the exit questions follow).
  virtual void post_close() = 0;
  virtual bool clipboard_has_text() = 0;
  // "Copy to Clipboard" and "Paste" through the host's clipboard (the paste engine types).
  virtual void clipboard_copy() = 0;
  virtual void clipboard_paste() = 0;
  // Opens the Debugger window beside the screen (or brings it forward); the machine runs on.
  virtual void show_debugger() {}
};

// The commands that need a part of the front end it may lack.
struct CommandFeatures {
  bool paste = true;   // a clipboard: copy and paste
  bool plugins = true; // the plug-in dialog
};

class Commands : public UiCommands {
public:
  Commands(Machine& m, Presentation& p, CommandHost& host);

  CommandFeatures features;

  // UiCommands.
  int alt_key(int vk, int down) override;
  int menu_character(int ch) override;
  void command(int id) override;
  void drop_files(const std::vector<std::string>& paths) override;

  // The file named on the command line: kept as the machine's start-up file until the
  // processor has run and carried out the reset it starts with, then routed as a dropped file
  // is. A tape goes into the deck (a memory image runs at once, a wave tape starts the IPL); a
  // disk into drive 1 with the floppy disk interface switched on, and the IPL starts again to
  // boot it; a Quick Disk image into the board's drive; a state file is loaded and only then
  // kept as the state file name. Anything else is refused with its message. The front end
  // calls open_command_line_file until it no longer answers Waiting.
  void set_command_line_file(const std::string& path);
  StartupLoad open_command_line_file();

  // The menus: what the refresh needs, and the hold around the menu loop (the end also asks
  // for a full-screen repaint).
  MenuFacts menu_facts();
  void menu_loop_begin();
  void menu_loop_end();

  // The state file names of this run; the program may share its own record (the start-up
  // file is loaded through it), whose chooser becomes the commands' one.
  StateFiles& state_files() { return *states_; }
  void share_state_files(StateFiles& files);

private:
  // The state commands' choosers, shown by the host.
  struct StateChooser : StateFileChooser {
    CommandHost* host = nullptr;
    bool choose(const StateFileDialog& dialog, std::string& path) override;
  };

  // Holds (1) or releases (0) the machine; false, with the stuck machine reported, when a hold
  // found the machine not stopping: the command must then leave the machine alone.
  bool hold(int on);
  void repaint_fullscreen();
  void set_clock(int khz);
  void clock_down();
  void clock_up();
  void toggle_keydef(int bit);
  void dialog(DialogKind kind);
  // After the speed dialog's OK, with the machine held: the clock and the processor (exact or
  // the original program's) as the dialog left them, from the next instruction on.
  void apply_speed_settings();
  void tape_change_dialog();
  void disk_change_dialog(int drive);
  void quick_disk_change_dialog();
  void warn(const std::string& text);
  bool store_name(char* field, const std::string& path);

  Machine& m_;
  Presentation& p_;
  CommandHost& host_;
  StateChooser chooser_;
  StateFiles own_states_;
  StateFiles* states_ = &own_states_;
};

} // namespace kite
