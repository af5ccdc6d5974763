// Presentation without a toolkit: what a window transfer copies after a program writes video
// memory, the full-screen modes and layout, and the display thread's passes.
#include "display/composer.h"
#include "display/font.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "ui/presentation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kite::test {
namespace {

// The machine with the build's fonts and a frame, its first paint done and the dirty region
// taken, as the window finds it once the program runs.
void start_screen(TestMachine& t) {
  // The program directory is set before font_load and the frame is created before the column count
  // and first paint.
  t.m.program_dir = program_dir().string();
  font_load(t.m.disp);
  disp_create_frame(t.m.disp);
  // A value of 1 is the 80-column mode and 0 is the 40-column mode, as the cases below use them.
  disp_set_columns(t.m.disp, 1);
  // The first paint marks the whole picture dirty, so taking and dropping that region here leaves
  // later takes with only what a program draws afterwards.
  disp_paint(t.m.disp);
  DirtyRect ignored;
  disp_take_dirty(t.m.disp, ignored);
}

TEST(WindowTransfer, OneWriteOfAProgramCopiesOnlyItsCell) {
  struct Case {
    const char* what;
    int columns;
    PortScript setup; // display ports set before, drawn and taken
    PortScript write;
    // The rectangle in the 640 x 400 picture. For text in 80 columns, column 5 and row 3 give x =
    // 5 × 8 = 40 and y = 3 × 16 = 48. In 40 columns the cell is twice as wide, so x = 80. For
    // graphics, offset 80 × 10 + 2 is byte 2 of row 10, so x = 2 × 8 = 16 and y = 10 × 2 = 20.
    PixelRect dirty;
  };
  // Text window at D000h (PIO port A F0h in 80 columns, D0h in 40); the graphics window at
  // C000h (B0h) with plane 1 shown (F6h) and reached (F7h).
  const Case cases[] = {
      {"text, 80 columns",
       1,
       PortScript(),
       PortScript().out(0xE8, 0xF0).write(0xD000 + 80 * 3 + 5, 'A'),
       {40, 48, 15, 17}},
      {"text, 40 columns",
       0,
       PortScript(),
       PortScript().out(0xE8, 0xD0).write(0xD000 + 40 * 3 + 5, 'A'),
       {80, 48, 23, 17}},
      {"graphics",
       1,
       PortScript().out(0xF6, 0x01).out(0xF7, 0x01),
       PortScript().out(0xE8, 0xB0).write(0xC000 + 80 * 10 + 2, 0xFF),
       {16, 20, 15, 2}},
  };
  // Each case gets a new machine, so no dirty region carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    start_screen(t);
    // This runs after start_screen, which always leaves 80 columns, so the 40-column case switches
    // here.
    disp_set_columns(t.m.disp, c.columns);
    if (!c.setup.bytes().empty()) {
      ASSERT_TRUE(t.run_script(c.setup));
    }
    // The setup ports change what is shown, so the picture is painted again and its dirty region
    // dropped. The region taken after the write then holds only the written cell.
    disp_paint(t.m.disp);
    DirtyRect before;
    disp_take_dirty(t.m.disp, before);

    ASSERT_TRUE(t.run_script(c.write));
    DirtyRect d;
    // The take reports true only when a region is pending, so a false here means the write reached
    // no shown memory.
    ASSERT_TRUE(disp_take_dirty(t.m.disp, d));

    // A 640 x 400 window shows the picture 1:1, so the source, the target and the dirty cell are
    // the same rectangle.
    const WindowTransfer one = present_window_transfer(640, 400, d);
    EXPECT_FALSE(one.whole);
    EXPECT_EQ(one.source, c.dirty);
    EXPECT_EQ(one.target, c.dirty);

    // At exactly twice the size, the same source is copied to a target whose coordinates are all
    // doubled.
    const WindowTransfer two = present_window_transfer(1280, 800, d);
    EXPECT_FALSE(two.whole);
    EXPECT_EQ(two.source, c.dirty);
    EXPECT_EQ(two.target, (PixelRect{2 * c.dirty.x, 2 * c.dirty.y, 2 * c.dirty.w, 2 * c.dirty.h}));

    // At 1.25 and 1.5 times the size a part cannot be copied on its own, so the transfer takes the
    // whole picture and stretches it over the window.
    for (auto [w, h] : {std::pair{800, 500}, std::pair{960, 600}}) {
      const WindowTransfer other = present_window_transfer(w, h, d);
      EXPECT_TRUE(other.whole) << w << "x" << h;
      EXPECT_EQ(other.source, (PixelRect{0, 0, 640, 400}));
      EXPECT_EQ(other.target, (PixelRect{0, 0, w, h}));
    }
  }
}

