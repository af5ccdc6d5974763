// What the tests of the boards' dialogs share: the one application object, and a dialog runner
// that builds a board's dialog as the desktop program does, lets the test act as the user
// (`user`) and takes OK (true) or Cancel.
#pragma once

#include "ui/qt/board_form_dialog.h"

#include <QApplication>
#include <QDialog>

#include <functional>
#include <memory>

namespace kite::test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_board_dialogs";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

inline std::function<bool(QDialog&)> user;

inline int run_as_user(void* owner, BoardDialog* d) {
  std::unique_ptr<QDialog> dialog(board_form_build(static_cast<QWidget*>(owner), *d));
  if (!user(*dialog)) return 0;
  board_form_store(dialog.get(), *d);
  return 1;
}

} // namespace kite::test
