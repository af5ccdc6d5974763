// The internal IPL: what the emulation loop does for each run_state before the processor runs,
// standing in for a missing IPL ROM (prompts on the text screen, boot keys, the boot loaders).
#pragma once

namespace kite {

struct Machine;

enum class IplNext {
  Again, // run_state changed: act on the new state at once
  Run,   // go on to the run step of the pass
};

// Acts on run_state once.
IplNext ipl_act(Machine& m);

// Writes a message into text VRAM from `offset`, stopping at NUL or CR or after `limit`
// characters; the caller redraws.
void ipl_put_message(Machine& m, int offset, const char* text, int limit = 80);

} // namespace kite
