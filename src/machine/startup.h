// Start-up of the emulated machine: the program directory and settings path, init_mz2000 that
// builds the machine in its fixed order (cleaning up on failure), and its release at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kite {

struct Machine;
struct UserEnvironment;
struct FrontEnd;
struct Z80Host;

// The settings file when the program's own name cannot be learnt.
inline constexpr const char* kSettingsFileName = "Kite2000QR.ini";

struct ProgramPaths {
  std::string program_dir;              // absolute, without a trailing separator
  std::string settings_path;            // the settings file in it
  std::vector<std::string> shared_dirs; // an installed program's read-only folders
};

// The program directory is `home` when given, else the executable's folder (the current
// folder when the executable is unknown), else, for an installed program, the user's folder
// with the installed data and board folders searched after it (common/program_dirs.h). The
// settings file is `settings_name` in it, by default the executable's base name with the
// extension "ini" ("Kite2000QR.ini").
ProgramPaths program_paths(const std::string& executable, const std::string& home,
                           const std::string& settings_name = "");
ProgramPaths program_paths(const std::string& executable, const std::string& home,
                           const std::string& settings_name, const UserEnvironment& env);

// The full path of this process's executable, empty when the system does not tell.
std::string executable_path();

struct StartupOptions {
  std::string executable;             // empty: executable_path()
  std::string home;                   // another program directory (--home)
  std::string settings_name;          // see program_paths
  std::string startup_file;           // a state file named on the command line, or empty
  std::vector<std::string> overrides; // "KEY=VALUE" of "BasicSettings", after the file's
  FrontEnd* frontend = nullptr;       // for the devices' messages
  Z80Host* host = nullptr;            // sleeps of the processor and the devices (null: real)
  // Makes the program directory the current one, as the desktop program does. Off for the
  // headless runner and the tests, whose own paths stay relative to where they were started.
  bool make_current = false;
  // An installed program finds the user's folder from this (null: the process's environment).
  const UserEnvironment* user_env = nullptr;
};

// Creates the machine (making an installed program's user folder at its first start, with a
// warning to the front end when that fails): settings, processor, ports, memory, display
// tables, keyboard, tape deck, floppy drives, ROM images, and the first IPL reset (run_state 1,
// a processor reset pending). Null when memory runs out; what was set up is released again.
std::unique_ptr<Machine> init_mz2000(const StartupOptions& options);

// Releases what init_mz2000 set up, once the emulation and the timer have stopped: finishes a
// tape recording, empties the drives, frees the memory blocks and the ROM images. With
// `save_drive_names` the drives' file names are put into the settings and the settings file is
// written: 0, or the error code of the write (the headless runner never writes the settings;
// the desktop program writes them before, where it can ask about a failure).
int free_mz2000(Machine& m, bool save_drive_names);

} // namespace kite
