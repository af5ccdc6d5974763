/*
 * Shows one help page as HTML in a text browser above a centred OK button. run_help_dialog builds
 * the dialog on the stack, centres it over the parent and runs it modally.
 */
#include "ui/qt/help_dialog.h"

#include "ui/qt/center_dialog.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kite {

HelpDialog::HelpDialog(HelpPage page, int language, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(help_page_title(page, language)));
  setModal(true);
  page_ = new QTextBrowser(this);
  // Clicking a link leaves the shown page as it is.
  page_->setOpenLinks(false);
  page_->setHtml(QString::fromUtf8(help_page_text(page, language)));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page_);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  resize(720, 560);
}

int run_help_dialog(HelpPage page, int language, QWidget* parent) {
  HelpDialog dialog(page, language, parent);
  center_dialog(&dialog, parent);
  // Escape or the window's close button reject the dialog, so they give 0.
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
