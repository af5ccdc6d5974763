// The main window with its menus and commands, as the desktop program makes them: the menu bar
// takes room above the picture, Alt keys and dropped files reach the commands, and a View item
// resizes the picture.
#include "display/composer.h"
#include "display/font.h"
#include "menus/commands_fixture.h"
#include "menus/qt/qt_app.h"
#include "ui/menu_model.h"
#include "ui/qt/main_window.h"
#include "ui/qt/menus.h"
#include "ui/qt/picture_widget.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace kite::test {
namespace {

void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

struct WindowMenusRig {
  bool started = (app(), true);
  TempDir dir;
  TestMachine t;
  RecordingFront front;
  Presentation p;
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<WindowMenus> menus;

  WindowMenusRig() {
    t.m.frontend = &front;
    t.m.program_dir = program_dir().string();
    tape_init(t.m);
    disk_init(t.m);
    font_load(t.m.disp);
    disp_create_frame(t.m.disp);
    std::vector<DisplayDevice> devices(1);
    devices[0].name = "Default";
    devices[0].modes = present_mode_list(1920, 1080);
    w = std::make_unique<MainWindow>(t.m, p, devices);
    menus = std::make_unique<WindowMenus>(*w, t.m, p);
    w->show();
    w->set_picture_size(640, 400);
    w->picture()->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    settle();
  }
  ~WindowMenusRig() {
    menus.reset();
    w.reset();
    tape_unload(t.m);
    disk_shutdown(t.m);
  }
};

TEST(WindowMenus, BarKeysDropsAndSizes) {
  WindowMenusRig r;
  EXPECT_TRUE(r.w->menuBar()->isVisible());
  EXPECT_EQ(r.w->menuBar()->actions().size(), 7);
  EXPECT_EQ(r.w->picture()->size(), QSize(640, 400)) << "the window grew by the menu bar";

  // Alt+F10 reaches the Alt-key table through the window.
  QTest::keyClick(r.w->picture(), Qt::Key_F10, Qt::AltModifier);
  EXPECT_EQ(r.t.m.ctx.clock.nowZ80Clock, 5000);

  // A dropped disk image lands in drive 1.
  const std::string image = (r.dir / "drop.d88").string();
  ASSERT_TRUE(write_file(image, CommandRig::empty_d88()));
  r.t.m.ctx.disk.dropautoipl = 0;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(image))});
  const QPoint at = r.w->picture()->mapTo(r.w.get(), QPoint(10, 10));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(r.w.get(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(r.w.get(), &drop);
  EXPECT_EQ(disk_drive_state(r.t.m, 0), 1);

  // View: "Window Size x 1.5".
  r.menus->menus->action(cmd::kWindowX15)->trigger();
  settle();
  EXPECT_EQ(r.w->picture_size(), QSize(960, 600));
  EXPECT_EQ(r.w->picture()->size(), QSize(960, 600));
  EXPECT_TRUE(r.front.messages.empty());
}

} // namespace
} // namespace kite::test
