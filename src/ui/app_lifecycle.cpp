/*
 * Runs the desktop program's start-up and close steps without a toolkit. At start-up it checks the
 * platform from uname's system name, picks the interface language and parses the command line. At
 * close, ui_exit_checks holds the emulation and asks through the machine's frontend about the tape
 * deck, each modified drive and the Quick Disk board. It releases the hold only when the user
 * keeps the program running. Once the checks pass, ui_put_exit_settings fills the in-memory
 * settings and ui_save_settings_at_exit stores them, offering Retry on each failure.
 */
#include "ui/app_lifecycle.h"

#include "common/file_io.h"
#include "config/settings.h"
#include "host/board_storage.h"
#include "machine/emulation.h"
#include "machine/machine.h"

#include <cstdio>
#include <cstring>
#include <sys/utsname.h>

namespace kite {

namespace {
constexpr const char* kQuestionTitle = "Kite-2000";
constexpr size_t kPathShown = 255; // the image path in the write-back question
} // namespace

// Only the exact name "Linux" passes. An empty name, as ui_system_name gives when uname fails,
// gets the fixed unknown-system text; any other name is quoted, e.g. "Darwin" gives "Darwin is not
// supported".
std::string ui_platform_check(const std::string& sysname) {
  if (sysname == "Linux") return {};
  if (sysname.empty()) return "Unknown OS... is not supported";
  return sysname + " is not supported";
}

std::string ui_system_name() {
  struct utsname u {};
  if (uname(&u) != 0) return {};
  return u.sysname;
}

uint8_t ui_choose_language(int8_t setting, const std::string& language_name) {
  // Bit 7 clear means a fixed choice that is returned unchanged. -1 is 0xFF as a byte, so it
  // counts as automatic.
  if (!(static_cast<uint8_t>(setting) & 0x80)) return static_cast<uint8_t>(setting);
  // With no name known, the raw automatic value (e.g. 0xFF) comes back; it is not 1, so it reads
  // as English.
  if (language_name.empty()) return static_cast<uint8_t>(setting);
  // Only the first eight characters are compared, so "Japanese (Japan)" picks 1 and any other name
  // picks 0.
  return language_name.compare(0, 8, "Japanese") == 0 ? 1 : 0;
}

std::string ui_locale_language_name(const std::string& locale) {
  // "ja", "ja_JP", "ja_JP.UTF-8", "ja_JP@modifier"; "C" and "POSIX" name no language.
  const std::string code = locale.substr(0, locale.find_first_of("_.@"));
  // The code is cut at the first '_', '.' or '@', so "ja_JP.UTF-8" gives "ja". A name with none of
  // them is taken whole.
  if (code == "ja") return "Japanese";
  if (code == "en") return "English";
  return {};
}

const char* ui_usage_text() {
  return "Usage: Kite2000QR [--home DIR] [file]\n"
         "The MZ-2000/2200/80B/B2 emulator.\n"
         "\n"
         "  --home DIR   use DIR as the program directory (ROMs, fonts, settings)\n"
         "  --help       show this text\n"
         "  --version    show the version\n"
         "\n"
         "A file given as the argument is opened as a dropped file is, by its extension:\n"
         "  .mzt .mzf .mtw .mti .dat .wav .hex   into the tape deck (a program runs at once)\n"
         "  .d88 .d20 .d77 .2d .dsk              into floppy drive 1, the disk interface on\n"
         "  .q20                                 into the Quick Disk board's drive\n"
         "  .mze .kite                           a machine state, loaded once the machine runs\n";
}

std::string ui_version_text() {
  return std::string("Kite2000QR ") + kProgramVersion +
         "\nKite-2000: an emulator of the Sharp MZ-2000/2200 and MZ-80B/80B2\n";
}

// Options and the single file may come in any order. A lone "-" counts as a file name, because
// only a dash followed by more characters is an option. out is reset first, so a failed parse
// leaves the fields set up to the bad argument.
bool ui_parse_args(const std::vector<std::string>& args, DesktopArgs& out, std::string& error) {
  out = DesktopArgs{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--home") {
      // --home given as the last argument has no folder to take.
      if (i + 1 >= args.size()) {
        error = "option --home needs a folder";
        return false;
      }
      // The pre-increment consumes the folder, so the loop does not read it again as a file.
      out.home = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (!out.startup_file.empty()) {
      error = "only one file may be given";
      return false;
    } else {
      out.startup_file = a;
    }
  }
  return true;
}

bool ui_exit_checks(Machine& m) {
  // The machine is held before any question. Every early return goes through keep_running, which
  // releases that hold.
  hold_emulation(m, 1);
  auto keep_running = [&m] {
    hold_emulation(m, 0);
    return false;
  };
  auto ask = [&m](const std::string& text) {
    // Without a frontend every question counts as Yes: the tape is stopped and each modified image
    // is written back.
    if (!m.frontend) return static_cast<int>(kIdYes);
    return m.frontend->message_box(text, kQuestionTitle, MsgButtons::YesNoCancel,
                                   MsgIcon::Question);
  };

  const int tape = tape_query(m);
  // Only a deck at kTapePlaying or beyond is asked about; No or Cancel keeps the program running.
  if (tape >= kTapePlaying) {
    if (ask("Now a cassette tape deck is running. Stop it ?") != kIdYes) return keep_running();
    tape_stop(m);
  }

  for (int drive = 0; drive < 4; ++drive) {
    if (!disk_is_loaded_modified(m, drive)) continue;
    std::string path = m.disk.drive[drive].file_name;
    // The path is cut to kPathShown characters so it fits the buffer of kPathShown + 64 bytes with
    // the fixed text.
    if (path.size() > kPathShown) path.resize(kPathShown);
    char text[kPathShown + 64];
    std::snprintf(text, sizeof text, "A drives %d image was modified. Writeback to \"%s\" ?",
                  drive + 1, path.c_str());
    const int answer = ask(text);
    // Cancel stops the close. No skips this drive and goes on to the next. Yes writes back, and a
    // failed write also stops the close.
    if (answer == kIdCancel) return keep_running();
    if (answer == kIdYes && !disk_write_back(m, drive)) return keep_running();
  }

  // The Quick Disk board is asked last, after the tape and all four drives.
  if (!board_qd_confirm_quit(m)) return keep_running();
  return true;
}

// Fills m.settings in memory in this order: context keys, then paste keys, then the drives' names.
// Nothing is written to the file here.
void ui_put_exit_settings(Machine& m) {
  settings_put_all(m.settings, m.ctx);
  paste_put_settings(m.settings, paste_get_settings(m));
  disk_put_settings(m);
}

std::string ui_settings_write_failure_text(const std::string& path, int error, int language) {
  const std::string why = file_error_text(error);
  // Language 1 gives the Japanese text; any other value gives English.
  if (language == 1)
    return "設定を '" + path + "' に書き込めませんでした (" + why +
           ")。\n再試行しますか？ キャンセルすると設定を保存せずに終了します。";
  return "The settings could not be written to '" + path + "' (" + why +
         ").\nRetry? Cancel quits without saving them.";
}

int ui_save_settings_at_exit(Machine& m) {
  // A file that start-up did not read (too large, unreadable) is not written over: it was said
  // at start-up.
  if (!m.settings.writable()) return 0;
  // Loops until the store succeeds or the user declines. With no frontend, the first failure's
  // code is returned at once.
  for (;;) {
    const int error = m.settings.store();
    if (error == 0) return 0;
    const std::string text =
        ui_settings_write_failure_text(m.settings.path(), error, m.ctx.ui.ui_language);
    // Any answer but Retry, including Cancel or closing the box, ends the loop with the last error
    // code.
    if (!m.frontend || m.frontend->message_box(text, kQuestionTitle, MsgButtons::RetryCancel,
                                               MsgIcon::Error) != kIdRetry)
      return error;
  }
}

} // namespace kite
