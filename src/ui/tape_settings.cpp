// The cassette tape settings dialog's logic: opening, sliders, OK, CANCEL and Default.
#include "ui/tape_settings.h"

#include "machine/context.h"

#include <algorithm>

namespace kite {

namespace {

// Holds a position inside its slider's range. For example, a pitch of 5 becomes 10 and 300 becomes
// 110.
int held(int index, int position) {
  const TapeSettingsSlider& s = kTapeSettingsSliders[index];
  return std::clamp(position, s.min, s.max);
}

} // namespace

TapeSettingsDialog tape_settings_open(const MachineContext& ctx) {
  TapeSettingsDialog d;
  const int values[4] = {ctx.tape.tapePitch, ctx.tape.tapeThreshold, ctx.tape.amplitudeRange,
                         ctx.tape.writeThreshold};
  // Out-of-range stored values are shown held, so OK would then store the held values.
  for (int i = 0; i < 4; ++i) d.slider[i] = held(i, values[i]);
  d.check[0] = ctx.tape.tapemode_reverse != 0;
  d.check[1] = ctx.tape.tapeff_ignore != 0;
  d.check[2] = ctx.tape.tapewrite_interpolation != 0;
  return d;
}

void tape_settings_set_slider(TapeSettingsDialog& d, int index, int position) {
  // Indexes outside 0 to 3 are ignored.
  if (index >= 0 && index < 4) d.slider[index] = held(index, position);
}

std::string tape_settings_box_text(const TapeSettingsDialog& d, int index) {
  return index >= 0 && index < 4 ? std::to_string(d.slider[index]) : std::string();
}

// OK copies every control into the settings. CANCEL stores nothing. Default rewrites only `d`, to
// the table defaults with every check off, and returns 0 so the dialog stays open. Unknown ids
// also return 0.
int tape_settings_button(TapeSettingsDialog& d, MachineContext& ctx, int button) {
  switch (button) {
  case kTapeSettingsOk:
    ctx.tape.tapePitch = d.slider[0];
    ctx.tape.tapeThreshold = d.slider[1];
    ctx.tape.amplitudeRange = d.slider[2];
    ctx.tape.writeThreshold = d.slider[3];
    ctx.tape.tapemode_reverse = d.check[0] ? 1 : 0;
    ctx.tape.tapeff_ignore = d.check[1] ? 1 : 0;
    ctx.tape.tapewrite_interpolation = d.check[2] ? 1 : 0;
    return 1;
  case kTapeSettingsCancel: return 1;
  case kTapeSettingsDefault:
    for (int i = 0; i < 4; ++i) d.slider[i] = kTapeSettingsSliders[i].def;
    for (bool& c : d.check) c = false;
    return 0;
  default: return 0;
  }
}

} // namespace kite
