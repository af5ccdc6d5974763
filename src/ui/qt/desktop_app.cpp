#include "ui/qt/desktop_app.h"

#include "config/settings.h"
#include "display/composer.h"
#include "display/font.h"
#include "display/palette.h"
#include "host/board_host.h"
#include "input/paste.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "platform/audio_sdl.h"
#include "ui/qt/board_form_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/menus.h"
#include "ui/qt/picture_widget.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace kite {

namespace {
constexpr int kNoSoundNoticeMs = 15000; // how long the status bar says there is no sound
} // namespace

DesktopApp::DesktopApp(const DesktopArgs& args) : args_(args) {}

DesktopApp::~DesktopApp() { shutdown(); }

bool DesktopApp::fail(const std::string& text, MsgIcon icon) {
  frontend_.message_box(text, kStartupTitle, MsgButtons::Ok, icon);
  return false;
}

bool DesktopApp::start() {
  // The platform.
  const std::string unsupported = ui_platform_check(ui_system_name());
  if (!unsupported.empty()) return fail(unsupported);

  // The machine: settings, memory, ROM images, devices.
  StartupOptions so;
  so.home = args_.home;
  so.frontend = &frontend_;
  so.make_current = true;
  machine_ = init_mz2000(so);
  if (!machine_) return fail("Initializing Failed (init_mz2000())");
  Machine& m = *machine_;
  MachineContext& c = m.ctx;
  z80_set_clock(m.cpu, c.clock.nowZ80Clock);
  m.disp.priority_graphics = 0;
  c.run.stopped = 1;
  pres_.picture_w = kFrameWidth;
  pres_.picture_h = kFrameHeight;

  // The language, then the fonts.
  const QLocale::Language language = QLocale::system().language();
  const std::string name =
      language == QLocale::C ? std::string() : QLocale::languageToString(language).toStdString();
  c.ui.ui_language = ui_choose_language(c.ui.UI_Language, name);
  frontend_.set_language(c.ui.ui_language);
  // A settings file too large to be one, or unreadable: the defaults are in force.
  const std::string problem = settings_load_problem(m.settings, c.ui.ui_language);
  if (!problem.empty())
    frontend_.message_box(problem, kStartupTitle, MsgButtons::Ok, MsgIcon::Warning);
  font_load(m.disp);

  create_window();
  // The file named on the command line goes in once the machine runs, as a dropped file would.
  if (!args_.startup_file.empty()) menus_->commands.set_command_line_file(args_.startup_file);

  // The full-screen modes of the screen the window is on.
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize();
  std::vector<DisplayDevice> devices(1);
  devices[0].name = "Default";
  devices[0].modes = present_mode_list(size.width(), size.height());
  if (devices[0].modes.empty()) return fail("Initializing Failed (GetScreenResolutions())");
  present_clamp_settings(c.display.fullscreen_device, c.display.fullscreen_resolution, devices);
  window_->set_devices(std::move(devices));

  // The threads: the display, then the timer and the emulation, which releases the machine.
  PictureWidget* picture = window_->picture();
  display_thread_ = std::thread([this, &m, picture] { display_thread_main(m, pres_, *picture); });
  driver_ = std::make_unique<ThreadedDriver>(m, this);
  driver_->start();
  return true;
}

