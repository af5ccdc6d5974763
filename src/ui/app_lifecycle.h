// What the desktop program decides around its window without a toolkit: the platform check,
// the interface language, the start-up messages, and the questions asked before it closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

struct Machine;

// The program's version, as About and --version show it.
inline constexpr const char* kProgramVersion = "ver.0.95.6";

// Title of every start-up message.
inline constexpr const char* kStartupTitle = "Kite-2000 Initializing...";
// Title of the main window.
inline constexpr const char* kMainWindowTitle =
    "MZ-2000/2200/80B/B2 Emulator \"Kite-2000\" ZO-Razuvev";

// The platform check of start-up: empty when the system is one the program runs on (Linux),
// else the message to show before ending. `sysname` is what uname reports.
std::string ui_platform_check(const std::string& sysname);
// uname's system name, empty when it cannot be learnt.
std::string ui_system_name();

// The interface language in force (0 English, 1 Japanese) from the setting UI_Language (0, 1,
// or a value with bit 7 set for automatic) and the English name of the user's language
// ("Japanese...": Japanese). When the name is unknown (empty) an automatic setting is kept as
// it is, which counts as English.
uint8_t ui_choose_language(int8_t setting, const std::string& language_name);

// The English name of the language of a POSIX locale name such as "ja_JP.UTF-8" ("Japanese"),
// empty for a language this check does not know; for front ends without a locale service.
std::string ui_locale_language_name(const std::string& locale);

// The desktop program's command line: [--home DIR] [--help] [--version] [file].
struct DesktopArgs {
  std::string home;         // another program directory
  std::string startup_file; // a tape, disk, Quick Disk or state file, routed as a dropped file
  bool help = false;
  bool version = false;
};
bool ui_parse_args(const std::vector<std::string>& args, DesktopArgs& out, std::string& error);
const char* ui_usage_text();
// What --version prints: the program, its version and what it emulates.
std::string ui_version_text();

// The exit checks of a close request: holds the machine and asks about a running tape deck,
// each modified disk image and a running Quick Disk drive. True when the program may close
// (the machine stays held); false when the user chose to keep it running (released again).
// A write-back that fails also keeps the program running, so that the image is not lost.
bool ui_exit_checks(Machine& m);

// The settings a normal exit writes, in their order: every key of the context, the paste keys,
// then the drives' file names, put into the settings held in memory.
void ui_put_exit_settings(Machine& m);

// Writes the settings file at exit. When that fails the user is told the file and the reason
// and may Retry or Cancel (quit without saving them); the old file stays as it was. 0 when it
// is written, or when there is nothing to write (a file refused at start-up is left alone);
// else the error code of the last try.
int ui_save_settings_at_exit(Machine& m);

// The text of that question for `path` and error code `error`, in the interface language.
std::string ui_settings_write_failure_text(const std::string& path, int error, int language);

} // namespace kite
