// The About dialog's widgets.
#include "ui/qt/about_dialog.h"

#include "ui/app_lifecycle.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/center_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kite {

// Language 1 gives the Japanese title and any other value gives the English one. Every widget is a
// child of the dialog, so Qt deletes them all with it. version_ is kept so version() can return
// the read-only box.
AboutDialog::AboutDialog(int language, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(language == 1 ? "バージョン情報" : "About Kite-2000"));
  setModal(true);
  auto* icon = new QLabel(this);
  icon->setPixmap(app_icon().pixmap(48, 48));
  version_ = new QLineEdit(QString::fromLatin1(kAboutVersion), this);
  version_->setReadOnly(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QString::fromUtf8(kMainWindowTitle), this));
  right->addWidget(version_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// Centres the dialog on parent, then runs it modally. Returns 1 when OK accepted it and 0 when it
// was closed any other way, such as with Escape.
int run_about_dialog(int language, QWidget* parent) {
  AboutDialog dialog(language, parent);
  center_dialog(&dialog, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
