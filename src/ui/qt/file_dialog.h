// The file choosers of the commands as Qt file dialogs: title, filters, the filter chosen at
// first, the default extension, the starting name and the read-only box.
#pragma once

#include "ui/commands.h"

#include <QStringList>

class QCheckBox;
class QFileDialog;
class QWidget;

namespace kite {

// The filters as Qt names them: the label and then the patterns in parentheses, which the
// dialog hides; "*.*" matches every file, as it does on the systems whose convention it is.
QStringList file_dialog_filters(const FileChooserRequest& asked);

// A dialog set up from the chooser (not yet shown); `read_only` receives the box when the
// chooser offers one. The caller owns the dialog.
QFileDialog* make_file_dialog(const FileChooserRequest& asked, QWidget* parent,
                              QCheckBox** read_only);

// Shows the chooser, modal; false when cancelled.
bool run_file_dialog(const FileChooserRequest& asked, QWidget* parent, FileChoice& choice);

} // namespace kite
