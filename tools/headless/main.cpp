// kite2000-headless: runs the machine without a window, for a given emulated time.
#include "options.h"

#include <cstdio>
#include <string>

namespace {

// Options whose part of the machine is not in this build yet: refused with a clear message
// rather than silently ignored.
struct Pending {
  const char* option;
  const char* what;
};

const Pending kPending[] = {
    {"--home", "the machine start-up"},
    {"--model", "the machine start-up"},
    {"--clock", "the machine start-up"},
    {"--set", "the settings catalogue"},
    {"--seconds", "the emulation loop"},
    {"--realtime", "the emulation loop"},
    {"--tape", "the cassette tape"},
    {"--fd1", "the floppy disk drives"},
    {"--fd2", "the floppy disk drives"},
    {"--fd3", "the floppy disk drives"},
    {"--fd4", "the floppy disk drives"},
    {"--fdd", "the floppy disk interface"},
    {"--type", "the paste engine"},
    {"--type-at", "the paste engine"},
    {"--press", "the keyboard"},
    {"--screenshot", "the screen composer"},
    {"--text", "the screen composer"},
    {"--wav", "the sound output"},
    {"--save-state", "the state files"},
    {"--status", "the status line"},
    {"--overlay", "the information overlay"},
};

} // namespace

int main(int argc, char** argv) {
  kite::headless::Options options;
  std::string error;
  if (!kite::headless::parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "kite2000-headless: %s\n(see kite2000-headless --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kite::headless::usage_text(), stdout);
    return 0;
  }
  for (const std::string& given : options.given) {
    for (const Pending& p : kPending) {
      if (given == p.option) {
        std::fprintf(stderr, "kite2000-headless: %s needs %s, which this build does not have yet\n",
                     p.option, p.what);
        return 2;
      }
    }
  }
  std::fprintf(stderr, "kite2000-headless: the emulation loop is not in this build yet\n");
  return 2;
}
