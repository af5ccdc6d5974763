// The Help menu's pages ("Getting started", "Keyboard map") in a scrolling page with OK.
#pragma once

#include "ui/help_pages.h"

#include <QDialog>

class QTextBrowser;

namespace kite {

class HelpDialog : public QDialog {
  Q_OBJECT

public:
  HelpDialog(HelpPage page, int language, QWidget* parent = nullptr);

  QTextBrowser* page() const { return page_; }

private:
  QTextBrowser* page_;
};

// Shows the page, modal; 1 when closed with OK.
int run_help_dialog(HelpPage page, int language, QWidget* parent);

} // namespace kite
