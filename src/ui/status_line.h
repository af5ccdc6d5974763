// The status line under the picture: model, speed or pause, the four drives, the tape and its
// counter, the Quick Disk, the MZ-80B's LEDs and the key options; rebuilt every timer period.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace kite {

struct Machine;
struct Presentation;

constexpr size_t kStatusMaxLength = 255;

struct StatusLine {
  // Hands a changed text to the status bar; called on the timer thread. May be empty.
  std::function<void(const std::string&)> show;
  // The text of the last update (empty before the first).
  std::array<char, kStatusMaxLength + 1> previous{};
};

// Writes the status text as the machine stands now into `out` (kStatusMaxLength characters at
// most and a terminating zero) and returns its length.
size_t status_build(Machine& m, char (&out)[kStatusMaxLength + 1]);
std::string status_text(Machine& m);

// The timer's last step of a period. Rebuilds the text; when it differs from the previous one,
// shows it, asks for a repaint (which also restarts the overlay's refresh count) and, under the
// present lock, copies it for painting in full screen. `p` may be null (no window). Nothing is
// done in full screen while the menu bar is hidden, since no status text is shown then.
// Returns 1 when the text changed, else 0.
int status_update(Machine& m, StatusLine& s, Presentation* p);

} // namespace kite
