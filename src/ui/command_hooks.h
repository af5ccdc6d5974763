// The command layer as the main window reaches it: menu commands, the Alt-key table, the
// keyboard-menu characters and dropped files. The menus provide it; until they do, the
// window runs without one and these paths do nothing.
#pragma once

#include <string>
#include <vector>

namespace kite {

struct UiCommands {
  virtual ~UiCommands() = default;
  // A key pressed (down = 1) with Alt held, by virtual-key code; 1 when the table took it.
  virtual int alt_key(int vk, int down) = 0;
  // The upper-cased character of an Alt combination that no menu access key and no Alt-key
  // entry took (the keyboard-menu command); 1 when taken.
  virtual int menu_character(int ch) = 0;
  // A menu command by its identifier.
  virtual void command(int id) = 0;
  // Files dropped on the window, in the order the system gave them.
  virtual void drop_files(const std::vector<std::string>& paths) = 0;
};

} // namespace kite
