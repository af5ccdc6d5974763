/*
 * Builds the status line from the machine's state into a fixed buffer: model, clock or pause, each
 * drive, tape, Quick Disk, then the MZ-80B LEDs and the keyboard options when they apply. Text
 * appends through a bounded printf that cuts everything past kStatusMaxLength. status_update
 * compares each new text with the last one kept in StatusLine. Only on a change does it call the
 * show callback, raise the display's redraw requests and hand a copy to the presentation under its
 * lock. status_text is the same build returned as a string.
 */
#include "ui/status_line.h"

#include "display/display.h"
#include "host/board_storage.h"
#include "machine/machine.h"
#include "ui/presentation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kite {

namespace {

// Appends to the text; whatever would pass the length limit is cut off.
class Text {
public:
  // Emptying the buffer first keeps it a valid string even if nothing is added.
  explicit Text(char (&out)[kStatusMaxLength + 1]) : out_(out) { out_[0] = 0; }

  // Once full, later adds are dropped. vsnprintf returns the untruncated length, so the min holds
  // length_ at the cut. For example, at 250 with a 10-character add, only 5 characters are written
  // and length_ becomes 255.
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    if (length_ >= kStatusMaxLength) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out_ + length_, kStatusMaxLength + 1 - length_, format, args);
    va_end(args);
    if (n > 0) length_ = std::min(length_ + static_cast<size_t>(n), kStatusMaxLength);
  }
  size_t length() const { return length_; }

private:
  char* out_;
  size_t length_ = 0;
};

// Gives `mark` when the bit is set, else '-'. For example, value 0x20, bit 5 and 'S' give 'S'.
char bit_or_dash(unsigned value, int bit, char mark) { return (value >> bit) & 1 ? mark : '-'; }

} // namespace

size_t status_build(Machine& m, char (&out)[kStatusMaxLength + 1]) {
  const MachineContext& c = m.ctx;
  const bool mz80b = c.run.mzmode != 0;
  Text t(out);
  t.add("%s", mz80b ? "MZ-80B/B2 " : "MZ-2000/2200 ");
  if (c.run.paused)
    t.add("PAUSE        ");
  else if (const int khz = z80_get_clock(m.cpu))
    t.add("%dMHz        ", khz / 1000);
  else
    t.add("NO WAIT        ");
  for (int drive = 0; drive < kDriveCount; ++drive)
    t.add("%s", disk_status_field(m, drive).c_str());
  char tape[128];
  tape_status_text(m, tape, sizeof tape);
  t.add("%s", tape);
  t.add("%s", board_qd_status_field(m).c_str());
  if (mz80b) {
    // In MZ-80B mode only, bits 5, 6 and 7 of PPI port A show as S, G and K.
    const unsigned leds = load_relaxed(m.io.ppi.a);
    t.add(" LED:%c%c%c ", bit_or_dash(leds, 5, 'S'), bit_or_dash(leds, 6, 'G'),
          bit_or_dash(leds, 7, 'K'));
  }
  // The options appear only when some bit is set. Bits 0 to 5 show as 1 to 6; for example, 5 gives
  // "1-3---".
  if (const unsigned k = c.ui.keyboard_mode)
    t.add(" KBD:%c%c%c%c%c%c ", bit_or_dash(k, 0, '1'), bit_or_dash(k, 1, '2'),
          bit_or_dash(k, 2, '3'), bit_or_dash(k, 3, '4'), bit_or_dash(k, 4, '5'),
          bit_or_dash(k, 5, '6'));
  return t.length();
}

std::string status_text(Machine& m) {
  char text[kStatusMaxLength + 1];
  const size_t n = status_build(m, text);
  return std::string(text, n);
}

int status_update(Machine& m, StatusLine& s, Presentation* p) {
  // Returning here leaves `previous` untouched, so the comparison resumes against the last text
  // actually shown.
  if (p && p->fullscreen && !p->menu_shown) return 0;
  char text[kStatusMaxLength + 1];
  const size_t n = status_build(m, text);
  // `previous` starts all zeros, so the first non-empty text always counts as a change.
  if (std::strcmp(text, s.previous.data()) == 0) return 0;
  // n + 1 copies the terminating zero too, which the next strcmp needs.
  std::memcpy(s.previous.data(), text, n + 1);

  const std::string changed(text, n);
  if (s.show) s.show(changed);
  Display& d = m.disp;
  d.redraw_request = 1;
  d.repaint_request = 1;
  d.passes_request = 1;
  if (p) {
    p->overlay_ticks = 0;
    request_passes(*p);
    // The lock covers only the copy that painting in full screen reads.
    std::lock_guard lock(p->present_lock);
    p->fullscreen_status = changed;
  }
  return 1;
}

} // namespace kite
