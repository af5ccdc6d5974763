#include "ui/qt/main_window.h"

#include "machine/emulation.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "ui/app_lifecycle.h"
#include "ui/host_keys.h"
#include "ui/qt/debugger_dock.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_keys.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <algorithm>

namespace kite {

namespace {
constexpr int kRestoreTicks = 150; // 1.5 s of timer ticks
} // namespace

MainWindow::MainWindow(Machine& m, Presentation& p, std::vector<DisplayDevice> devices,
                       QWidget* parent)
    : QMainWindow(parent), m_(m), p_(p), devices_(std::move(devices)) {
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setAcceptDrops(true);

  picture_ = new PictureWidget(m, p, this);
  setCentralWidget(picture_);
  setFocusProxy(picture_);
  picture_->set_key_handler([this](QKeyEvent* e) { return handle_key(e); });
  connect(picture_, &PictureWidget::clicked, this, &MainWindow::on_clicked);

  // The menus fill the menu bar; until they do it takes no room.
  menuBar()->setVisible(false);

  status_ = new QLabel(this);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(15);
  status_->setFont(font);
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
  // The bar keeps the height of a line of text from the start, so that the first status text
  // does not take a row of pixels from the picture.
  status_->setText(QStringLiteral("MZ"));
  statusBar()->setFixedHeight(statusBar()->sizeHint().height());
  status_->clear();

  apply_picture_size();
}

QSize MainWindow::picture_size() const { return {p_.picture_w, p_.picture_h}; }

bool MainWindow::in_fullscreen() const { return p_.fullscreen != 0; }

WindowPlace MainWindow::normal_place() const {
  const bool full = p_.fullscreen != 0;
  WindowPlace place;
  place.size = window_size_of(full ? saved_picture_.width() : p_.picture_w.load());
  const QPoint at = full ? saved_position_ : pos();
  place.placed = true;
  place.x = at.x();
  place.y = at.y();
  return place;
}

int MainWindow::frame_extra_height() const {
  int extra = statusBar()->isVisibleTo(this) ? statusBar()->maximumHeight() : 0;
  if (menuBar()->isVisibleTo(this)) extra += menuBar()->sizeHint().height();
  return extra;
}

void MainWindow::apply_picture_size() {
  const int w = p_.picture_w, h = p_.picture_h;
  // A docked debugger takes its width beside the picture.
  const int dock =
      debugger_ && debugger_->isVisible() && !debugger_->isFloating() ? debugger_->width() : 0;
  resize(w + dock, h + frame_extra_height());
  // Once laid out, the bars' real heights are known: correct by what the picture got.
  if (picture_->width() > 0 && picture_->size() != QSize(w, h) && isVisible())
    resize(width() + w - picture_->width(), height() + h - picture_->height());
}

void MainWindow::set_picture_size(int w, int h) {
  if (w <= 0 || h <= 0) return;
  p_.picture_w = w;
  p_.picture_h = h;
  if (p_.fullscreen) return;
  apply_picture_size();
}

void MainWindow::show_debugger() {
  if (!debugger_) {
    debugger_ = new DebuggerDock(m_, m_.ctx.ui.ui_language, this);
    addDockWidget(Qt::RightDockWidgetArea, debugger_);
  }
  const bool shown = debugger_->isVisible();
  debugger_->show();
  debugger_->raise();
  if (!shown && !p_.fullscreen)
    resize(width() + debugger_->sizeHint().width(),
           std::max(height(), debugger_->sizeHint().height()));
}

void MainWindow::set_status_text(const QString& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        status_->setText(text);
        picture_->set_fullscreen_status(text);
      },
      Qt::QueuedConnection);
}

bool MainWindow::handle_key(QKeyEvent* e) {
  const bool released = e->type() == QEvent::KeyRelease;
  // Qt reports a held key's repeats as release and press pairs: the key stays down.
  if (released && e->isAutoRepeat()) return true;
  const KeyMessage k =
      qt_key_message(e->key(), e->modifiers(), e->nativeScanCode(), released, e->isAutoRepeat());
  const bool alt = (k.flags & kKeyAlt) != 0;

  if (e->type() == QEvent::ShortcutOverride) {
    // Keys belong to the machine, not to shortcuts. With Alt held the Alt-key table comes
    // first; what it declines is left to the menu access keys.
    if (!alt) return true;
    if (k.repeat || (k.flags & kKeyExtended) || !k.vk) return false;
    const KeyOutcome outcome = ui_key_message(m_, commands_, k);
    if (outcome == KeyOutcome::Command || outcome == KeyOutcome::FullScreen) {
      if (outcome == KeyOutcome::FullScreen) fullscreen_toggle();
      swallow_key_ = e->key();
      return true;
    }
    alt_asked_ = e->key();
    return false;
  }

  if (!released) {
    if (swallow_key_ && swallow_key_ == e->key()) {
      swallow_key_ = 0;
      return true;
    }
    if (alt) {
      if (alt_asked_ == e->key()) {
        alt_asked_ = 0;
      } else {
        const KeyOutcome outcome = ui_key_message(m_, commands_, k);
        if (outcome == KeyOutcome::Command) return true;
        if (outcome == KeyOutcome::FullScreen) {
          fullscreen_toggle();
          return true;
        }
      }
      // The keyboard-menu path: the upper-cased character of a combination that neither the
      // Alt-key table nor a menu access key took.
      const QString text = e->text();
      if (commands_ && !text.isEmpty() && text[0].unicode() < 0x80 && !k.repeat) {
        const int ch = text[0].toUpper().unicode();
        if (commands_->menu_character(ch)) return true;
      }
      return false;
    }
  }
  // F10 reaches the machine through the keyboard hook only.
  if (k.vk == vk::kF1 + 9 && !hook_) return false;
  return ui_key_message(m_, commands_, k) == KeyOutcome::Machine;
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (!ui_exit_checks(m_)) {
    e->ignore();
    return;
  }
  e->accept();
  emit close_accepted();
}

