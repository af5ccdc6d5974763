/*
 * Turns the command line of the headless runner into an Options record and supplies its help text.
 * parse_options resets the record and walks the arguments once: an option that takes a value
 * consumes the next argument, numbers go through two small range-checked parsers, and breakpoint
 * and --until texts go to the Z80 number and condition parsers. The first failure stops parsing
 * and leaves its message in error, with the record possibly half filled. An argument that does not
 * start with a dash is taken as the one state file.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kite::headless {

namespace {

// Accepts a decimal number within [lo, hi] with nothing after it. "12x" fails because end stops at
// 'x', and errno catches overflow of long such as "99999999999999999999". The empty check comes
// first because strtol leaves end at the terminator of "" and returns 0, which the test on *end
// would pass.
bool parse_int(const std::string& s, long lo, long hi, int& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// isfinite turns away "inf" and "nan", which strtod reads as numbers. errno catches overflow such
// as "1e999", and the range test keeps the value between 0 and 1e6 seconds.
bool parse_seconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e6) return false;
  out = v;
  return true;
}

// What follows --break: [KIND:]WHERE[,CONDITION] with KIND r, w, in or out, or "int" alone.
// WHERE is ADDR for an execution breakpoint, ADDR[-ADDR][=VALUE] for r: and w:, PORT[=VALUE]
// for in: and out:. False with the reason.
bool parse_break(const std::string& text, Options::Break& b, std::string& error) {
  // The condition is split off at the first comma and parsed before WHERE, so a bad condition is
  // reported even when WHERE is bad too. With no comma, substr(0, npos) keeps the whole text.
  const size_t comma = text.find(',');
  std::string where = text.substr(0, comma);
  if (comma != std::string::npos &&
      !z80_parse_condition(text.substr(comma + 1), b.condition, error))
    return false;
  // Prefixes are matched against a lower-cased copy, so "R:" and "OUT:" work too. A text with none
  // of them keeps the kind that b had on entry.
  struct Kind {
    const char* prefix;
    BreakKind kind;
  };
  static constexpr Kind kKinds[] = {{"r:", BreakKind::Read},
                                    {"w:", BreakKind::Write},
                                    {"in:", BreakKind::In},
                                    {"out:", BreakKind::Out}};
  std::string lower;
  // Only ASCII A to Z are lowered, so the comparison does not depend on the locale.
  for (char c : where) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // "int" must be all of WHERE; a condition may still follow the comma, e.g. "int,A==3Eh".
  if (lower == "int") {
    b.kind = BreakKind::Interrupt;
    return true;
  }
  for (const Kind& k : kKinds) {
    const size_t n = std::strlen(k.prefix);
    // compare is non-zero when the text is shorter than the prefix, so a bare "r" matches no kind.
    if (lower.compare(0, n, k.prefix) != 0) continue;
    b.kind = k.kind;
    where = where.substr(n);
    break;
  }
  // A break that is neither memory nor port takes no =VALUE or range, so "1234=5" stays whole for
  // the number parser.
  const bool memory = b.kind == BreakKind::Read || b.kind == BreakKind::Write;
  const bool port = b.kind == BreakKind::In || b.kind == BreakKind::Out;
  uint32_t v;
  // The value is split off before the range, so "r:C000-C0FF=3E" gives value 3Eh and leaves
  // "C000-C0FF". A value above 0FFh fails, e.g. "w:1000=100h".
  if (const size_t eq = where.find('='); (memory || port) && eq != std::string::npos) {
    const std::string value = where.substr(eq + 1);
    if (!z80_parse_number(value, v) || v > 0xFF) {
      error = "'" + value + "' is not a byte value (0 to 0FFh)";
      return false;
    }
    b.value = static_cast<int>(v);
    where.erase(eq);
  }
  std::string last;
  // Only memory breaks take a range; for a port, "10-20" is left whole for the number parser.
  if (const size_t dash = where.find('-'); memory && dash != std::string::npos) {
    last = where.substr(dash + 1);
    where.erase(dash);
  }
  // A port must fit in eight bits, e.g. "out:FE" gives port FEh while "out:1FF" fails.
  if (!z80_parse_number(where, v) || (port && v > 0xFF)) {
    error = "'" + where + "' is not " + (port ? "a port (0 to 0FFh)" : "an address (0 to 0FFFFh)");
    return false;
  }
  // Without a range the break covers one address, so "r:C000" gives C000h to C000h.
  b.address = b.last = static_cast<uint16_t>(v);
  if (!last.empty()) {
    // The end may not lie below the start: "w:C0FF-C000" fails, while "w:C000-C000" covers one
    // address.
    if (!z80_parse_number(last, v) || v < b.address) {
      error = "'" + last + "' is not an address from " + z80_hex16(b.address) + " to 0FFFFh";
      return false;
    }
    b.last = static_cast<uint16_t>(v);
  }
  return true;
}

} // namespace

// A string literal with static storage, so the pointer stays valid for the whole run and needs no
// freeing.
const char* usage_text() {
  return "Usage: kite2000-headless [options] [statefile]\n"
         "Runs the MZ-2000/2200/80B/B2 emulator without a window for a given emulated time.\n"
         "\n"
         "  --home DIR          use DIR as the program directory (ROMs, fonts, settings)\n"
         "  --model 2000|80b    machine model (MZ-2000/2200 or MZ-80B/80B2)\n"
         "  --clock KHZ         processor clock in kHz, 1 to 400000 (4000 is the machine's\n"
         "                      own); 0, an unpaced processor, is refused with exit code 2\n"
         "  --set KEY=VALUE     set a \"BasicSettings\" key for this run (repeatable)\n"
         "  --seconds S         emulated seconds to run (default 5)\n"
         "  --realtime          pace the machine to the wall clock\n"
         "  --tape FILE         put a tape image into the deck\n"
         "  --fd1 .. --fd4 FILE put a disk image into drive 1 .. 4\n"
         "  --qd FILE           put a Quick Disk image (.q20 or .mzt) into the drive of the\n"
         "                      Quick Disk board (the board must be loaded)\n"
         "  --fdd               enable the floppy disk interface\n"
         "  --exact-z80         run the exact NMOS Z80 (the same as --set Z80Exact=1)\n"
         "  --type TEXT         type TEXT through the paste engine\n"
         "  --type-at SECONDS   when typing starts (default 1)\n"
         "  --press KEY@SECONDS hold a key (by its MZ legend) for 0.2 s (repeatable)\n"
         "  --screenshot FILE   write the screen as PNG at the end of the run\n"
         "  --text              print the 25 text rows at the end of the run\n"
         "  --wav FILE          write the sound output as WAV\n"
         "  --save-state FILE   save the machine state at the end of the run\n"
         "  --status            print the status line at the end of the run\n"
         "  --overlay           show the system information overlay in the screenshot\n"
         "  --board N=PATH      put the board library PATH into slot N (0-15) for this run, in\n"
         "                      place of key N of section \"Plugin\"; N= leaves the slot empty\n"
         "                      (repeatable)\n"
         "  --basic-load KIND:FILE  load an MZT file into main memory once the machine has\n"
         "                      started, through the BASIC file manager board (basicmgr, which\n"
         "                      must be loaded): KIND is a BASIC (SB-5520, MZ-1Z001, MZ-1Z002,\n"
         "                      MZ-1Z003, SuperColorBASIC, HIMEJI BASIC 1.0, KANJI BASIC\n"
         "                      SB-2000T) or its index 1-7; BINARY:ADDRESS:FILE loads a binary\n"
         "                      block at ADDRESS (decimal, 0x1200, $1200 or 1200h)\n"
         "  --basic-save KIND:FILE  save the BASIC program of KIND into an MZT file at the end\n"
         "                      of the run; BINARY:ADDRESS:SIZE:EXEC:FILE saves a binary block\n"
         "  --break ADDR[,COND] report the registers and the code around PC each time the\n"
         "                      processor reaches ADDR (when COND holds, e.g. A==3Eh), and go\n"
         "                      on (repeatable); other kinds of breakpoint, each with ,COND too:\n"
         "    r:ADDR[-ADDR][=VAL]  a read of memory at ADDR (or in the range), of the byte VAL\n"
         "    w:ADDR[-ADDR][=VAL]  a write of memory\n"
         "    in:PORT[=VAL]        an IN from the port (its low 8 bits), of the byte VAL\n"
         "    out:PORT[=VAL]       an OUT to the port\n"
         "    int                  an interrupt accepted by the processor\n"
         "                      a memory or port break is reported after the instruction that\n"
         "                      made the access, an interrupt at the first instruction of its\n"
         "                      handler\n"
         "  --until ADDR|COND   end the run where the processor reaches ADDR or where COND\n"
         "                      holds (e.g. HL>8000h), printing the registers and the code\n"
         "                      around PC; the outputs are written as they stand there\n"
         "  --trace FILE        write every instruction the processor runs to FILE\n"
         "  --trace-limit N     at most N lines of trace (default 1000000, 0 = no limit)\n"
         "  --help              show this text\n"
         "\n"
         "A state file given as the argument is loaded once the machine runs.\n"
         "Settings are read from the program directory but never written.\n"
         "The boards named in section \"Plugin\" of the settings file are loaded as the desktop\n"
         "program loads them, and finalized when the run ends (their memory files are written).\n"
         "Numbers are decimal or hexadecimal (1234h, 0x1234, $1234); conditions are\n"
         "REGISTER OP VALUE joined by &&, with OP one of == != < > <= >=.\n"
         "Exit codes: 0 success, 1 a file could not be loaded or written, 2 bad options.\n";
}

// Resetting o first means no value from an earlier call survives. Options are matched by exact
// spelling. A single-valued option given twice keeps its last value, while --set, --press, --board
// and --break append.
bool parse_options(int argc, const char* const* argv, Options& o, std::string& error) {
  o = Options{};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument by advancing i, so the loop skips it. A value that starts with
    // "--" is still taken as the value: "--tape --text" names a tape "--text".
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    auto bad = [&](const std::string& v, const char* what) {
      error = "option " + arg + ": '" + v + "' is not " + what;
      return false;
    };
    // Each long option is recorded in given in command-line order, repeats included, before it is
    // checked. Values are not recorded, because value() skips them, and neither is "-h".
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) o.given.push_back(arg);
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--home") {
      if (!value(v)) return false;
      o.home = v;
    } else if (arg == "--model") {
      if (!value(v)) return false;
      // Model 0 stands for 2000 and 2200, model 1 for 80B and 80B2 with either case of the B.
      if (v == "2000" || v == "2200")
        o.model = 0;
      else if (v == "80b" || v == "80B" || v == "80b2" || v == "80B2")
        o.model = 1;
      else
        return bad(v, "2000 or 80b");
    } else if (arg == "--clock") {
      if (!value(v)) return false;
      int khz;
      if (!parse_int(v, 0, 400000, khz)) return bad(v, "a clock of 0 to 400000 kHz");
      o.clock_khz = khz;
    } else if (arg == "--set") {
      if (!value(v)) return false;
      auto eq = v.find('=');
      // The key must not be empty, but the value may be. Only the first '=' splits, so "A=B=C"
      // sets key A to "B=C".
      if (eq == std::string::npos || eq == 0) return bad(v, "KEY=VALUE");
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--seconds") {
      if (!value(v)) return false;
      if (!parse_seconds(v, o.seconds)) return bad(v, "a number of seconds");
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--tape") {
      if (!value(v)) return false;
      o.tape = v;
    } else if (arg == "--qd") {
      if (!value(v)) return false;
      o.qd = v;
    } else if (arg.size() == 5 && arg.compare(0, 4, "--fd") == 0 && arg[4] >= '1' &&
               arg[4] <= '4') {
      if (!value(v)) return false;
      o.fd[arg[4] - '1'] = v;
    } else if (arg == "--fdd") {
      o.fdd = true;
    } else if (arg == "--exact-z80") {
      o.exact_z80 = true;
    } else if (arg == "--type") {
      if (!value(v)) return false;
      o.type_text = v;
    } else if (arg == "--type-at") {
      if (!value(v)) return false;
      if (!parse_seconds(v, o.type_at)) return bad(v, "a number of seconds");
    } else if (arg == "--press") {
      if (!value(v)) return false;
      // The last '@' splits, so a legend that is itself '@' still works: "@@1.5" holds the @ key
      // at 1.5 s. at == 0 refuses an empty key; the name itself is stored as typed and not checked
      // here.
      auto at = v.rfind('@');
      KeyPress p;
      if (at == std::string::npos || at == 0 || !parse_seconds(v.substr(at + 1), p.at))
        return bad(v, "KEY@SECONDS");
      p.key = v.substr(0, at);
      o.presses.push_back(p);
    } else if (arg == "--screenshot") {
      if (!value(v)) return false;
      o.screenshot = v;
    } else if (arg == "--text") {
      o.text = true;
    } else if (arg == "--wav") {
      if (!value(v)) return false;
      o.wav = v;
    } else if (arg == "--save-state") {
      if (!value(v)) return false;
      o.save_state = v;
    } else if (arg == "--status") {
      o.status = true;
    } else if (arg == "--overlay") {
      o.overlay = true;
    } else if (arg == "--board") {
      if (!value(v)) return false;
      auto eq = v.find('=');
      int slot;
      // The slot must be 0 to 15, but PATH may be empty: "3=" leaves slot 3 empty, as the help
      // text says.
      if (eq == std::string::npos || !parse_int(v.substr(0, eq), 0, 15, slot))
        return bad(v, "N=PATH with a slot N of 0 to 15");
      o.boards.emplace_back(slot, v.substr(eq + 1));
    } else if (arg == "--basic-load" || arg == "--basic-save") {
      if (!value(v)) return false;
      // Only that a colon is present is checked here, not the KIND or the file.
      if (v.find(':') == std::string::npos) return bad(v, "KIND:FILE");
      (arg == "--basic-load" ? o.basic_load : o.basic_save) = v;
    } else if (arg == "--break") {
      if (!value(v)) return false;
      Options::Break b;
      std::string why;
      if (!parse_break(v, b, why)) {
        error = "option " + arg + " " + v + ": " + why;
        return false;
      }
      o.breaks.push_back(std::move(b));
    } else if (arg == "--until") {
      if (!value(v)) return false;
      uint32_t address;
      Z80Condition c;
      std::string why;
      // A plain number becomes the condition PC==number, written in decimal through
      // std::to_string; anything else must parse as a condition itself.
      if (z80_parse_number(v, address)) {
        z80_parse_condition("PC==" + std::to_string(address), c, why);
      } else if (!z80_parse_condition(v, c, why)) {
        error = "option " + arg + ": " + why;
        return false;
      }
      // text keeps the argument as typed, so "--until 1200h" keeps "1200h" rather than "PC==4608".
      c.text = v;
      o.until = std::move(c);
    } else if (arg == "--trace") {
      if (!value(v)) return false;
      o.trace = v;
    } else if (arg == "--trace-limit") {
      if (!value(v)) return false;
      char* end = nullptr;
      errno = 0;
      // strtoull accepts a leading minus and wraps it to a huge count, so a '-' in front is
      // refused here. The empty check stops "" from passing with *end at its terminator.
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || v[0] == '-' || errno != 0 || *end != '\0')
        return bad(v, "a number of lines");
      // A limit of 0 is stored as it is; the help text gives 0 the meaning of no limit.
      o.trace_limit = n;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      // A second positional argument is an error that names both files.
      if (o.state_file) {
        error = "only one state file may be given ('" + *o.state_file + "' and '" + arg + "')";
        return false;
      }
      o.state_file = arg;
    }
  }
  return true;
}

} // namespace kite::headless
