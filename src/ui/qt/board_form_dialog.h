// The boards' settings dialogs: a board describes its dialog as data (board_extensions.h) and
// this draws it with Qt widgets, so that no board library needs a window toolkit of its own.
#pragma once

#include "board_extensions.h"

class QDialog;
class QWidget;

namespace kite {

// Builds the dialog's widgets (not shown) over `owner`; the caller runs it. On accept,
// board_form_store writes the values back into the description. Command buttons call the
// description's callback while the dialog is open (it must outlive the dialog).
QDialog* board_form_build(QWidget* owner, BoardDialog& dialog);
void board_form_store(QDialog* built, BoardDialog& dialog);

// The host's dialog runner (BoardHost::dialog_runner): builds, centres on `owner` (a QWidget*
// or null) and runs the dialog modally. 1 OK with the values written back, 0 cancelled.
int board_form_run(void* owner, BoardDialog* dialog);

// The host's file chooser for boards (BoardHost::file_chooser) on the program's file dialog:
// 1 chosen (the path in the answer), 0 cancelled, -2 the path does not fit the answer.
int board_form_choose_file(void* owner, BoardFileChooser* chooser);

} // namespace kite
