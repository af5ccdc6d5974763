// The menu bar from the menu model, and the window's side of the commands.
#include "ui/qt/menus.h"

#include "machine/machine.h"
#include "ui/qt/about_dialog.h"
#include "ui/qt/center_dialog.h"
#include "ui/qt/device_dialog.h"
#include "ui/qt/file_dialog.h"
#include "ui/qt/help_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/paste_clipboard.h"
#include "ui/qt/paste_dialog.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/plugin_dialog.h"
#include "ui/qt/speed_dialog.h"
#include "ui/qt/tape_settings_dialog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace kite {

// Builds one top-level menu per node of menu_bar() and gives it its index as its position, so
// opening it refreshes that group of items. Then it makes checkable each item whose refresh gives
// a check state.
Menus::Menus(QMenuBar* bar, Commands& commands, Machine& m, int language, QObject* parent)
    : QObject(parent), commands_(commands), m_(m), language_(language) {
  const auto& nodes = menu_bar();
  for (size_t i = 0; i < nodes.size(); ++i) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(menu_label(nodes[i], language)));
    // The index in the bar is the position that refresh and menu() use.
    const int position = static_cast<int>(i);
    top_.push_back(menu);
    // opened() comes first, so the menu loop has begun before the items are refreshed.
    connect(menu, &QMenu::aboutToShow, this, [this, position] {
      opened();
      refresh(position);
    });
    connect(menu, &QMenu::aboutToHide, this, &Menus::closed);
    for (const MenuNode& child : nodes[i].children) add_entries(menu, child, position);
  }
  // The items that a refresh checks show a check mark.
  MenuFacts facts = commands_.menu_facts();
  // A check state of -1 means the item has no mark. Any item given 0 or 1 at some position becomes
  // checkable here, because setChecked shows nothing on an action that is not checkable.
  for (int position = 0; position < static_cast<int>(nodes.size()); ++position)
    for (const MenuItemState& s : menu_refresh(m_, facts, position))
      if (s.checked >= 0 && actions_.count(s.id)) actions_[s.id]->setCheckable(true);
}

// Adds one node and, recursively, its children. Every entry below a top-level menu carries that
// menu's position, including entries inside nested pop-ups.
void Menus::add_entries(QMenu* menu, const MenuNode& node, int position) {
  switch (node.kind) {
  case MenuKind::Separator: menu->addSeparator(); break;
  case MenuKind::Popup: {
    QMenu* sub = menu->addMenu(QString::fromUtf8(menu_label(node, language_)));
    // A nested pop-up repeats the refresh of the pop-up it belongs to.
    connect(sub, &QMenu::aboutToShow, this, [this, position] { refresh(position); });
    for (const MenuNode& child : node.children) add_entries(sub, child, position);
    break;
  }
  case MenuKind::Item: {
    // Qt shows what follows a tab as the item's shortcut text.
    QAction* action = menu->addAction(QString::fromUtf8(menu_label(node, language_)));
    const int id = node.id;
    // The command runs once the menu has closed, as a posted command message would.
    connect(action, &QAction::triggered, this, [this, id] {
      QMetaObject::invokeMethod(
          this, [this, id] { commands_.command(id); }, Qt::QueuedConnection);
    });
    // Ids are map keys: an id used twice keeps only the last action, and action() and refresh
    // reach only that one.
    actions_[id] = action;
    break;
  }
  }
}

// Gives null for an id with no item, which refresh skips.
QAction* Menus::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Gives null when position is outside the top-level menus, for example -1 or the menu count.
QMenu* Menus::menu(int position) const {
  return position >= 0 && position < static_cast<int>(top_.size()) ? top_[position] : nullptr;
}

void Menus::refresh(int position) {
  for (const MenuItemState& s : menu_refresh(m_, commands_.menu_facts(), position)) {
    QAction* a = action(s.id);
    if (!a) continue;
    // A negative field leaves the action's state untouched. For checked, 0 clears the mark and any
    // other value sets it.
    if (s.checked >= 0) a->setChecked(s.checked != 0);
    // greyed is inverted: 0 enables the item, and any positive value disables it.
    if (s.greyed >= 0) a->setEnabled(s.greyed == 0);
  }
}