namespace {

// The local files among dropped URLs, in the order they came.
std::vector<std::string> local_files(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (commands_ && !local_files(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const std::vector<std::string> paths = local_files(e->mimeData());
  if (!commands_ || paths.empty()) return;
  e->acceptProposedAction();
  commands_->drop_files(paths);
}

void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      install_hook();
      if (p_.fullscreen) {
        picture_->post_paint();
        p_.extra_passes = 80;
      }
    } else {
      remove_hook();
      // Keys released while another window had the keyboard never arrive here: let them go
      // now rather than leave them held in the machine (a paste presses its own keys).
      if (!m_.keys.paste_running) key_release_all(m_);
    }
  }
  QMainWindow::changeEvent(e);
}

void MainWindow::fullscreen_toggle() {
  if (p_.restore_countdown > 0) return;
  if (p_.fullscreen)
    leave_fullscreen();
  else
    enter_fullscreen();
}

void MainWindow::enter_fullscreen() {
  hold_emulation(m_, 1);
  FullScreenLayout layout;
  bool ok = false;
  {
    std::lock_guard present(p_.present_lock);
    p_.fullscreen = 1;
    status_height_ = statusBar()->height();
    saved_geometry_ = geometry();
    saved_position_ = pos();
    saved_picture_ = picture_size();
    const size_t device =
        std::min<size_t>(static_cast<size_t>(std::max<int>(0, m_.ctx.display.fullscreen_device)),
                         devices_.empty() ? 0 : devices_.size() - 1);
    ok = !devices_.empty() && present_fullscreen_layout(m_.ctx.display.fullscreen_resolution,
                                                        devices_[device].modes, layout);
    if (ok) {
      picture_->set_fullscreen_layout(layout, status_height_);
      p_.menu_shown = 1;
      m_.disp.repaint_request = 1;
      m_.disp.redraw_request = 1;
    } else {
      p_.fullscreen = 0;
    }
  }
  if (ok) {
    statusBar()->hide();
    showFullScreen();
    disp_redraw_text(m_.disp);
    p_.extra_passes = 5;
  }
  picture_->post_paint();
  hold_emulation(m_, 0);
}

void MainWindow::leave_fullscreen() {
  {
    std::lock_guard present(p_.present_lock);
    p_.fullscreen = 0;
    p_.menu_shown = 1;
    p_.picture_w = saved_picture_.width();
    p_.picture_h = saved_picture_.height();
  }
  picture_->unsetCursor();
  menuBar()->setVisible(!menuBar()->actions().isEmpty());
  showNormal();
  statusBar()->show();
  setGeometry(saved_geometry_);
  apply_picture_size();
  hold_emulation(m_, 0);
  // Window managers of X apply the geometry of a window leaving full screen late or not at
  // all: it is applied once more 1.5 s later.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) p_.restore_countdown = kRestoreTicks;
  picture_->post_paint();
}

void MainWindow::restore_countdown_tick() {
  int v = p_.restore_countdown;
  while (v > 0 && !p_.restore_countdown.compare_exchange_weak(v, v - 1)) {
  }
  if (v != 1) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (p_.fullscreen) return;
        move(saved_geometry_.topLeft());
        apply_picture_size();
        show();
      },
      Qt::QueuedConnection);
}

void MainWindow::toggle_menu_shown() {
  const bool shown = !p_.menu_shown;
  p_.menu_shown = shown ? 1 : 0;
  if (shown)
    picture_->unsetCursor();
  else
    picture_->setCursor(Qt::BlankCursor);
  menuBar()->setVisible(shown && !menuBar()->actions().isEmpty());
  m_.disp.repaint_request = 1;
  m_.disp.redraw_request = 1;
  m_.disp.text_dirty = 1;
  request_passes(p_);
  picture_->update();
}

void MainWindow::on_clicked(Qt::MouseButton button) {
  if (!p_.fullscreen) return;
  if (button == Qt::RightButton || (button == Qt::LeftButton && !p_.menu_shown))
    toggle_menu_shown();
}

} // namespace kite
