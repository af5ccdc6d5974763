#include "runner.h"

#include "config/settings.h"
#include "debug/debugger.h"
#include "debug/z80_disasm.h"
#include "display/composer.h"
#include "display/font.h"
#include "display/palette.h"
#include "host/board_host.h"
#include "host/board_storage.h"
#include "input/paste.h"
#include "key_names.h"
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "platform/png_writer.h"
#include "platform/text_cp932.h"
#include "sound/audio_virtual.h"
#include "sound/wav.h"
#include "state/state_commands.h"
#include "ui/status_line.h"

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <strings.h>

namespace kite::headless {
namespace {

void fail(const char* format, ...) {
  std::fputs("kite2000-headless: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// Disk image kinds by extension, as the floppy menu takes them: 1 the D88 family and DSK (the
// file's signature decides), 0 a plain 2D image, -1 anything else.
int disk_signature_kinds(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  for (const char* e : {".d88", ".d20", ".d77", ".dsk"})
    if (strcasecmp(ext.c_str(), e) == 0) return 1;
  if (strcasecmp(ext.c_str(), ".2d") == 0) return 0;
  return -1;
}

// "KEY=VALUE" lines in the order they apply: --set first, then the options that name a
// setting of their own.
std::vector<std::string> setting_overrides(const Options& o) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : o.settings) lines.push_back(key + "=" + value);
  if (o.model) lines.push_back("mzmode=" + std::to_string(*o.model));
  if (o.clock_khz) lines.push_back("nowZ80Clock=" + std::to_string(*o.clock_khz));
  if (o.fdd) lines.push_back("enable_fddif=1");
  if (o.exact_z80) lines.push_back("Z80Exact=1");
  return lines;
}

// The keys --press holds, resolved before anything runs.
struct Press {
  MatrixKey key;
  int64_t at_ms;
};

// A host key that the machine's key table puts on the MZ key, so that the press is a real key
// event (the PIO's key interrupt sees it); 0 when no host key reaches it.
int host_key_for(const Machine& m, MatrixKey k) {
  const uint8_t mask = static_cast<uint8_t>(~(1u << k.bit));
  for (int vk = 1; vk < 0xF0; ++vk)
    if (m.keys.table[vk].row == k.row && m.keys.table[vk].mask == mask) return vk;
  return 0;
}

void press_key(Machine& m, MatrixKey k, bool down) {
  if (const int vk = host_key_for(m, k)) {
    key_event(m, vk, kKeyExtended | (down ? 0u : kKeyReleased));
  } else {
    key_set(m, k.row, k.bit, down);
  }
}

// How long a state file named on the command line waits for the processor's first reset.
constexpr int64_t kStartupWaitMs = 10000;

// The processor has carried out the reset the machine starts with (which may clear main memory).
bool processor_started(Machine& m) {
  return !(m.cpu.request.load() & kZ80RequestReset) && z80_clock_count(m.cpu) != 0;
}

// --basic-load and --basic-save, carried out by the BASIC file manager board; false after a
// message on stderr.
bool basic_command(Machine& m, const char* command, const std::string& argument) {
  const int result = board_command(m, command, argument);
  if (result < 0)
    fail("--%s: no BASIC file manager board is loaded (put basicmgr into a slot with --board)",
         command);
  return result == 1; // else the board said why
}

int64_t to_ms(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000.0)); }

// The timer's status-line and paste steps, as in the desktop program; --status prints the
// status line's last text.
struct StatusHooks : PeriodHooks {
  Machine* m = nullptr;
  StatusLine line;
  void status_line() override {
    if (m) status_update(*m, line, nullptr);
  }
  void paste_tick() override {
    if (m) kite::paste_tick(*m);
  }
};

// The machine with everything started around it for the run (driver, front end, status hooks,
// audio, WAV capture), released in reverse order whichever way the run ends.
struct HeadlessMachine {
  SteppedDriver driver;
  StderrFrontEnd frontend;
  StatusHooks status;
  VirtualAudioOut audio;
  WavWriter wav;
  std::unique_ptr<Machine> machine;
  bool boards_loaded = false;

