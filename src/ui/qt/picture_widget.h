// The picture: draws the 640 x 400 indexed frame through its colour table, in a window at the
// picture size (1:1 and 2:1 copy only the dirty rectangle, other sizes stretch the whole
// frame with nearest-neighbour scaling) or on a full-screen canvas scaled to the screen. It is
// also the display thread's target and the widget that receives the keys.
#pragma once

#include "ui/presentation.h"

#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>

namespace kite {

struct Machine;

class PictureWidget : public QWidget, public PresentTarget {
  Q_OBJECT

public:
  PictureWidget(Machine& m, Presentation& p, QWidget* parent = nullptr);

  // PresentTarget: called by the display thread with the present lock held.
  void window_update() override;
  void full_update() override;
  void post_paint() override;

  // The full-screen canvas (set by the window when it enters full screen).
  void set_fullscreen_layout(const FullScreenLayout& layout, int status_height);

  QSize sizeHint() const override;

  // The picture as the screen shows it: what has been transferred so far, at 640 x 400.
  QImage shown_frame() const;

  // Key events (shortcut override, press, release) go to the handler first; true: taken.
  void set_key_handler(std::function<bool(QKeyEvent*)> handler) {
    key_handler_ = std::move(handler);
  }

  // Runs first in every paint (the start-up state file waits for the first one).
  void set_before_paint(std::function<void()> f) { before_paint_ = std::move(f); }

  // The status text drawn at the bottom of the full-screen canvas.
  void set_fullscreen_status(const QString& text);

signals:
  void clicked(Qt::MouseButton button);

protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  void copy_from_frame(const PixelRect& source, bool render);
  void sync_colors();
  void paint_fullscreen(QPainter& painter);

  Machine& m_;
  Presentation& p_;
  QImage screen_;                           // indexed, the frame as last transferred
  uint32_t color_serial_ = ~0u;             // the colour table version screen_ carries
  std::atomic<bool> paint_pending_{true};   // a paint message: palette rebuild and full render
  std::atomic<bool> render_pending_{false}; // a full-screen pass: full render
  FullScreenLayout layout_;
  int status_height_ = 0;
  QString status_text_;
  std::function<bool(QKeyEvent*)> key_handler_;
  std::function<void()> before_paint_;
};

} // namespace kite
