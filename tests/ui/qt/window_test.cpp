// The main window under the offscreen platform: typed keys reach the key matrix (Tab and F10
// included, Alt combinations not), the picture shows what the window transfers and nothing
// else, window sizes, full screen with its mouse clicks, and message boxes asked from another
// thread.
#include "disk/disk.h"
#include "display/composer.h"
#include "display/font.h"
#include "machine/keyboard.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "ui/command_hooks.h"
#include "ui/qt/main_window.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_frontend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <thread>

namespace kite::test {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_ui_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

bool key_down(const Machine& m, int row, int bit) { return !((key_read_row(m, row) >> bit) & 1); }

struct RecordingCommands : UiCommands {
  std::vector<std::pair<int, int>> alt_keys;
  std::vector<int> characters;
  int alt_key(int vk, int down) override {
    alt_keys.emplace_back(vk, down);
    return vk == 'G' && down;
  }
  std::vector<std::string> dropped;
  int menu_character(int ch) override {
    characters.push_back(ch);
    return 0;
  }
  void command(int) override {}
  void drop_files(const std::vector<std::string>& paths) override { dropped = paths; }
};

// A machine with fonts and a frame, and the main window around it, shown.
struct WindowRig {
  TestMachine t;
  Presentation p;
  std::unique_ptr<MainWindow> w;

  WindowRig() {
    app();
    t.m.program_dir = program_dir().string();
    font_load(t.m.disp);
    disp_create_frame(t.m.disp);
    disp_set_columns(t.m.disp, 1);
    std::vector<DisplayDevice> devices(1);
    devices[0].name = "Default";
    devices[0].modes = present_mode_list(1920, 1080);
    w = std::make_unique<MainWindow>(t.m, p, devices);
    w->show();
    w->picture()->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }
  QWidget* picture() { return w->picture(); }
};

TEST(MainWindow, TypedKeysReachTheMachine) {
  WindowRig r;
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int row, bit;
  };
  const Case cases[] = {
      {"A", Qt::Key_A, Qt::NoModifier, 4, 1},
      {"Tab is GRPH and stays with the picture", Qt::Key_Tab, Qt::NoModifier, 11, 0},
      {"F10", Qt::Key_F10, Qt::NoModifier, 1, 1},
      {"Return", Qt::Key_Return, Qt::NoModifier, 3, 2},
      {"keypad 7 with NumLock off", Qt::Key_Home, Qt::KeypadModifier, 2, 7},
      {"Home", Qt::Key_Home, Qt::NoModifier, 10, 2},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, 11, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::keyPress(r.picture(), c.key, c.modifiers);
    EXPECT_TRUE(key_down(r.t.m, c.row, c.bit));
    QTest::keyRelease(r.picture(), c.key, c.modifiers);
    // The key stays down for its hold time of timer periods (the period under way and two).
    for (int i = 0; i <= kKeyHoldPeriods; ++i) key_queue_tick(r.t.m);
    EXPECT_FALSE(key_down(r.t.m, c.row, c.bit));
    EXPECT_EQ(QApplication::focusWidget(), r.picture());
  }
  // While the hook is removed (a dialog is open) F10 stays away from the machine.
  r.w->remove_hook();
  QTest::keyPress(r.picture(), Qt::Key_F10);
  EXPECT_FALSE(key_down(r.t.m, 1, 1));
  QTest::keyRelease(r.picture(), Qt::Key_F10);
}

TEST(MainWindow, AltCombinationsGoToTheCommandsOnce) {
  WindowRig r;
  RecordingCommands commands;
  r.w->set_commands(&commands);
  QTest::keyPress(r.picture(), Qt::Key_G, Qt::AltModifier);
  QTest::keyRelease(r.picture(), Qt::Key_G, Qt::AltModifier);
  EXPECT_FALSE(key_down(r.t.m, 4, 7)) << "Alt+G never reaches the matrix";
  const std::vector<std::pair<int, int>> taken = {{'G', 1}};
  EXPECT_EQ(commands.alt_keys, taken);
  EXPECT_TRUE(commands.characters.empty()) << "a taken key is no menu character";

  // A key the table declines comes back as the keyboard-menu character, upper-cased.
  commands.alt_keys.clear();
  QTest::keyClick(r.picture(), Qt::Key_Comma, Qt::AltModifier);
  QTest::keyClick(r.picture(), Qt::Key_Q, Qt::AltModifier, 0);
  const std::vector<std::pair<int, int>> declined = {{vk::kOemComma, 1}, {'Q', 1}};
  EXPECT_EQ(commands.alt_keys, declined);
  EXPECT_EQ(commands.characters, std::vector<int>({',', 'Q'}));
}