  // The boards' exit (their memory files are written); false when a board reported a failure.
  bool finalize_boards() {
    if (!boards_loaded) return true;
    boards_loaded = false;
    const int before = machine->boards.reported_errors;
    board_finalize_all(*machine);
    return machine->boards.reported_errors == before;
  }

  ~HeadlessMachine() {
    if (!machine) return;
    finalize_boards();
    sound_end(*machine);
    free_mz2000(*machine, false);
    machine.reset();
  }
};

} // namespace

std::string text_screen(const Machine& m) {
  const int columns = (m.io.pio_a & 0x20) ? 80 : 40;
  std::string screen;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < columns; ++col) {
      const uint8_t c = m.ctx.blocks.text_vram[row * columns + col];
      line += (c > 0x20 && c < 0x7F) ? static_cast<char>(c) : (c == 0x00 || c == 0x20) ? ' ' : '.';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line;
    screen += '\n';
  }
  return screen;
}

int run(const Options& o, const std::string& executable, std::FILE* out) {
  std::string typed; // --type's text as the paste engine takes it
  if (o.type_text && cp932_from_utf8(*o.type_text, typed) != 0) {
    fail("--type: the text has characters outside the Japanese character set (CP932)");
    return 2;
  }
  if (o.overlay && !o.screenshot) {
    fail("--overlay shows the information page in the screenshot: give --screenshot too");
    return 2;
  }
  if (o.home) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*o.home, ec)) {
      fail("--home: '%s' is not a folder", o.home->c_str());
      return 2;
    }
  }
  const std::vector<std::string> overrides = setting_overrides(o);
  for (const std::string& line : overrides) {
    MachineContext scratch;
    const int result = settings_apply(scratch, line);
    if (result == 0) {
      fail("--set %s: \"BasicSettings\" has no such key", line.c_str());
      return 2;
    }
    if (result < 0) {
      fail("--set %s: the value is empty or too long", line.c_str());
      return 2;
    }
  }
  std::vector<Press> presses;
  for (const KeyPress& p : o.presses) {
    const auto key = key_by_legend(p.key);
    if (!key) {
      fail("--press %s: no key has that legend; the keys are: %s", p.key.c_str(),
           key_legend_list().c_str());
      return 2;
    }
    presses.push_back({*key, to_ms(p.at)});
  }
  std::vector<std::pair<int, int>> disks; // drive, signature kinds
  for (int d = 0; d < 4; ++d) {
    if (!o.fd[d]) continue;
    const int kinds = disk_signature_kinds(*o.fd[d]);
    if (kinds < 0) {
      fail("--fd%d: '%s' is not a disk image (.d88, .d20, .d77, .dsk or .2d)", d + 1,
           o.fd[d]->c_str());
      return 2;
    }
    disks.emplace_back(d, kinds);
  }

  HeadlessMachine s;
  StartupOptions start;
  start.executable = executable;
  start.home = o.home.value_or("");
  start.settings_name = kSettingsFileName; // the desktop program's settings
  start.overrides = overrides;
  start.frontend = &s.frontend;
  start.host = &s.driver;
  s.machine = init_mz2000(start);
  if (!s.machine) {
    fail("Initializing Failed (init_mz2000())");
    return 1;
  }
  Machine& m = *s.machine;
  MachineContext& c = m.ctx;
  // A settings file too large to be one, or unreadable: the run goes on with the defaults.
  const std::string settings_problem = settings_load_problem(m.settings, 0);
  if (!settings_problem.empty()) fail("%s", settings_problem.c_str());
  if (c.clock.nowZ80Clock == 0 || c.clock.z80MaxClock == 0) {
    // The stepped driver gets control only where the slice loop waits for the timer.
    fail("an unpaced processor (a clock of 0 kHz) needs a hook in the processor's slice loop, "
         "which this build does not have yet");
    return 2;
  }

  // What the desktop program does around its window.
  z80_set_clock(m.cpu, c.clock.nowZ80Clock);
  c.run.stopped = 1;
  font_load(m.disp);
  disp_create_frame(m.disp);
  key_apply_definitions(m);
  disp_set_highreso(m.disp, c.display.screen_highreso);
  disp_set_green_colors_from_settings(m.disp);

  if (o.wav) {
    const SoundConfig cfg = sound_derive(c);
    if (!s.wav.open(*o.wav, cfg.rate, 1, cfg.bits)) {
      fail("cannot write the sound to '%s' (%s)", o.wav->c_str(),
           file_error_text(s.wav.error()).c_str());
      return 1;
    }
    s.audio.set_capture(&s.wav);
  }
  m.sound.out = &s.audio;
  sound_start(m);

  // The boards, as the desktop program loads them when its window opens; --board fills a slot
  // for this run only (a relative path is taken from the folder the runner was started in).
  m.boards.keep_settings_file = true;
  // Boards keep time with the machine, so their sound is the same on every run.
  m.boards.timer_clock = BoardTimerClock::Machine;
  for (const auto& [slot, path] : o.boards) {
    std::error_code ec;
    m.boards.slot_override[slot] =
        path.empty() ? path : std::filesystem::absolute(path, ec).lexically_normal().string();
  }
  board_load_all(m);
  s.boards_loaded = true;
  for (const auto& [slot, path] : o.boards) {
    if (path.empty() || board_slot_occupied(m, slot)) continue;
    fail("--board %d=%s: the board cannot be loaded (%s)", slot, path.c_str(),
         m.boards.slot[slot].load_error.c_str());
    return 1;
  }

  // Media go in before the machine's first pass, so the IPL finds them as it would after a
  // drop with auto IPL; a memory image on tape runs at once. As at start-up, no timer runs yet:
  // the run, and the sound recorded, start afterwards.
  for (const auto& [d, kinds] : disks) {
    if (!disk_change(m, d, *o.fd[d], kinds, 0, c.disk.forcereadonly)) {
      fail("cannot load '%s' into drive %d", o.fd[d]->c_str(), d + 1);
      return 1;
    }
  }
  if (o.tape) {
    // The name the tape menu and the information page show, as a chosen or dropped file sets it.
    std::snprintf(c.tape.tape_filename, sizeof c.tape.tape_filename, "%s", o.tape->c_str());
    const int kind = emu_tape_change(m, o.tape->c_str(), c.disk.forcereadonly);
    if (kind == -2) {
      fail("--tape: '%s' is not a tape image (.mzt, .mzf, .mtw, .mti, .wav, .dat or .hex)",
           o.tape->c_str());
      return 1;
    }
    if (kind < 0) {
      fail("cannot load the tape '%s'", o.tape->c_str());
      return 1;
    }
  }
  if (o.qd) {
    // The board says on stderr why a file did not go in.
    const int taken = board_qd_insert(m, *o.qd);
    if (taken == 0) {
      fail("--qd: no Quick Disk board is loaded (put qdboard into a slot with --board)");
      return 1;
    }
    if (taken < 0 || !board_qd_inserted(m)) {
      fail("cannot load the Quick Disk image '%s'", o.qd->c_str());
      return 1;
    }
  }
  s.status.m = &m;
  s.driver.attach(m, &s.status, &s.audio);
  s.driver.set_realtime(o.realtime);
  StateFiles states;
  if (o.state_file) {
    // As the desktop program does at its first repaint: the state goes in once the processor
    // has carried out the reset the machine starts with (the internal IPL takes about two
    // seconds to get there). The run and its key presses are timed from the load.
    m.startup_file = *o.state_file;
    c.run.stopped = 0;
    StartupLoad load = StartupLoad::Waiting;
    const int64_t give_up_ms = s.driver.now_ms() + kStartupWaitMs;
    while (load == StartupLoad::Waiting && s.driver.now_ms() < give_up_ms) {
      s.driver.run_ms(10);
      load = state_load_startup(m, states);
    }
    if (load == StartupLoad::Waiting) {
      fail("the processor did not start, so '%s' was not loaded", o.state_file->c_str());
      return 1;
    }
    if (load == StartupLoad::Failed) return 1; // the message is on stderr
    if (c.clock.nowZ80Clock == 0 || c.clock.z80MaxClock == 0) {
      fail("'%s' sets an unpaced processor (a clock of 0 kHz), which this runner cannot drive",
           o.state_file->c_str());
      return 2;
    }
  }
  if (o.basic_load) {
    // Into memory as the machine starts: after its first reset, before the run is timed.
    c.run.stopped = 0;
    const int64_t give_up_ms = s.driver.now_ms() + kStartupWaitMs;
    while (!processor_started(m) && s.driver.now_ms() < give_up_ms) s.driver.run_ms(10);
    if (!processor_started(m)) {
      fail("the processor did not start, so --basic-load was not carried out");
      return 1;
    }
    if (!basic_command(m, "basic-load", *o.basic_load)) return 1;
  }
  if (o.type_text) {
    // The paste settings and the character code table of the program directory, as the
    // desktop program reads them when its window opens.
    paste_init(m);
    s.driver.at_ms(s.driver.now_ms() + to_ms(o.type_at), [&m, &typed] { paste_start(m, typed); });
  }
  for (const Press& p : presses) {
    s.driver.at_ms(s.driver.now_ms() + p.at_ms, [&m, k = p.key] { press_key(m, k, true); });
    s.driver.at_ms(s.driver.now_ms() + p.at_ms + 200, [&m, k = p.key] { press_key(m, k, false); });
  }

  // The debugger watches the run itself, not the start-up above.
  std::unique_ptr<Debugger> debugger;
  bool until_reached = false;
  if (!o.breaks.empty() || o.until || o.trace) {
    debugger = std::make_unique<Debugger>(m.cpu);
    for (const Options::Break& b : o.breaks) {
      Breakpoint wanted;
      wanted.kind = b.kind;
      wanted.address = b.address;
      wanted.last = b.last;
      wanted.value = b.value;
      wanted.condition = b.condition;
      debugger->add_breakpoint(std::move(wanted));
    }
    if (o.until) debugger->set_stop_condition(&*o.until);
    if (o.trace) {
      std::string why;
      if (!debugger->start_trace(*o.trace, o.trace_limit, why)) {
        fail("--trace: %s", why.c_str());
        return 1;
      }
    }
    debugger->on_stop = [&](Z80& z, const DebugStop& stop) {
      const bool ends = stop.reason != StopReason::Breakpoint;
      const std::string what = debug_stop_text(stop);
      std::fprintf(out, "%s at %s%s%s\n%s\n%s", ends ? "stopped" : "break", z80_hex16(z.PC).c_str(),
                   what.empty() ? "" : ": ", what.c_str(), z80_register_line(z).c_str(),
                   z80_disassembly_around(z, 4, 4).c_str());
      std::fflush(out);
      if (!ends) return false;
      until_reached = true;
      m.loop.leave = 1;
      return true;
    };
  }

  c.run.stopped = 0;
  s.driver.run_ms(to_ms(o.seconds));
  if (debugger) {
    debugger.reset(); // the trace file is complete from here on
    if (o.until && !until_reached)
      fail("--until %s: not reached in %g seconds", o.until->text.c_str(), o.seconds);
  }

  int code = 0;
  if (o.basic_save && !basic_command(m, "basic-save", *o.basic_save)) code = 1;
  if (o.save_state && state_save_as(m, states, *o.save_state) != 0) code = 1;
  if (o.text) {
    std::fputs(text_screen(m).c_str(), out);
    std::fflush(out);
  }
  if (o.status) {
    status_update(m, s.status.line, nullptr); // as the machine stands at the end
    std::fprintf(out, "%s\n", s.status.line.previous.data());
    std::fflush(out);
  }
  if (o.screenshot) {
    if (o.overlay) m.disp.overlay_shown = 1;
    disp_paint(m.disp);
    int error = 0;
    if (!png_write_frame(m, *o.screenshot, &error)) {
      fail("cannot write the screen to '%s' (%s)", o.screenshot->c_str(),
           file_error_text(error).c_str());
      code = 1;
    }
  }
  if (o.wav) {
    s.audio.set_capture(nullptr);
    if (!s.wav.close()) {
      fail("cannot write the sound to '%s' (%s)", o.wav->c_str(),
           file_error_text(s.wav.error()).c_str());
      code = 1;
    }
  }
  if (!s.finalize_boards()) code = 1; // the board said what on stderr
  return code;
}

} // namespace kite::headless