// A window rectangle is mapped back to the picture and rounded outwards. At 1280 x 800, {11, 21,
// 30, 40} ends at 41 and 61. Halved, the start rounds down to 5 and 10 and the end rounds up to 21
// and 31, giving widths 16 and 21.
TEST(WindowTransfer, SourceOfAPartOfThePicture) {
  EXPECT_EQ(present_source_of(640, 400, {10, 20, 30, 40}), (PixelRect{10, 20, 30, 40}));
  EXPECT_EQ(present_source_of(1280, 800, {11, 21, 30, 40}), (PixelRect{5, 10, 16, 21}));
  EXPECT_EQ(present_source_of(960, 600, {0, 0, 960, 600}), (PixelRect{0, 0, 640, 400}));
  // At 1.25 times, 790 and 490 map to 632 and 392. The ends, 840 and 540, map to 672 and 432,
  // which are cut to 640 and 400, leaving 8 x 8.
  EXPECT_EQ(present_source_of(800, 500, {790, 490, 50, 50}), (PixelRect{632, 392, 8, 8}))
      << "clipped to the frame";
}

// The largest whole-picture fit is centred. For 1000 x 400 the height allows a scale of 1, so 640
// wide with (1000 − 640) / 2 = 180 on each side. For 801 x 500 the scale is 1.25, giving 800 x
// 500, and the one spare column gives an offset of 0. A zero-sized window gives an empty
// rectangle.
TEST(WindowTransfer, ADraggedWindowKeepsThePicturesShape) {
  struct Case {
    int w, h;
    PixelRect fit;
  };
  const Case cases[] = {
      {640, 400, {0, 0, 640, 400}},    {1280, 800, {0, 0, 1280, 800}},
      {1000, 400, {180, 0, 640, 400}}, // wider: bars left and right
      {640, 700, {0, 150, 640, 400}},  // taller: bars above and below
      {801, 500, {0, 0, 800, 500}},    {0, 400, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(present_letterbox(c.w, c.h), c.fit) << c.w << " x " << c.h;
}

TEST(WindowPlace, SizeAndPlaceRememberedInTheSettingsFile) {
  TempDir dir;
  const std::string ini = (dir / "Kite2000QR.ini").string();
  // The file already holds a [Plugin] section, so the test can check that storing the window's
  // place keeps other sections.
  ASSERT_TRUE(
      write_file(ini, std::vector<uint8_t>{'[', 'P', 'l', 'u', 'g', 'i', 'n', ']', '\r', '\n', '0',
                                           '=', 'a', '.', 's', 'o', '\r', '\n'}));
  SettingsFile settings;
  ASSERT_EQ(settings.load(ini), 0);
  const WindowPlace none = window_place_read(settings);
  EXPECT_EQ(none.size, 0) << "x1 at first";
  EXPECT_FALSE(none.placed);

  WindowPlace place;
  // The three window sizes 640, 960 and 1280 wide are numbered 0, 1 and 2, so 960 gives 1.
  place.size = window_size_of(960);
  place.placed = true;
  place.x = -40; // on a screen left of the primary one
  place.y = 120;
  window_place_put(settings, place);
  ASSERT_EQ(settings.store(), 0);
  SettingsFile again;
  ASSERT_EQ(again.load(ini), 0);
  const WindowPlace back = window_place_read(again);
  EXPECT_EQ(back.size, 1);
  EXPECT_TRUE(back.placed);
  EXPECT_EQ(back.x, -40);
  EXPECT_EQ(back.y, 120);
  int w = 0, h = 0;
  window_size_picture(back.size, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(960, 600));
  const auto text = read_file(ini);
  EXPECT_NE(std::string(text.begin(), text.end()).find("0=a.so"), std::string::npos)
      << "the rest of the file stays";

  // A dragged size comes back as the nearest of the three; a size out of range as x1 or x2.
  EXPECT_EQ(window_size_of(700), 0);
  // 1100 is 140 from 960 and 180 from 1280, so it takes size 1.
  EXPECT_EQ(window_size_of(1100), 1);
  EXPECT_EQ(window_size_of(2000), 2);
  // Size 7 is beyond the three sizes and gives the largest, 1280 wide.
  window_size_picture(7, w, h);
  EXPECT_EQ(w, 1280);
}

TEST(FullScreen, ModeListOfTheScreen) {
  // The list holds four fixed modes and adds the screen's own size when it differs from them, all
  // sorted by width.
  const std::vector<DisplayMode> wide = present_mode_list(1920, 1080);
  const std::vector<DisplayMode> expected = {
      {640, 480, 0}, {800, 600, 0}, {960, 600, 0}, {1024, 768, 0}, {1920, 1080, 0}};
  EXPECT_EQ(wide, expected);
  EXPECT_EQ(present_mode_list(800, 600).size(), 4u) << "the screen's own size only once";
  EXPECT_EQ(present_mode_list(800, 480)[1], (DisplayMode{800, 480, 0})) << "sorted by width";
  // A screen of 0 x 0 adds nothing to the four fixed modes.
  EXPECT_EQ(present_mode_list(0, 0).size(), 4u);
}

TEST(FullScreen, LayoutOfEachMode) {
  struct Case {
    const char* what;
    // 0 is Auto. Any other value n picks entry n − 1 of the modes, so 3 is 960 x 600 in the
    // standard list.
    int resolution;
    std::vector<DisplayMode> modes;
    int mw, mh;
    bool stretch;
    PixelRect picture;
  };
  const std::vector<DisplayMode> standard = present_mode_list(1920, 1080);
  // Worked numbers for 960 x 600 stretched: 24 pixels are kept above and below, so the height is
  // 552. The width is 600 × 4 / 3 = 800, centred with 80-pixel bars. The same width rule gives
  // 1024 from 768 and 1440 from 1080.
  const Case cases[] = {
      {"Auto takes 640 x 480, copied 1:1 and centred",
       0,
       standard,
       640,
       480,
       false,
       {0, 40, 640, 400}},
      {"Auto on a display without 640 x 480 takes 800 x 480: 80-pixel bars",
       0,
       {{800, 480, 0}, {800, 600, 0}},
       800,
       480,
       false,
       {80, 40, 640, 400}},
      {"Auto with only 960 x 600",
       0,
       {{960, 600, 0}, {1024, 768, 0}},
       960,
       600,
       true,
       {80, 24, 800, 552}},
      {"960 x 600 chosen", 3, standard, 960, 600, true, {80, 24, 800, 552}},
      {"1024 x 768 chosen", 4, standard, 1024, 768, true, {0, 24, 1024, 720}},
      {"800 x 600 chosen", 2, standard, 800, 600, true, {0, 24, 800, 552}},
      {"the screen's own 1920 x 1080", 5, standard, 1920, 1080, true, {240, 24, 1440, 1032}},
      {"a tall screen", 1, {{600, 1000, 0}}, 600, 1000, true, {0, 275, 600, 450}},
      {"a square screen", 1, {{700, 700, 0}}, 700, 700, true, {0, 24, 700, 652}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FullScreenLayout l;
    ASSERT_TRUE(present_fullscreen_layout(c.resolution, c.modes, l));
    EXPECT_EQ(l.mw, c.mw);
    EXPECT_EQ(l.mh, c.mh);
    EXPECT_EQ(l.stretch, c.stretch);
    EXPECT_EQ(l.picture, c.picture);
  }
  FullScreenLayout l;
  // A list holding only 1024 x 768 gives Auto no mode to take. Resolution 6 would be entry 5 of a
  // five-entry list, which does not exist.
  EXPECT_FALSE(present_fullscreen_layout(0, {{1024, 768, 0}}, l)) << "no mode for Auto";
  EXPECT_FALSE(present_fullscreen_layout(6, standard, l)) << "beyond the list";
}

TEST(FullScreen, CanvasFitsTheScreenWithItsAspect) {
  // The canvas is scaled to fill the screen's height: 1080 / 480 = 2.25 gives 1440 wide, centred
  // at (1920 − 1440) / 2 = 240. In 1400 x 900, 768 rows scale to 900 and 1024 columns to 1200,
  // leaving 100 on each side.
  EXPECT_EQ(present_fit(640, 480, 1920, 1080), (PixelRect{240, 0, 1440, 1080}));
  EXPECT_EQ(present_fit(960, 600, 1920, 1200), (PixelRect{0, 0, 1920, 1200}));
  EXPECT_EQ(present_fit(1024, 768, 1400, 900), (PixelRect{100, 0, 1200, 900}));
  EXPECT_EQ(present_fit(0, 480, 1920, 1080), (PixelRect{}));
}

TEST(FullScreen, SettingsAreClampedToTheModes) {
  std::vector<DisplayDevice> devices(1);
  devices[0].modes = present_mode_list(1920, 1080);
  struct Case {
    int8_t device, resolution, want_device, want_resolution;
  };
  // With one device, any device index outside 0 becomes 0. A resolution above the five standard
  // modes becomes 5, the last one, and a negative resolution becomes 0, which is Auto.
  const Case cases[] = {{0, 0, 0, 0}, {0, 5, 0, 5}, {0, 9, 0, 5}, {3, 2, 0, 2}, {-2, -1, 0, 0}};
  for (const Case& c : cases) {
    int8_t d = c.device, r = c.resolution;
    present_clamp_settings(d, r, devices);
    EXPECT_EQ(d, c.want_device);
    EXPECT_EQ(r, c.want_resolution) << int(c.resolution);
  }
}

// Counts each call, so a test can tell which output a pass chose.
struct CountingTarget : PresentTarget {
  int window = 0, full = 0, paints = 0;
  void window_update() override { ++window; }
  void full_update() override { ++full; }
  void post_paint() override { ++paints; }
};

TEST(DisplayThread, PassesPollTransferAndPaint) {
  TestMachine t;
  Presentation p;
  CountingTarget target;
  Display& d = t.m.disp;

  // The return value is the wait in milliseconds before the next pass.
  EXPECT_EQ(display_pass(t.m, p, target), 10) << "nothing to do: poll again in 10 ms";
  d.redraw_request = 1;
  EXPECT_EQ(display_pass(t.m, p, target), 5) << "after a transfer: 5 ms";
  EXPECT_EQ(target.window, 1);
  EXPECT_EQ(d.redraw_request, 0);

  d.redraw_request = 1;
  d.repaint_request = 1;
  // With a repaint also pending, the pass posts a paint and does no window transfer, so the window
  // count stays at 1.
  display_pass(t.m, p, target);
  EXPECT_EQ(target.paints, 1) << "a repaint request becomes a paint of the window";
  EXPECT_EQ(target.window, 1);
  EXPECT_EQ(d.repaint_request, 0);

  // Full screen: each drawing asks for five passes; a held machine slows the thread down.
  p.fullscreen = 1;
  d.passes_request = 1;
  int passes = 0;
  while (display_pass(t.m, p, target) == 5) ++passes;
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(target.full, 5);
  t.m.ctx.run.stopped = 1;
  d.redraw_request = 1;
  // While the machine is held, the pending redraw is not served and the thread waits 100 ms.
  EXPECT_EQ(display_pass(t.m, p, target), 100);
  EXPECT_EQ(target.full, 5);
  t.m.ctx.run.stopped = 0;
  // Once the machine runs again, the pass that returns 5 is counted as a transfer.
  EXPECT_EQ(display_pass(t.m, p, target), 5);

  // In a window a drawing asks for no extra passes.
  p.fullscreen = 0;
  d.passes_request = 1;
  EXPECT_EQ(display_pass(t.m, p, target), 10);
}

TEST(DisplayThread, TheOverlayIsRefreshedEveryHundredPasses) {
  TestMachine t;
  Presentation p;
  CountingTarget target;
  t.m.disp.overlay_shown = 1;
  // 99 passes stay below the hundredth, so no overlay paint has been posted yet.
  for (int i = 0; i < 99; ++i) display_pass(t.m, p, target);
  EXPECT_EQ(target.paints, 0);
  display_pass(t.m, p, target);
  EXPECT_EQ(target.paints, 1);
}

TEST(DisplayThread, RunsUntilQuitAndReportsItsEnd) {
  TestMachine t;
  Presentation p;
  CountingTarget target;
  t.m.disp.redraw_request = 1;
  // A redraw is pending so the thread has work before the quit request reaches it. The
  // thread_ended flag is checked only after join.
  std::thread thread([&] { display_thread_main(t.m, p, target); });
  display_thread_quit(p);
  thread.join();
  EXPECT_TRUE(p.thread_ended);
}

TEST(DisplayThread, ShutdownWaitsForTheEndItselfWithinALimit) {
  struct Case {
    const char* what;
    int ends_after_ms; // -1: never
    bool ended;
  };
  const Case cases[] = {
      {"ended already", 0, true}, {"ends while waited for", 50, true}, {"never ends", -1, false}};
  for (const Case& c : cases) {
    Presentation p;
    std::thread thread;
    // A delay of 0 means the flag is set before the wait, so the wait must report the end without
    // blocking.
    if (c.ends_after_ms == 0) {
      p.thread_ended = true;
    } else if (c.ends_after_ms > 0) {
      thread = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.ends_after_ms));
        // The flag is set under the same lock the waiter uses and then notified, so a waiter that
        // checks the flag and sleeps cannot miss the change.
        std::lock_guard lock(p.wake_lock);
        p.thread_ended = true;
        p.wake.notify_all();
      });
    }
    // The limit is far above the end's time, so a slow host cannot fail the "ends" case.
    EXPECT_EQ(display_wait_end(p, c.ends_after_ms < 0 ? 100 : 60000), c.ended) << c.what;
    // The never-ending case starts no thread, so only a joinable thread is joined.
    if (thread.joinable()) thread.join();
  }
}

} // namespace
} // namespace kite::test
