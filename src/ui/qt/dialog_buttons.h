// The button row of the settings dialogs: Default on the left, then OK (the default button)
// and Cancel on the right.
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kite {

struct DialogButtons {
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* defaults;
  QHBoxLayout* row; // for the dialog's layout to take
};

DialogButtons make_dialog_buttons(QWidget* dialog, const QString& ok, const QString& cancel,
                                  const QString& defaults);

} // namespace kite
