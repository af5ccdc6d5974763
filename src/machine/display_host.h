// The display's view of the machine: the machine points the display's DisplayHost at its
// context, video memory and port latches and answers its questions (the machine's time, the
// program's files, the information page's facts).
#pragma once

namespace kite {

struct Machine;

// Fills m.disp.host; the Machine constructor calls it.
void display_attach(Machine& m);

// Clears the video memory (under the frame lock: a paint may be reading it) and resets the
// display registers.
void disp_clear_and_reset(Machine& m);

} // namespace kite
