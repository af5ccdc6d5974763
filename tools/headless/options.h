// Command line of the headless runner: parsed into a record, with every error spelled out.
#pragma once

#include "debug/condition.h"
#include "debug/debugger.h"
#include "debug/z80_disasm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kite::headless {

struct KeyPress {
  std::string key; // MZ key legend
  double at = 0;   // emulated seconds
};

struct Options {
  bool help = false;
  std::optional<std::string> home;
  std::optional<int> model;                                  // 0 MZ-2000, 1 MZ-80B
  std::optional<int> clock_khz;                              // 0 = unpaced
  std::vector<std::pair<std::string, std::string>> settings; // --set KEY=VALUE
  double seconds = 5.0;
  bool realtime = false;
  std::optional<std::string> tape;
  std::optional<std::string> qd; // a Quick Disk image for the Quick Disk board
  std::optional<std::string> fd[4];
  bool fdd = false;
  bool exact_z80 = false; // --exact-z80: Z80Exact=1
  std::optional<std::string> type_text;
  double type_at = 1.0;
  std::vector<KeyPress> presses;
  std::optional<std::string> screenshot;
  bool text = false;
  std::optional<std::string> wav;
  std::optional<std::string> save_state;
  bool status = false;
  bool overlay = false;
  std::optional<std::string> state_file;           // the positional argument
  std::vector<std::pair<int, std::string>> boards; // --board N=PATH, the last for a slot wins
  std::optional<std::string> basic_load; // KIND:FILE for the BASIC file manager board, at the start
  std::optional<std::string> basic_save; // KIND:FILE, at the end

  // The debugger: breakpoints that report and go on, a place or condition that ends the run,
  // and a trace of every instruction.
  struct Break {
    BreakKind kind = BreakKind::Execute;
    uint16_t address = 0, last = 0; // an address or a port; a range of addresses for r: and w:
    int value = -1;                 // the byte a data breakpoint waits for; -1 any
    Z80Condition condition;
  };
  std::vector<Break> breaks;         // --break [KIND:]WHERE[,CONDITION] (see usage_text)
  std::optional<Z80Condition> until; // --until ADDR|CONDITION (an address is PC==ADDR)
  std::optional<std::string> trace;  // --trace FILE
  uint64_t trace_limit = 1'000'000;  // --trace-limit N (0: no limit)

  std::vector<std::string> given; // option names in the order given, for feature checks
};

// Parses argv[1..]; on error returns false and sets error to a one-line message.
bool parse_options(int argc, const char* const* argv, Options& out, std::string& error);

// The --help text.
const char* usage_text();

} // namespace kite::headless
