// kite2000-tape: MZT files written as a wave tape in the MZ-80B/MZ-2000 recording (mzt2wav),
// and the files of a wave tape read back into MZT files (wav2mzt).
#pragma once

#include <cstdio>

namespace kite::tape_tool {

// Runs the command line argv[1..]; reports go to `out`, errors to `err`. Exit code: 0, 1 when
// a file cannot be read or written or a file on the tape is damaged, 2 for a bad command line.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace kite::tape_tool
