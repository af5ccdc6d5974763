/*
 * Works out how the fixed-size frame reaches the screen. It maps dirty rectangles to window areas
 * and back, letterboxes and fits the frame, and keeps the window size and place in settings. It
 * also lists display modes and lays out full screen. A display thread calls display_pass in a loop
 * and sleeps on `wake` for the milliseconds it returns. display_thread_quit sets quit under
 * wake_lock and wakes the thread, and display_wait_end waits for thread_ended. Drawing requests
 * come through the Display flags and the atomic extra_passes counter, which request_passes also
 * sets.
 */
#include "ui/presentation.h"

#include "config/settings.h"
#include "machine/machine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace kite {

namespace {

constexpr int kFullScreenTop = 24; // room for the menu bar above and the status text below

// Exact width and height match only; refresh rate plays no part.
bool has_mode(const std::vector<DisplayMode>& modes, uint32_t w, uint32_t h) {
  for (const DisplayMode& d : modes)
    if (d.width == w && d.height == h) return true;
  return false;
}

} // namespace

// Only the 1:1 and exact 2x sizes copy just the dirty area. For example, dirty (10,20,30,40) at 2x
// targets (20,40,60,80). Every other size redraws the whole frame scaled.
WindowTransfer present_window_transfer(int picture_w, int picture_h, const DirtyRect& dirty) {
  WindowTransfer t;
  const PixelRect r{dirty.x, dirty.y, dirty.w, dirty.h};
  if (picture_w == kFrameWidth && picture_h == kFrameHeight) {
    t.source = r;
    t.target = r;
  } else if (picture_w == 2 * kFrameWidth && picture_h == 2 * kFrameHeight) {
    t.source = r;
    t.target = {2 * r.x, 2 * r.y, 2 * r.w, 2 * r.h};
  } else {
    t.whole = true;
    t.source = {0, 0, kFrameWidth, kFrameHeight};
    t.target = {0, 0, picture_w, picture_h};
  }
  return t;
}

// Maps a window rectangle back to frame pixels. The start rounds down and the end rounds up, so
// partly covered pixels are included. For a picture 1.5 times the frame, x 3..4 becomes frame x
// 2..3. int64 keeps the products from overflowing, and the result is clamped to the frame.
PixelRect present_source_of(int picture_w, int picture_h, const PixelRect& target) {
  if (picture_w <= 0 || picture_h <= 0) return {};
  auto lo = [](int v, int frame, int picture) {
    return static_cast<int>(static_cast<int64_t>(v) * frame / picture);
  };
  auto hi = [](int v, int frame, int picture) {
    return static_cast<int>((static_cast<int64_t>(v) * frame + picture - 1) / picture);
  };
  int x0 = std::clamp(lo(target.x, kFrameWidth, picture_w), 0, kFrameWidth);
  int y0 = std::clamp(lo(target.y, kFrameHeight, picture_h), 0, kFrameHeight);
  int x1 = std::clamp(hi(target.x + target.w, kFrameWidth, picture_w), 0, kFrameWidth);
  int y1 = std::clamp(hi(target.y + target.h, kFrameHeight, picture_h), 0, kFrameHeight);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect present_letterbox(int area_w, int area_h) {
  if (area_w <= 0 || area_h <= 0) return {};
  // The wider area keeps the full height, the taller one the full width.
  int w = area_w, h = area_h;
  // Compares cross-products instead of ratios, so no division or rounding decides the side. An
  // area of exactly the frame's shape keeps its whole size.
  if (static_cast<int64_t>(area_w) * kFrameHeight > static_cast<int64_t>(area_h) * kFrameWidth)
    w = static_cast<int>(static_cast<int64_t>(area_h) * kFrameWidth / kFrameHeight);
  else
    h = static_cast<int>(static_cast<int64_t>(area_w) * kFrameHeight / kFrameWidth);
  // The margins are split evenly, and an odd leftover pixel goes to the right or bottom.
  return {(area_w - w) / 2, (area_h - h) / 2, w, h};
}

namespace {
// Index 0..2 matches the Window Size x1, x1.5 and x2 sizes in the View menu's refresh.
constexpr int kWindowSizes[3][2] = {{640, 400}, {960, 600}, {1280, 800}};
// Default for a missing coordinate. A stored INT32_MIN therefore reads as not placed.
constexpr int kNotPlaced = INT32_MIN;
} // namespace

// Nearest width wins, and the strict < keeps the smaller size on a tie. For example, 800 is 160
// from both 640 and 960 and gives 0.
int window_size_of(int picture_w) {
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(picture_w - kWindowSizes[i][0]) < std::abs(picture_w - kWindowSizes[best][0]))
      best = i;
  return best;
}