// Counts each top-level pop-up shown. Only a show with no loop running starts the menu loop.
void Menus::opened() {
  ++open_;
  if (in_loop_) return;
  in_loop_ = true;
  commands_.menu_loop_begin();
}

void Menus::closed() {
  if (open_ > 0) --open_;
  // Moving from one pop-up to the next closes one before the other opens: the menu loop ends
  // only when none has opened again meanwhile.
  QTimer::singleShot(0, this, [this] {
    // Example: moving from File to Edit calls closed (open_ goes 1 to 0) and then opened (0 to 1)
    // before this runs. The check therefore sees 1, and the loop goes on.
    if (open_ != 0 || !in_loop_) return;
    in_loop_ = false;
    commands_.menu_loop_end();
  });
}

// Without commands set, the request is dropped. Otherwise the command runs later on the window's
// thread, after the caller has returned.
void WindowCommandHost::post_command(int id) {
  if (!commands_) return;
  // The pointer in force now is captured, so a later set_commands does not change where this
  // command goes.
  Commands* commands = commands_;
  QMetaObject::invokeMethod(
      &window_, [commands, id] { commands->command(id); }, Qt::QueuedConnection);
}

bool WindowCommandHost::choose_file(const FileChooserRequest& asked, FileChoice& choice) {
  FileChooserRequest in_language = asked;
  // The request's own language is replaced by the interface language in force at this call.
  in_language.language = m_.ctx.ui.ui_language;
  return run_file_dialog(in_language, &window_, choice);
}

// Returns what the chosen dialog's run function returns. PasteSettings is run here directly and
// gives 1 when accepted, 0 otherwise.
int WindowCommandHost::run_dialog(DialogKind kind) {
  const int language = m_.ctx.ui.ui_language;
  switch (kind) {
  case DialogKind::HardwareSpeed: return run_speed_dialog(m_.ctx, language, &window_);
  case DialogKind::DeviceConfig:
    return run_device_dialog(m_.ctx, window_.devices(), language, &window_);
  case DialogKind::About: return run_about_dialog(language, &window_);
  case DialogKind::TapeSettings: return run_tape_settings_dialog(m_.ctx, language, &window_);
  case DialogKind::PasteSettings: {
    PasteDialog dialog(m_, language, &window_);
    center_dialog(&dialog, &window_);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
  }
  case DialogKind::Plugins: return run_plugin_dialog(m_, language, &window_);
  case DialogKind::GettingStarted:
    return run_help_dialog(HelpPage::GettingStarted, language, &window_);
  case DialogKind::KeyboardMap: return run_help_dialog(HelpPage::KeyboardMap, language, &window_);
  }
  return 0;
}

void WindowCommandHost::remove_hook() { window_.remove_hook(); }
void WindowCommandHost::install_hook() { window_.install_hook(); }
void WindowCommandHost::post_paint() { window_.picture()->post_paint(); }
void WindowCommandHost::fullscreen_toggle() { window_.fullscreen_toggle(); }
void WindowCommandHost::set_picture_size(int w, int h) { window_.set_picture_size(w, h); }
void WindowCommandHost::post_close() {
  // Closing is queued, so the close questions of closeEvent come after the calling command has
  // finished.
  QMetaObject::invokeMethod(
      &window_, [this] { window_.close(); }, Qt::QueuedConnection);
}
bool WindowCommandHost::clipboard_has_text() { return kite::clipboard_has_text(); }
void WindowCommandHost::clipboard_copy() { clipboard_copy_screen(m_); }
void WindowCommandHost::clipboard_paste() { kite::clipboard_paste(m_); }
void WindowCommandHost::show_debugger() { window_.show_debugger(); }

// host is declared before commands, so it is built first and commands can take it. host then
// learns of commands, and the menus are built last from those same commands.
WindowMenus::WindowMenus(MainWindow& window, Machine& m, Presentation& p)
    : host(window, m), commands(m, p, host) {
  host.set_commands(&commands);
  menus = std::make_unique<Menus>(window.menuBar(), commands, m, m.ctx.ui.ui_language);
  // From here on, the window sends Alt keys, keyboard-menu characters and dropped files to these
  // commands.
  window.set_commands(&commands);
  // The window's constructor keeps the bar hidden; it is shown once the menus fill it.
  window.menuBar()->setVisible(true);
}

} // namespace kite
