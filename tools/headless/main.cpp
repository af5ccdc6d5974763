// kite2000-headless: runs the machine without a window, for a given emulated time.
#include "machine/startup.h"
#include "options.h"
#include "runner.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  kite::headless::Options options;
  std::string error;
  // Options are parsed before --help is looked at, so --help beside a bad option still ends with
  // exit code 2.
  if (!kite::headless::parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "kite2000-headless: %s\n(see kite2000-headless --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kite::headless::usage_text(), stdout);
    return 0;
  }
  std::string executable = kite::executable_path();
  // argv[0] is used only when executable_path returns an empty string.
  if (executable.empty() && argc > 0) executable = argv[0];
  return kite::headless::run(options, executable, stdout);
}