// An out-of-range size is clamped, for example 5 gives 1280x800.
void window_size_picture(int size, int& w, int& h) {
  const int i = std::clamp(size, 0, 2);
  w = kWindowSizes[i][0];
  h = kWindowSizes[i][1];
}

WindowPlace window_place_read(const SettingsFile& settings) {
  WindowPlace p;
  p.size = std::clamp(settings_read_int(settings, "window_size", 0), 0, 2);
  const int32_t x = settings_read_int(settings, "window_x", kNotPlaced);
  const int32_t y = settings_read_int(settings, "window_y", kNotPlaced);
  // Both coordinates must be present, or the place is ignored.
  p.placed = x != kNotPlaced && y != kNotPlaced;
  if (p.placed) {
    p.x = x;
    p.y = y;
  }
  return p;
}

void window_place_put(SettingsFile& settings, const WindowPlace& place) {
  settings_put_int(settings, "window_size", std::clamp(place.size, 0, 2));
  // An unplaced window writes no coordinates.
  if (place.placed) {
    settings_put_int(settings, "window_x", place.x);
    settings_put_int(settings, "window_y", place.y);
  }
}

// Starts with four fixed modes and adds the screen's own size unless it is already listed. The
// list is sorted by width, then height, and cut to kMaxDisplayModes, so the largest entries are
// the ones dropped.
std::vector<DisplayMode> present_mode_list(int screen_w, int screen_h) {
  std::vector<DisplayMode> modes = {{640, 480, 0}, {800, 600, 0}, {960, 600, 0}, {1024, 768, 0}};
  if (screen_w > 0 && screen_h > 0 &&
      !has_mode(modes, static_cast<uint32_t>(screen_w), static_cast<uint32_t>(screen_h)))
    modes.push_back({static_cast<uint32_t>(screen_w), static_cast<uint32_t>(screen_h), 0});
  std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  if (modes.size() > kMaxDisplayModes) modes.resize(kMaxDisplayModes);
  return modes;
}

// device ends in 0..count-1, or 0 with no devices. resolution ends in 0..(that device's mode
// count), where 0 stands for the automatic choice and 1.. for a mode.
void present_clamp_settings(int8_t& device, int8_t& resolution,
                            const std::vector<DisplayDevice>& devices) {
  const int count = static_cast<int>(devices.size());
  if (device > count - 1) device = static_cast<int8_t>(count - 1);
  if (device < 0) device = 0;
  const int modes = count > 0 ? static_cast<int>(devices[device].modes.size()) : 0;
  if (resolution > modes) resolution = static_cast<int8_t>(modes);
  if (resolution < 0) resolution = 0;
}

FullScreenLayout present_layout_for(int mw, int mh, bool stretch) {
  FullScreenLayout l;
  l.mw = mw;
  l.mh = mh;
  l.stretch = stretch;
  // A wide screen centres a 4:3 area: 1024x600 gives 600*4/3 = 800 and x = 112. y stays at
  // kFullScreenTop.
  if (mw > mh) {
    l.x = std::max(0, (mw - mh * 4 / 3) / 2);
    l.y = kFullScreenTop;
  } else if (mw == mh) {
    l.x = 0;
    l.y = kFullScreenTop;
  } else {
    l.x = 0;
    // A tall screen centres a 4:3 height, but never above kFullScreenTop.
    l.y = std::max(kFullScreenTop, (mh - mw * 3 / 4) / 2);
  }
  // Stretch fills between the margins. Otherwise the frame is centred at its own size and ignores
  // the margins.
  if (stretch)
    l.picture = {l.x, l.y, mw - 2 * l.x, mh - 2 * l.y};
  else
    l.picture = {(mw - kFrameWidth) / 2, (mh - kFrameHeight) / 2, kFrameWidth, kFrameHeight};
  return l;
}

