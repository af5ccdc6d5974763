/*
 * Keeps an indexed 640 x 400 QImage copy of the machine's frame and paints it on the
 * user-interface thread. The display thread calls window_update, full_update or post_paint, which
 * only mark a region or set a flag and queue an update. paintEvent then copies the needed
 * rectangle from the frame under the frame lock, refreshes the colour table when its serial
 * changes, and draws 1:1, letterboxed or on the full-screen canvas. The atomic paint_pending_ and
 * render_pending_ flags are the state the two threads share; each paint reads and clears them.
 */
#include "ui/qt/picture_widget.h"

#include "display/palette.h"
#include "machine/machine.h"

#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

namespace kite {

// The image starts with 256 colour entries and every pixel at index 0, so a paint before the first
// transfer shows one uniform colour.
PictureWidget::PictureWidget(Machine& m, Presentation& p, QWidget* parent)
    : QWidget(parent), m_(m), p_(p), screen_(kFrameWidth, kFrameHeight, QImage::Format_Indexed8) {
  screen_.setColorCount(256);
  screen_.fill(0);
  // Every paint covers the whole widget, black bars included, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The machine reads keys, not composed text: no input method.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(64, 40);
}

QSize PictureWidget::sizeHint() const { return {p_.picture_w, p_.picture_h}; }

void PictureWidget::set_fullscreen_layout(const FullScreenLayout& layout, int status_height) {
  layout_ = layout;
  status_height_ = status_height;
}

void PictureWidget::set_fullscreen_status(const QString& text) {
  // A repeated text causes no repaint; only the full-screen canvas with the menu shown draws the
  // status, so only then is an update queued.
  if (text == status_text_) return;
  status_text_ = text;
  if (p_.fullscreen && p_.menu_shown) update();
}

QImage PictureWidget::shown_frame() const { return screen_.copy(); }

// Nothing happens when disp_take_dirty finds no dirty area; otherwise the dirty frame rectangle is
// mapped to widget coordinates for the current picture size and only that region is repainted.
void PictureWidget::window_update() {
  DirtyRect dirty;
  if (!disp_take_dirty(m_.disp, dirty)) return;
  const WindowTransfer t = present_window_transfer(p_.picture_w, p_.picture_h, dirty);
  m_.disp.frame_changed = 0;
  const QRect target(t.target.x, t.target.y, t.target.w, t.target.h);
  // Queued so that update() runs on the widget's own thread rather than on the calling display
  // thread.
  QMetaObject::invokeMethod(
      this, [this, target] { update(target); }, Qt::QueuedConnection);
}

void PictureWidget::full_update() {
  render_pending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

// Sets the flag that makes the next paint rebuild the palette and render the whole frame, then
// queues a repaint of the whole widget.
void PictureWidget::post_paint() {
  paint_pending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

bool PictureWidget::event(QEvent* e) {
  switch (e->type()) {
  case QEvent::ShortcutOverride:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    // Shortcut overrides pass through the handler too, so a key it takes is not swallowed as a
    // menu shortcut; accepting and returning true skips Qt's own handling.
    if (key_handler_ && key_handler_(static_cast<QKeyEvent*>(e))) {
      e->accept();
      return true;
    }
    break;
  default: break;
  }
  return QWidget::event(e);
}

void PictureWidget::resizeEvent(QResizeEvent* e) {
  // In a window the picture size follows the widget and sizeHint reports it; in full screen the
  // last window size is kept.
  if (!p_.fullscreen) {
    p_.picture_w = width();
    p_.picture_h = height();
  }
  paint_pending_ = true; // the whole picture is drawn again at its new size
  QWidget::resizeEvent(e);
}

void PictureWidget::mousePressEvent(QMouseEvent* e) {
  if (p_.fullscreen) {
    emit clicked(e->button());
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

// source is copied row by row without clipping, so it must lie inside the 640 x 400 frame; with no
// frame yet, screen_ keeps what it had.
void PictureWidget::copy_from_frame(const PixelRect& source, bool render) {
  std::lock_guard frame(m_.disp.frame_lock);
  if (!m_.disp.frame) return;
  if (render) disp_render_all(m_.disp);
  const uint8_t* f = m_.disp.frame.get();
  for (int y = source.y; y < source.y + source.h; ++y)
    std::memcpy(screen_.scanLine(y) + source.x, f + y * kFrameWidth + source.x,
                static_cast<size_t>(source.w));
  m_.disp.frame_changed = 0;
}

// The table is copied only when color_serial differs from the one screen_ carries; the initial ~0u
// makes the first paint copy it. The palette lock is held only while reading the 256 entries.
void PictureWidget::sync_colors() {
  if (m_.disp.color_serial == color_serial_) return;
  QList<QRgb> table(256);
  {
    std::lock_guard lock(m_.disp.palette_lock);
    color_serial_ = m_.disp.color_serial;
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = m_.disp.color_table[static_cast<size_t>(i)];
      table[i] = qRgb(c.r, c.g, c.b);
    }
  }
  screen_.setColorTable(table);
}

void PictureWidget::paintEvent(QPaintEvent* e) {
  if (before_paint_) before_paint_();
  const bool held = m_.ctx.run.stopped != 0;
  // exchange reads and clears each flag in one step, so a request posted during this paint is kept
  // for the next one.
  const bool paint_message = paint_pending_.exchange(false);
  const bool render = render_pending_.exchange(false) || paint_message;
  const bool full = p_.fullscreen != 0;
  // While a dialog holds the machine the picture shows what it showed.
  const bool transfer = !(held && paint_message);
  if (paint_message && !held) {
    m_.disp.frame_changed = 1;
    disp_build_palette(m_.disp);
  }

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Held for the rest of the paint; the display thread calls the PresentTarget methods with this
  // lock held, so the two do not interleave.
  std::lock_guard present(p_.present_lock);
  if (transfer) {
    const PixelRect target{e->rect().x(), e->rect().y(), e->rect().width(), e->rect().height()};
    // A letterboxed picture is not where the partial mapping puts it: it takes the whole frame.
    const bool whole = full || render ||
                       present_letterbox(width(), height()) != PixelRect{0, 0, width(), height()};
    const PixelRect source = whole ? PixelRect{0, 0, kFrameWidth, kFrameHeight}
                                   : present_source_of(width(), height(), target);
    copy_from_frame(source, render);
  }
  sync_colors();

  if (full) {
    paint_fullscreen(painter);
    return;
  }
  // At exactly 640 x 400, widget and frame pixels coincide and only the exposed rectangle is
  // drawn.
  if (width() == kFrameWidth && height() == kFrameHeight) {
    painter.drawImage(e->rect(), screen_, e->rect());
    return;
  }
  // A window dragged to another shape keeps the picture's: black bars beside or below it.
  const PixelRect fit = present_letterbox(width(), height());
  const QRect target(fit.x, fit.y, fit.w, fit.h);
  // Bars above, below, left and right of fit; for an 800 x 400 widget with fit {80, 0, 640, 400}
  // the top and bottom bars have height 0 and each side bar is 80 wide.
  if (target != rect()) {
    painter.fillRect(QRect(0, 0, width(), fit.y), Qt::black);
    painter.fillRect(QRect(0, fit.y + fit.h, width(), height() - fit.y - fit.h), Qt::black);
    painter.fillRect(QRect(0, fit.y, fit.x, fit.h), Qt::black);
    painter.fillRect(QRect(fit.x + fit.w, fit.y, width() - fit.x - fit.w, fit.h), Qt::black);
  }
  painter.drawImage(target, screen_);
}

// The canvas is layout_.mw x layout_.mh logical pixels, scaled by present_fit to the window and
// shifted by the widget's offset in it; a canvas of zero size leaves the screen black.
void PictureWidget::paint_fullscreen(QPainter& painter) {
  painter.fillRect(rect(), Qt::black);
  if (layout_.mw <= 0 || layout_.mh <= 0) return;
  // The canvas covers the whole window; the menu bar, when shown, lies over its top margin.
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  const PixelRect fit = present_fit(layout_.mw, layout_.mh, window()->width(), window()->height());
  painter.translate(fit.x - origin.x(), fit.y - origin.y());
  painter.scale(static_cast<double>(fit.w) / layout_.mw, static_cast<double>(fit.h) / layout_.mh);
  const PixelRect& pic = layout_.picture;
  painter.drawImage(QRect(pic.x, pic.y, pic.w, pic.h), screen_);
  if (p_.menu_shown && status_height_ > 0) {
    const QRect bar(0, layout_.mh - status_height_, layout_.mw, status_height_);
    painter.fillRect(bar, palette().color(QPalette::Window));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    // The text sits 8 pixels in from the left and 4 from the top of the bar, cut to 255
    // characters.
    painter.drawText(bar.adjusted(8, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     status_text_.left(255));
  }
}

} // namespace kite
