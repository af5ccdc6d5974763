// The one application object of the Qt menu tests, made by whichever test needs it first.
#pragma once

#include <QApplication>

namespace kite::test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_menus_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

} // namespace kite::test
