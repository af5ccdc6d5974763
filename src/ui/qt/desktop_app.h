// The desktop program from start to end: start-up in its fixed order (platform, machine,
// language, fonts, window, sound, boards, display modes, threads), the run, the close questions
// and the shutdown in its fixed order.
#pragma once

#include "machine/driver.h"
#include "state/state_commands.h"
#include "ui/app_lifecycle.h"
#include "ui/presentation.h"
#include "ui/qt/qt_frontend.h"
#include "ui/status_line.h"

#include <memory>
#include <thread>

class QApplication;

namespace kite {

struct Machine;
class MainWindow;
struct WindowMenus;
class AudioOut;

class DesktopApp : public PeriodHooks {
public:
  explicit DesktopApp(const DesktopArgs& args);
  ~DesktopApp() override;
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Start-up; false when the program must end (the message was shown).
  bool start();
  // The run until the window is closed, then the shutdown. Returns the exit code.
  int exec(QApplication& app);
  // The shutdown (also run by the destructor when start-up got far enough).
  void shutdown();

  Machine* machine() const { return machine_.get(); }
  MainWindow* window() const { return window_.get(); }
  Presentation& presentation() { return pres_; }
  QtFrontEnd& frontend() { return frontend_; }

  // The machine-state files of the States menu, shared with the start-up state file.
  StateFiles& state_files() { return state_files_; }

  // PeriodHooks: the timer's parts that belong to the window.
  void restore_countdown() override;
  void paste_tick() override;
  void status_line() override;

private:
  bool fail(const std::string& text, MsgIcon icon = MsgIcon::Error);
  void create_window();
  void load_startup_file();

  DesktopArgs args_;
  QtFrontEnd frontend_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<AudioOut> audio_;
  Presentation pres_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WindowMenus> menus_; // the menus and the commands behind them
  std::unique_ptr<ThreadedDriver> driver_;
  std::thread display_thread_;
  StateFiles state_files_;
  StatusLine status_;
  bool startup_load_queued_ = false;
  bool boards_loaded_ = false;
  bool sound_started_ = false;
  bool paste_started_ = false;
  bool shut_down_ = false;
};

} // namespace kite
