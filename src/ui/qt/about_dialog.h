// The About dialog (English or Japanese): the program's icon and its version in a read-only
// box; OK or Cancel closes it.
#pragma once

#include "ui/app_lifecycle.h"

#include <QDialog>

class QLineEdit;

namespace kite {

inline constexpr const char* kAboutVersion = kProgramVersion;

class AboutDialog : public QDialog {
  Q_OBJECT

public:
  explicit AboutDialog(int language, QWidget* parent = nullptr);
  QLineEdit* version() const { return version_; }

private:
  QLineEdit* version_ = nullptr;
};

// Menu "About": the dialog, modal over `parent`.
int run_about_dialog(int language, QWidget* parent);

} // namespace kite
