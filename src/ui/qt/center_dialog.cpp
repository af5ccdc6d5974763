// Placing dialogs over their owner.
#include "ui/qt/center_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kite {

// The right and bottom edges are clamped before the left and top, so a dialog larger than the
// screen keeps its top-left corner visible. Example: screen 0..1920, owner at x 1700 with width
// 400, dialog width 600: the centred x is 1600, which ends at 2200, so it moves to 1320.
QPoint center_dialog_position(const QRect& dialog, const QRect& owner, const QRect& screen) {
  int x = owner.x() + (owner.width() - dialog.width()) / 2;
  int y = owner.y() + (owner.height() - dialog.height()) / 2;
  if (x + dialog.width() > screen.x() + screen.width())
    x = screen.x() + screen.width() - dialog.width();
  if (y + dialog.height() > screen.y() + screen.height())
    y = screen.y() + screen.height() - dialog.height();
  if (x < screen.x()) x = screen.x();
  if (y < screen.y()) y = screen.y();
  return {x, y};
}

// adjustSize runs first so the dialog's frame size is final before centring. Without any screen,
// the owner's frame serves as the area.
void center_dialog(QWidget* dialog, QWidget* owner) {
  if (!dialog) return;
  if (!owner) owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!owner) return;
  dialog->adjustSize();
  const QRect frame = owner->frameGeometry();
  QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : frame;
  dialog->move(
      center_dialog_position(QRect(QPoint(), dialog->frameGeometry().size()), frame, area));
}

} // namespace kite
