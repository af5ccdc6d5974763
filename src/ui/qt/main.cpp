// Kite2000QR: the desktop program.
#include "ui/app_lifecycle.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/desktop_app.h"
#include "ui/qt/main_window.h"
#include "ui/qt/sanitizer_suppressions.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM close the window as its close button does (with the same questions):
// the handler only writes a byte that the user-interface thread reads. They are caught from
// the start, before the sound library would take them over.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

void watch_signals(QObject* parent, std::function<void()> handle) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [handle] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(signal_pipe[0], &byte, 1);
    handle();
  });
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv) {
  // --help and --version answer before the toolkit starts, so they need no display. A command
  // line this parse refuses may hold the toolkit's own options: it is parsed again once the
  // toolkit has taken those out.
  std::vector<std::string> args(argv + 1, argv + argc);
  kite::DesktopArgs options;
  std::string error;
  if (kite::ui_parse_args(args, options, error) && (options.help || options.version)) {
    std::fputs(options.help ? kite::ui_usage_text() : kite::ui_version_text().c_str(), stdout);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kite2000QR"));
  QApplication::setWindowIcon(kite::app_icon());

  args.assign(argv + 1, argv + argc);
  if (!kite::ui_parse_args(args, options, error)) {
    std::fprintf(stderr, "Kite2000QR: %s\n%s", error.c_str(), kite::ui_usage_text());
    return 2;
  }
  if (options.help || options.version) {
    std::fputs(options.help ? kite::ui_usage_text() : kite::ui_version_text().c_str(), stdout);
    return 0;
  }

  kite::DesktopApp desktop(options);
  bool started = false, close_requested = false;
  watch_signals(&app, [&] {
    if (started) {
      desktop.window()->close();
      return;
    }
    // Still starting: a start-up message that waits for an answer takes its default, and the
    // window closes as soon as it exists.
    close_requested = true;
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  if (!desktop.start()) return 0;
  started = true;
  if (close_requested)
    QMetaObject::invokeMethod(desktop.window(), &QWidget::close, Qt::QueuedConnection);
  return desktop.exec(app);
}
