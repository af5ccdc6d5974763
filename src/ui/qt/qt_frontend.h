// The desktop program's message boxes: QMessageBox with the system's button texts. A box asked
// for on another thread is shown by the user-interface thread while the asking thread waits;
// once the program is closing such requests are answered at once, so that no thread waits on
// a user-interface thread that is itself waiting for it.
#pragma once

#include "machine/frontend.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kite {

class QtFrontEnd : public QObject, public FrontEnd {
  Q_OBJECT

public:
  explicit QtFrontEnd(QObject* parent = nullptr);

  int message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                  MsgIcon icon) override;

  // The window the boxes belong to (null: none, as at start-up).
  void set_owner(QWidget* owner) { owner_ = owner; }

  // The interface language of the boxes' titles, buttons and the texts that have a Japanese
  // twin (0 English, 1 Japanese); set once it is known at start-up.
  void set_language(int language) { language_ = language; }

  // From now on boxes from other threads are answered at once with the cautious answer (Ok,
  // No or Cancel); a thread already waiting gets it too.
  void shut_down();

  // The answer a box gets when nobody can be asked.
  static int default_answer(MsgButtons buttons);

private:
  int show_box(const std::string& text, const std::string& title, MsgButtons buttons, MsgIcon icon);

  QPointer<QWidget> owner_;
  std::atomic<int> language_{0};
  std::mutex lock_;
  std::condition_variable answered_;
  bool closing_ = false;
};

} // namespace kite
