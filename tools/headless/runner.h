// The headless runner: builds the machine from the command line, runs it with the stepped
// driver for the emulated time asked for, and writes the text screen, the picture and the sound.
#pragma once

#include "options.h"

#include <cstdio>
#include <string>

namespace kite {
struct Machine;
}

namespace kite::headless {

// Runs the machine as the options say and returns the exit code: 0 success, 1 a file that
// could not be loaded or written, 2 an option that cannot be served. Messages go to stderr,
// the text screen (--text) to `out`. `executable` locates the program directory when --home
// is not given.
int run(const Options& options, const std::string& executable, std::FILE* out);

// The 25 rows of the text screen in the current width (40 or 80 columns), one line each with
// trailing blanks dropped. Codes 21h-7Eh print as themselves, 00h and 20h as a blank, any other
// code as '.'.
std::string text_screen(const Machine& m);

} // namespace kite::headless
