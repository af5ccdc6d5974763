// The texts of the toolkit's own dialogs that the program shows (file choosers, message boxes)
// in the interface language: the system offers no Japanese for them, so they come from here.
#pragma once

#include <string>

namespace kite {

// The labels of a file chooser and the buttons of a message box.
enum class UiLabel {
  LookIn,
  FileName,
  FileType,
  Open,
  Save,
  Cancel,
  ReadOnly,
  Ok,
  Yes,
  No,
};

// A label in a language (0 English, 1 Japanese), UTF-8, "&" before the access key.
const char* ui_label(UiLabel label, int language);

// A text the program shows in English (a chooser's title or filter, a message box's title, the
// restart notice) in a language: its Japanese twin, or the text unchanged when it has none.
// A filter keeps its patterns in parentheses; a title may end in a drive number.
std::string ui_text(const std::string& english, int language);

} // namespace kite