void DesktopApp::create_window() {
  Machine& m = *machine_;
  MachineContext& c = m.ctx;
  window_ = std::make_unique<MainWindow>(m, pres_, std::vector<DisplayDevice>{});
  frontend_.set_owner(window_.get());
  // The menus, and the commands that keys and dropped files reach too.
  menus_ = std::make_unique<WindowMenus>(*window_, m, pres_);
  menus_->commands.share_state_files(state_files_);
  window_->picture()->set_before_paint([this] { load_startup_file(); });
  // The timer thread hands a changed status line over; the window shows it on its own thread.
  status_.show = [this](const std::string& text) {
    window_->set_status_text(QString::fromStdString(text));
  };

  disp_create_frame(m.disp);

  auto sdl = std::make_unique<SdlAudioOut>();
  SdlAudioOut* sdl_out = sdl.get();
  audio_ = std::move(sdl);
  m.sound.out = audio_.get();
  sound_start(m);
  sound_started_ = true;
  // Without a device the sound library plays into its silent driver, which only keeps time:
  // said once, on stderr and in the status bar.
  const std::string driver = sdl_out->driver();
  if (driver.empty() || driver == "dummy" || !m.sound.stream) {
    m.sound.no_device = true;
    std::fputs("Kite2000QR: no audio device could be opened; the emulator runs without sound.\n",
               stderr);
    window_->statusBar()->showMessage(
        QString::fromUtf8(
            c.ui.ui_language == 1
                ? "サウンドデバイスを開けませんでした。音は出ません。"
                : "No audio device could be opened: the emulator runs without sound."),
        kNoSoundNoticeMs);
  }

  // Boards draw their settings dialogs through the program and show their failures in a box.
  m.boards.dialog_runner = board_form_run;
  m.boards.file_chooser = board_form_choose_file;
  m.boards.show_errors = true;
  board_load_all(m);
  boards_loaded_ = true;

  paste_init(m);
  paste_started_ = true;

  key_apply_definitions(m);
  window_->install_hook();

  disp_set_highreso(m.disp, c.display.screen_highreso);
  disp_set_green_colors_from_settings(m.disp);

  // The size and place of the last run, a place only when a screen still shows it.
  const WindowPlace place = window_place_read(m.settings);
  int picture_w = kFrameWidth, picture_h = kFrameHeight;
  window_size_picture(place.size, picture_w, picture_h);
  if (place.placed && QGuiApplication::screenAt(QPoint(place.x + 32, place.y + 32)))
    window_->move(place.x, place.y);
  window_->show();
  window_->set_picture_size(picture_w, picture_h);
  window_->picture()->setFocus();
}

void DesktopApp::load_startup_file() {
  if (startup_load_queued_ || machine_->startup_file.empty()) return;
  // Loading may show a message: not from inside a paint. Until the processor has carried out
  // the reset it starts with (the internal IPL takes a while to get there) the picture may not
  // change, so the next look is asked for a little later.
  startup_load_queued_ = true;
  const bool waiting = (machine_->cpu.request & kZ80RequestReset) != 0;
  QTimer::singleShot(waiting ? 100 : 0, window_.get(), [this] {
    startup_load_queued_ = false;
    menus_->commands.open_command_line_file();
    window_->picture()->post_paint();
  });
}

int DesktopApp::exec(QApplication& app) {
  QObject::connect(window_.get(), &MainWindow::close_accepted, &app, &QApplication::quit);
  const int code = app.exec();
  shutdown();
  return code;
}

void DesktopApp::shutdown() {
  if (shut_down_ || !machine_) return;
  shut_down_ = true;
  Machine& m = *machine_;

  // The program directory again (file dialogs may have left another one current).
  std::error_code ec;
  std::filesystem::current_path(m.program_dir, ec);

  if (paste_started_) paste_end(m);
  // The settings, the paste keys, the drive names and the window's place, written once; a
  // failure is asked about while the window is still there.
  ui_put_exit_settings(m);
  if (window_) window_place_put(m.settings, window_->normal_place());
  ui_save_settings_at_exit(m);

  // No message box may wait for this thread from now on.
  frontend_.shut_down();
  hold_emulation(m, 1);
  if (driver_) driver_->stop(); // the emulation thread, then the timer
  display_thread_quit(pres_);

  if (boards_loaded_) board_finalize_all(m);
  z80_break_slice(m.cpu);

  if (window_ && window_->in_fullscreen()) window_->showNormal();
  if (window_) window_->hide();

  if (sound_started_) sound_end(m);
  m.sound.out = nullptr;

  // The display thread's end, waited for before the frame goes.
  if (display_thread_.joinable()) {
    if (!display_wait_end(pres_, kDisplayEndLimitMs))
      std::fprintf(stderr, "The display thread has not ended after %d ms; still waiting.\n",
                   kDisplayEndLimitMs);
    display_thread_.join();
  }
  menus_.reset();
  window_.reset();
  disp_destroy_frame(m.disp);
  free_mz2000(m, false); // the drive names are written above
  audio_.reset();
}

void DesktopApp::restore_countdown() {
  if (window_) window_->restore_countdown_tick();
}

void DesktopApp::paste_tick() { kite::paste_tick(*machine_); }

void DesktopApp::status_line() {
  if (window_) status_update(*machine_, status_, &pres_);
}

} // namespace kite