bool present_fullscreen_layout(int resolution, const std::vector<DisplayMode>& modes,
                               FullScreenLayout& out) {
  // resolution is 1-based into modes. The 640x480 and 800x480 modes show the frame unscaled and
  // all others stretch.
  if (resolution >= 1) {
    if (static_cast<size_t>(resolution) > modes.size()) return false;
    const DisplayMode& d = modes[static_cast<size_t>(resolution - 1)];
    if (d.width == 0 || d.height == 0) return false;
    const bool copy = d.height == 480 && (d.width == 640 || d.width == 800);
    out = present_layout_for(static_cast<int>(d.width), static_cast<int>(d.height), !copy);
    return true;
  }
  struct AutoMode {
    uint32_t w, h;
    bool stretch;
  };
  constexpr AutoMode kAuto[] = {
      {640, 480, false}, {800, 480, false}, {960, 600, true}, {800, 600, true}};
  // The first of kAuto that the list holds wins, in kAuto's order rather than the list's. With
  // none of them, false leaves out unchanged.
  for (const AutoMode& a : kAuto) {
    if (has_mode(modes, a.w, a.h)) {
      out = present_layout_for(static_cast<int>(a.w), static_cast<int>(a.h), a.stretch);
      return true;
    }
  }
  return false;
}

// Scales uniformly by the tighter side. For example, 640x400 into 1920x1080 gives scale 2.7, size
// 1728x1080 and x = 96.
PixelRect present_fit(int mw, int mh, int sw, int sh) {
  if (mw <= 0 || mh <= 0 || sw <= 0 || sh <= 0) return {};
  const double scale = std::min(static_cast<double>(sw) / mw, static_cast<double>(sh) / mh);
  const int w = std::min(sw, static_cast<int>(std::lround(mw * scale)));
  const int h = std::min(sh, static_cast<int>(std::lround(mh * scale)));
  return {(sw - w) / 2, (sh - h) / 2, w, h};
}

void request_passes(Presentation& p) {
  // Windowed mode draws only on redraw requests, so extra passes are granted only in full screen.
  if (p.fullscreen) p.extra_passes = 5;
}

// Returns the milliseconds to sleep: 100 while full screen is stopped, 10 when there is nothing to
// draw, and 5 after a draw.
int display_pass(Machine& m, Presentation& p, PresentTarget& target) {
  Display& d = m.disp;
  const bool full = p.fullscreen != 0;
  // The composer marks every drawing; in full screen each one is worth a few passes.
  if (d.passes_request) {
    d.passes_request = 0;
    if (full) p.extra_passes = 5;
  }
  if (full && m.ctx.run.stopped) return 100; // a menu or dialog is open: leave the screen to it

  if (d.overlay_shown) {
    // While the overlay shows, a full redraw and repaint is forced once every 100 passes.
    if (++p.overlay_ticks >= 100) {
      d.redraw_request = 1;
      d.repaint_request = 1;
      p.overlay_ticks = 0;
    }
  }
  if (!d.redraw_request && p.extra_passes <= 0) return 10;

  std::lock_guard lock(p.present_lock);
  // Decrements without going below 0. If another thread stores a new count first, the failed
  // exchange reloads `passes` and retries on that value, so a fresh request is not lost.
  int passes = p.extra_passes;
  while (passes > 0 && !p.extra_passes.compare_exchange_weak(passes, passes - 1)) {
  }
  d.redraw_request = 0;
  // A repaint request takes priority over the full-screen and window updates.
  if (d.repaint_request) {
    d.repaint_request = 0;
    target.post_paint();
  } else if (full) {
    target.full_update();
  } else {
    target.window_update();
  }
  return 5;
}

void display_thread_main(Machine& m, Presentation& p, PresentTarget& target) {
  p.overlay_ticks = 0;
  while (!p.quit) {
    const int ms = display_pass(m, p, target);
    std::unique_lock lock(p.wake_lock);
    // Wakes early when quit is set, and then the loop ends without another pass.
    p.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return p.quit.load(); });
  }
  {
    // Set under wake_lock so that display_wait_end cannot check the flag and then miss the
    // notification.
    std::lock_guard lock(p.wake_lock);
    p.thread_ended = true;
  }
  p.wake.notify_all();
}

void display_thread_quit(Presentation& p) {
  {
    std::lock_guard lock(p.wake_lock);
    p.quit = true;
  }
  p.wake.notify_all();
}

// True if the thread ended within limit_ms, false on timeout.
bool display_wait_end(Presentation& p, int limit_ms) {
  std::unique_lock lock(p.wake_lock);
  return p.wake.wait_for(lock, std::chrono::milliseconds(limit_ms),
                         [&] { return p.thread_ended.load(); });
}

} // namespace kite
