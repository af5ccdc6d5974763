// Where every dialog of the program opens: centred on its owner window and then moved back
// inside the screen, without resizing.
#pragma once

#include <QRect>

class QWidget;

namespace kite {

// The dialog's new top-left corner: `dialog` centred on `owner`, then pushed left and up so
// that it ends inside `screen`, then right and down so that it starts inside it.
QPoint center_dialog_position(const QRect& dialog, const QRect& owner, const QRect& screen);

// Moves `dialog` to that place over `owner` (its parent window when null; nothing without one).
void center_dialog(QWidget* dialog, QWidget* owner = nullptr);

} // namespace kite
