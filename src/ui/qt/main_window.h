// The main window: the picture, the status bar and the place of the menu bar; the keys and
// their routing, the close questions, window sizes and borderless full screen.
#pragma once

#include "ui/command_hooks.h"
#include "ui/presentation.h"

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <vector>

class QLabel;
class QKeyEvent;

namespace kite {

struct Machine;
class PictureWidget;
class DebuggerDock;

class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  MainWindow(Machine& m, Presentation& p, std::vector<DisplayDevice> devices,
             QWidget* parent = nullptr);

  PictureWidget* picture() const { return picture_; }

  // The command layer (menus, Alt-key table, dropped files); null runs without one.
  void set_commands(UiCommands* commands) { commands_ = commands; }

  // The picture size of the View menu (640 x 400, 960 x 600, 1280 x 800); the window follows.
  void set_picture_size(int w, int h);
  QSize picture_size() const;

  // The size and place the window has outside full screen, for the settings file.
  WindowPlace normal_place() const;

  // Enters or leaves full screen ("&Full Screen mode", Alt+Enter); ignored while the restore
  // countdown runs.
  void fullscreen_toggle();
  bool in_fullscreen() const;

  // The keyboard hook: while it is removed (a dialog is open) F10 does not reach the machine.
  void install_hook() { hook_ = true; }
  void remove_hook() { hook_ = false; }

  // The status line; callable from any thread.
  void set_status_text(const QString& text);

  // The timer's restore countdown: on reaching 0 the window geometry is applied again.
  // Called from the timer thread.
  void restore_countdown_tick();

  // The display modes offered in full screen.
  const std::vector<DisplayDevice>& devices() const { return devices_; }
  void set_devices(std::vector<DisplayDevice> devices) { devices_ = std::move(devices); }

  // Routes one key event as the window procedure does; true when it was taken.
  bool handle_key(QKeyEvent* e);

  // The Debugger window, docked on the right of the screen; made when first asked for. The
  // window grows by its width, so the picture keeps its size.
  void show_debugger();
  DebuggerDock* debugger() const { return debugger_; }

signals:
  // The close questions were answered: the program ends.
  void close_accepted();

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  void enter_fullscreen();
  void leave_fullscreen();
  void toggle_menu_shown();
  void on_clicked(Qt::MouseButton button);
  void apply_picture_size();
  int frame_extra_height() const;

  Machine& m_;
  Presentation& p_;
  std::vector<DisplayDevice> devices_;
  PictureWidget* picture_ = nullptr;
  DebuggerDock* debugger_ = nullptr;
  QLabel* status_ = nullptr;
  UiCommands* commands_ = nullptr;
  bool hook_ = true;
  int swallow_key_ = 0; // a key whose press the Alt-key table took at its shortcut override
  int alt_asked_ = 0;   // a key the Alt-key table declined at its shortcut override

  // Saved window state for full screen.
  QRect saved_geometry_;
  QPoint saved_position_; // with the frame, as move() takes it
  QSize saved_picture_{640, 400};
  int status_height_ = 0;
};

} // namespace kite
