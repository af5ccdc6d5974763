// The paste settings dialog's logic: opening, the checks of OK, CANCEL and Default.
#include "input/paste_settings.h"

#include "input/paste.h"
#include "machine/machine.h"

#include <cerrno>
#include <cstdlib>

namespace kite {
namespace {

// A wait field: a decimal number, blanks around it allowed, inside the range.
bool read_wait(const std::string& text, int& out) {
  // Blanks are skipped here so that an all-blank field is refused by the next check, before strtol
  // sees it.
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return false;
  // errno is cleared so that only an overflow from this strtol call (ERANGE) makes the read fail.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(begin, &end, 10);
  while (*end == ' ') ++end;
  // Refuses overflow, any character after the number and its trailing blanks, and text with no
  // digits. For example, " 12 " reads as 12, while "1 2" and "12x" fail.
  if (errno != 0 || *end != '\0' || end == begin) return false;
  // Both waits must lie in 1..100, so 0 and 101 are refused.
  if (value < kPasteWaitMin || value > kPasteWaitMax) return false;
  out = static_cast<int>(value);
  return true;
}

} // namespace

// Any language value other than 1 opens the English resource.
int paste_settings_dialog_id(int language) {
  return language == 1 ? kPasteSettingsDialogJapanese : kPasteSettingsDialog;
}

PasteSettingsDialog paste_settings_open(Machine& m) {
  const PasteSettings s = paste_get_settings(m);
  PasteSettingsDialog d;
  // An environment outside 0..4 opens with no line selected, and OK refuses that until a line is
  // picked.
  d.environment = s.paste_environment >= 0 && s.paste_environment < kPasteEnvironments
                      ? s.paste_environment
                      : -1;
  d.wait = std::to_string(s.paste_wait);
  d.wait_cr = std::to_string(s.paste_wait_cr);
  return d;
}

const char* paste_settings_check(const PasteSettingsDialog& d) {
  int value;
  // The checks run in a fixed order and the first failure is returned, so an environment error
  // hides any wait error.
  if (d.environment < 0 || d.environment >= kPasteEnvironments) return kPasteEnvironmentError;
  if (!read_wait(d.wait, value)) return kPasteWaitError;
  if (!read_wait(d.wait_cr, value)) return kPasteWaitCrError;
  return nullptr;
}

int paste_settings_button(PasteSettingsDialog& d, Machine& m, int button) {
  switch (button) {
  case kPasteSettingsOk: {
    // On failure nothing is stored and 0 keeps the dialog open. Without a front end, no message is
    // shown.
    if (const char* error = paste_settings_check(d)) {
      if (m.frontend)
        m.frontend->message_box(error, kPasteSettingsTitle, MsgButtons::Ok, MsgIcon::Warning);
      return 0;
    }
    PasteSettings s;
    s.paste_environment = d.environment;
    // The check above passed, so both reads succeed and overwrite the defaults in s.
    read_wait(d.wait, s.paste_wait);
    read_wait(d.wait_cr, s.paste_wait_cr);
    paste_set_settings(m, s);
    return 1;
  }
  case kPasteSettingsCancel: return 1;
  // Default only refills the controls; the settings are stored only by a later OK.
  case kPasteSettingsDefault: {
    const PasteSettings defaults;
    d.environment = defaults.paste_environment;
    d.wait = std::to_string(defaults.paste_wait);
    d.wait_cr = std::to_string(defaults.paste_wait_cr);
    return 0;
  }
  // An unknown button does nothing and keeps the dialog open.
  default: return 0;
  }
}

} // namespace kite