TEST(MainWindow, DroppedFilesGoToTheCommandsInOrder) {
  WindowRig r;
  RecordingCommands commands;
  r.w->set_commands(&commands);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a game.mzt"), QUrl("https://example.org/b.d88"),
                QUrl::fromLocalFile("/tmp/b.d88")});
  const QPoint at = r.picture()->mapTo(r.w.get(), QPoint(10, 10));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(r.w.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(r.w.get(), &drop);
  const std::vector<std::string> local = {"/tmp/a game.mzt", "/tmp/b.d88"};
  EXPECT_EQ(commands.dropped, local) << "local files only, in the order given";

  // Nothing local: the drop is refused.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/c.mzt")});
  QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(r.w.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST(MainWindow, ReleasingFocusReleasesTheKeys) {
  WindowRig r;
  QTest::keyPress(r.picture(), Qt::Key_S);
  ASSERT_TRUE(key_down(r.t.m, 6, 3));
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  r.settle();
  EXPECT_FALSE(key_down(r.t.m, 6, 3));
}

// Counts the pixels of the shown picture that differ from the frame inside and outside `r`.
std::pair<int, int> differences(PictureWidget* picture, const Machine& m, QRect r) {
  const QImage shown = picture->shown_frame();
  int inside = 0, outside = 0;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if (shown.pixelIndex(x, y) != m.disp.frame[y * kFrameWidth + x])
        ++(r.contains(x, y) ? inside : outside);
  return {inside, outside};
}

TEST(MainWindow, TheWindowTransfersOnlyTheDirtyRectangle) {
  WindowRig r;
  PictureWidget* picture = r.w->picture();
  picture->post_paint();
  r.settle();
  ASSERT_EQ(differences(picture, r.t.m, {}), std::make_pair(0, 0)) << "the paint shows all";

  // A program writes one character; meanwhile a pixel far away changes without being marked.
  ASSERT_TRUE(r.t.run_script(PortScript().out(0xE8, 0xF0).write(0xD000 + 80 * 3 + 5, 'W')));
  r.t.m.disp.frame[300 * kFrameWidth + 600] ^= 0x07;
  {
    std::lock_guard lock(r.p.present_lock);
    picture->window_update();
  }
  r.settle();
  const auto [inside, outside] = differences(picture, r.t.m, {40, 48, 15, 17});
  EXPECT_EQ(inside, 0) << "the cell was transferred";
  EXPECT_EQ(outside, 1) << "nothing else was";
}

TEST(MainWindow, PictureSizes) {
  WindowRig r;
  for (auto [w, h] : {std::pair{960, 600}, std::pair{1280, 800}, std::pair{640, 400}}) {
    r.w->set_picture_size(w, h);
    r.settle();
    EXPECT_EQ(r.picture()->size(), QSize(w, h));
    EXPECT_EQ(r.p.picture_w, w);
    EXPECT_EQ(r.p.picture_h, h);
  }
  // The first status text leaves the picture as it is.
  r.w->set_status_text("MZ-2000/2200 4MHz        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-) ");
  r.settle();
  EXPECT_EQ(r.picture()->size(), QSize(640, 400));
  // The user's resizing sets the picture size too.
  r.w->resize(r.w->width() + 160, r.w->height() + 100);
  r.settle();
  EXPECT_EQ(r.p.picture_w, 800);
  EXPECT_EQ(r.p.picture_h, 500);

  // What the settings file keeps: the View menu's size and the window's place.
  r.w->set_picture_size(960, 600);
  r.w->move(48, 36);
  r.settle();
  const WindowPlace place = r.w->normal_place();
  EXPECT_EQ(place.size, 1);
  EXPECT_TRUE(place.placed);
  EXPECT_EQ(QPoint(place.x, place.y), r.w->pos());
}

TEST(MainWindow, FullScreenWithItsClicks) {
  WindowRig r;
  r.t.m.ctx.display.fullscreen_resolution = 3; // 960 x 600
  QTest::keyClick(r.picture(), Qt::Key_Return, Qt::AltModifier);
  r.settle();
  ASSERT_TRUE(r.w->in_fullscreen());
  EXPECT_TRUE(r.w->isFullScreen());
  EXPECT_FALSE(r.w->statusBar()->isVisible());
  EXPECT_EQ(r.p.menu_shown, 1);
  EXPECT_EQ(r.t.m.ctx.run.stopped, 0) << "the machine runs on";

  QTest::mouseClick(r.picture(), Qt::LeftButton);
  EXPECT_EQ(r.p.menu_shown, 1) << "a left click while the menu shows does nothing";
  QTest::mouseClick(r.picture(), Qt::RightButton);
  EXPECT_EQ(r.p.menu_shown, 0);
  EXPECT_EQ(r.picture()->cursor().shape(), Qt::BlankCursor);
  QTest::mouseClick(r.picture(), Qt::LeftButton);
  EXPECT_EQ(r.p.menu_shown, 1);
  QTest::mouseClick(r.picture(), Qt::RightButton);
  QTest::mouseClick(r.picture(), Qt::RightButton);
  EXPECT_EQ(r.p.menu_shown, 1);

  QTest::keyClick(r.picture(), Qt::Key_Return, Qt::AltModifier);
  r.settle();
  EXPECT_FALSE(r.w->in_fullscreen());
  EXPECT_TRUE(r.w->statusBar()->isVisible());
  EXPECT_EQ(r.picture()->size(), QSize(640, 400));
  EXPECT_FALSE(key_down(r.t.m, 3, 2)) << "Alt+Enter is no key of the machine";

  // While the restore countdown runs, the toggle is ignored.
  r.p.restore_countdown = 2;
  r.w->fullscreen_toggle();
  EXPECT_FALSE(r.w->in_fullscreen());
}

TEST(MainWindow, AModeThatDoesNotFitLeavesTheWindowAlone) {
  WindowRig r;
  r.w->set_devices({DisplayDevice{"Default", {{1024, 768, 0}}}});
  r.t.m.ctx.display.fullscreen_resolution = 0; // Auto finds none of its modes
  r.w->fullscreen_toggle();
  r.settle();
  EXPECT_FALSE(r.w->in_fullscreen());
  EXPECT_FALSE(r.w->isFullScreen());
  EXPECT_EQ(r.t.m.ctx.run.stopped, 0);
}

// Answers every question with one answer and counts them.
struct AnsweringFrontEnd : FrontEnd {
  int answer = kIdCancel;
  int asked = 0;
  int message_box(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    ++asked;
    return answer;
  }
};

// Closing the window with a modified disk image: Cancel keeps the window and the machine
// running; No lets the program end.
TEST(MainWindow, CloseAsksItsQuestionsFirst) {
  WindowRig r;
  AnsweringFrontEnd front;
  r.t.m.frontend = &front;
  TempDir dir;
  ASSERT_EQ(disk_init(r.t.m), 1);
  std::vector<uint8_t> image(0x2B0, 0); // a D88 header with no tracks
  image[0x1C] = 0xB0;
  image[0x1D] = 0x02;
  ASSERT_TRUE(write_file(dir / "a.d88", image));
  ASSERT_EQ(disk_load(r.t.m, 0, (dir / "a.d88").string(), 1, 1, 0), 1);
  r.t.m.disk.drive[0].modified = 1;
  QSignalSpy closed(r.w.get(), &MainWindow::close_accepted);

  EXPECT_FALSE(r.w->close());
  EXPECT_EQ(front.asked, 1);
  EXPECT_TRUE(r.w->isVisible());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_EQ(r.t.m.ctx.run.stopped, 0) << "the machine runs on";

  front.answer = kIdNo;
  EXPECT_TRUE(r.w->close());
  EXPECT_EQ(front.asked, 2);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(r.t.m.ctx.run.stopped, 1) << "held for the shutdown";
  r.t.m.frontend = nullptr;
  disk_shutdown(r.t.m);
}

TEST(QtFrontEnd, BoxesFromAnotherThreadAreShownByTheUserInterfaceThread) {
  app();
  QtFrontEnd front;
  QString title;
  // Answers the box once it is up.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      box->button(QMessageBox::No)->click();
    }
  });
  timer.start(10);
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = front.message_box("Now a cassette tape deck is running. Stop it ?", "Kite-2000",
                               MsgButtons::YesNoCancel, MsgIcon::Question);
  });
  QTRY_VERIFY_WITH_TIMEOUT(answer != 0, 5000);
  worker.join();
  EXPECT_EQ(answer, kIdNo);
  EXPECT_EQ(title, "Kite-2000");
}

TEST(QtFrontEnd, ClosingAnswersWaitingThreadsAtOnce) {
  app();
  QtFrontEnd front;
  std::atomic<int> answer{0};
  // The user-interface thread is busy (here: waiting) and never shows the box.
  std::thread worker([&] {
    answer = front.message_box("question", "Kite-2000", MsgButtons::YesNoCancel, MsgIcon::Question);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  front.shut_down();
  worker.join();
  EXPECT_EQ(answer, kIdCancel);
  std::thread later(
      [&] { answer = front.message_box("x", "t", MsgButtons::YesNo, MsgIcon::Question); });
  later.join();
  EXPECT_EQ(answer, kIdNo) << "after closing, boxes from other threads are answered at once";
  QCoreApplication::processEvents(); // the queued request finds the program closing
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace kite::test
