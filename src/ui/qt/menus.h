// The main window's menu bar built from the menu model in the language in force, refreshed as
// each pop-up opens and holding the machine while the menus are open; and the window's side
// of the commands (choosers, dialogs, clipboard, picture size, full screen).
#pragma once

#include "ui/commands.h"

#include <QObject>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace kite {

struct Machine;
class MainWindow;

class Menus : public QObject {
  Q_OBJECT

public:
  // Fills `bar` with the menus of `language` (0 English, 1 Japanese); each item runs its
  // command through `commands` once the menu has closed.
  Menus(QMenuBar* bar, Commands& commands, Machine& m, int language, QObject* parent = nullptr);

  QAction* action(int id) const;
  QMenu* menu(int position) const;

  // Check marks and greyed items for the pop-up at `position` of the menu bar.
  void refresh(int position);

private:
  void add_entries(QMenu* menu, const MenuNode& node, int position);
  void opened();
  void closed();

  Commands& commands_;
  Machine& m_;
  int language_;
  std::map<int, QAction*> actions_;
  std::vector<QMenu*> top_;
  int open_ = 0;         // top-level pop-ups open
  bool in_loop_ = false; // the machine is held for the menus
};

// What the commands ask of the desktop program's window.
class WindowCommandHost : public CommandHost {
public:
  WindowCommandHost(MainWindow& window, Machine& m) : window_(window), m_(m) {}

  // The commands that posted commands go to.
  void set_commands(Commands* commands) { commands_ = commands; }

  void post_command(int id) override;
  bool choose_file(const FileChooserRequest& asked, FileChoice& choice) override;
  int run_dialog(DialogKind kind) override;
  void remove_hook() override;
  void install_hook() override;
  void post_paint() override;
  void fullscreen_toggle() override;
  void set_picture_size(int w, int h) override;
  void post_close() override;
  bool clipboard_has_text() override;
  void clipboard_copy() override;
  void clipboard_paste() override;
  void show_debugger() override;

private:
  MainWindow& window_;
  Machine& m_;
  Commands* commands_ = nullptr;
};

// The commands, their window host and the menu bar of a main window, made together.
struct WindowMenus {
  WindowCommandHost host;
  Commands commands;
  std::unique_ptr<Menus> menus;
  WindowMenus(MainWindow& window, Machine& m, Presentation& p);
};

} // namespace kite
