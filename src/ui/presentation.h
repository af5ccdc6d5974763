// Putting the frame on the screen without a toolkit: the rectangles a window transfer copies,
// the full-screen modes and layout, and the display thread's polling passes. The front end
// draws; this module decides what, where and when.
#pragma once

#include "config/settings_file.h"
#include "display/composer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kite {

struct Machine;

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// ---- Window ----

// What one window transfer copies for a picture of W x H: at 640 x 400 the dirty rectangle
// as it is, at 1280 x 800 the same rectangle doubled, at any other size the whole frame
// stretched over the whole picture (`whole` set).
struct WindowTransfer {
  PixelRect source; // in the 640 x 400 frame
  PixelRect target; // in the picture
  bool whole = false;
};
WindowTransfer present_window_transfer(int picture_w, int picture_h, const DirtyRect& dirty);

// The frame rectangle that covers `target` of a W x H picture (the inverse of the mapping
// above, rounded outwards), for redrawing part of a picture.
PixelRect present_source_of(int picture_w, int picture_h, const PixelRect& target);

// Where the picture goes in a window area of W x H that the user may have dragged to any
// shape: the largest rectangle of the frame's shape (8:5), centred; the rest is black.
PixelRect present_letterbox(int area_w, int area_h);

// The window as the settings file remembers it: the View menu's size and the place on the
// desktop (keys "window_size", "window_x", "window_y" of the program's section).
struct WindowPlace {
  int size = 0; // 0 x1 (640 x 400), 1 x1.5 (960 x 600), 2 x2 (1280 x 800)
  bool placed = false;
  int x = 0, y = 0; // the frame's top-left corner, when placed
};
// The size of the three nearest to a picture width (a window dragged to another size comes
// back at the nearest one), and the picture of a size.
int window_size_of(int picture_w);
void window_size_picture(int size, int& w, int& h);
// Read from and put into the settings (written with the others at exit); a file without the
// keys gives x1, not placed.
WindowPlace window_place_read(const SettingsFile& settings);
void window_place_put(SettingsFile& settings, const WindowPlace& place);

// ---- Full screen ----

struct DisplayMode {
  uint32_t width = 0, height = 0, refresh = 0;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// The display devices and their modes (only one device, named "Default").
struct DisplayDevice {
  std::string name;
  std::vector<DisplayMode> modes; // ascending by width, then height; at most 128
};
constexpr size_t kMaxDisplayModes = 128;

// The mode list of a screen of W x H: its own size and 640 x 480, 800 x 600, 960 x 600 and
// 1024 x 768, each once, ascending by width and then height, refresh 0 (a screen that reports
// no size adds nothing of its own).
std::vector<DisplayMode> present_mode_list(int screen_w, int screen_h);

// Start-up: fullscreen_device below the device count, fullscreen_resolution at most the mode
// count of that device (0 is "Auto"); negative values of a hand-edited file become 0.
void present_clamp_settings(int8_t& device, int8_t& resolution,
                            const std::vector<DisplayDevice>& devices);

// The canvas of a full-screen mode and where the picture goes on it.
struct FullScreenLayout {
  int mw = 0, mh = 0;  // the mode: the canvas the picture is laid out on
  bool stretch = true; // the picture is stretched between the margins, else copied 1:1
  int x = 0, y = 0;    // left and top margins of a stretched picture
  PixelRect picture;   // where the 640 x 400 frame goes on the canvas
};

// Chooses the mode for `resolution` (0 "Auto": the first of 640 x 480, 800 x 480, 960 x 600
// and 800 x 600 that `modes` holds; r >= 1: mode r - 1) and lays the picture out. False when
// no mode fits, which leaves the program in its window.
bool present_fullscreen_layout(int resolution, const std::vector<DisplayMode>& modes,
                               FullScreenLayout& out);
// The margins and the picture for a mode of MW x MH with `stretch` as chosen.
FullScreenLayout present_layout_for(int mw, int mh, bool stretch);

// Where a canvas of MW x MH lands on a screen of SW x SH: scaled to fit, aspect kept, centred.
PixelRect present_fit(int mw, int mh, int sw, int sh);

// ---- Display thread ----

// What the display thread asks of the front end, with the present lock held.
struct PresentTarget {
  virtual ~PresentTarget() = default;
  virtual void window_update() = 0; // transfer the dirty rectangle to the window
  virtual void full_update() = 0;   // redraw the full-screen canvas
  virtual void post_paint() = 0;    // ask the user-interface thread for a paint
};

// The presentation's state shared by the user-interface thread, the display thread and the
// timer. Lock order: present_lock, then the frame lock.
struct Presentation {
  std::mutex present_lock;
  std::atomic<int32_t> fullscreen{0};
  std::atomic<int32_t> menu_shown{1};
  std::atomic<int32_t> extra_passes{0}; // forced passes in full screen
  std::atomic<int32_t> restore_countdown{0};
  std::atomic<int32_t> picture_w{640}, picture_h{400};
  std::atomic<int> overlay_ticks{0}; // counted by the display thread, restarted by the status line

  // The display thread's end: quit asks for it, thread_ended reports it (both under wake_lock,
  // and `wake` is notified for either).
  std::atomic<bool> quit{false};
  std::atomic<bool> thread_ended{false};
  std::mutex wake_lock;
  std::condition_variable wake;

  std::string fullscreen_status; // the status line shown in full screen, under present_lock
};

// Asks for five display-thread passes when in full screen.
void request_passes(Presentation& p);

// One pass of the display thread; returns how long to sleep before the next (100 ms, 10 ms, or
// 5 ms after a transfer).
int display_pass(Machine& m, Presentation& p, PresentTarget& target);

// The display thread's body: passes until `quit`, then thread_ended.
void display_thread_main(Machine& m, Presentation& p, PresentTarget& target);

// Sets the quit flag and wakes the thread.
void display_thread_quit(Presentation& p);

// The shutdown's wait for the display thread, before the frame is freed: returns as soon as
// the thread has ended (true), or false after `limit_ms` when it has not.
bool display_wait_end(Presentation& p, int limit_ms);
constexpr int kDisplayEndLimitMs = 3000;

} // namespace kite
