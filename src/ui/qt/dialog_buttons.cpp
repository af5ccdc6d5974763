/*
 * Creates the three buttons as children of the dialog and one row holding them. The row itself has
 * no parent, so nothing owns it until a layout takes it.
 */
#include "ui/qt/dialog_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kite {

DialogButtons make_dialog_buttons(QWidget* dialog, const QString& ok, const QString& cancel,
                                  const QString& defaults) {
  DialogButtons b;
  b.ok = new QPushButton(ok, dialog);
  b.cancel = new QPushButton(cancel, dialog);
  b.defaults = new QPushButton(defaults, dialog);
  b.ok->setDefault(true);
  b.row = new QHBoxLayout;
  b.row->addWidget(b.defaults);
  b.row->addStretch();
  b.row->addWidget(b.ok);
  b.row->addWidget(b.cancel);
  return b;
}

} // namespace kite
