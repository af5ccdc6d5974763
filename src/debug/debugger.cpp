/*
 * Connects a debugger to the processor core through a hook of callbacks, which is placed in
 * z.debug only while breakpoints, a stop condition, a step or a trace need it. Before each
 * instruction the hook checks steps, execute breakpoints and the stop condition, and writes the
 * trace. During an observed instruction it logs memory and port accesses, which are matched
 * against access breakpoints once the instruction is done; after an accepted interrupt it matches
 * interrupt breakpoints. Every stop goes through stop_here, which calls on_stop without the lock
 * and notes where it stopped, so resuming does not stop there again. The public methods change
 * settings under the same lock and then call update_install.
 */
#include "debug/debugger.h"

#include "common/file_io.h"
#include "debug/z80_disasm.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kite {

namespace {

// The four bytes at `address` as the processor would read them; false when a page with a
// read handler is among them (its bytes cannot be looked at without reading them).
bool peek_code(const Z80& z, uint16_t address, uint8_t code[4]) {
  bool ok = true;
  for (int i = 0; i < 4; ++i)
    if (!z80_peek(z, static_cast<uint16_t>(address + i), &code[i])) {
      // An unreadable byte is given as 0, so the disassembler still gets four defined bytes.
      code[i] = 0;
      ok = false;
    }
  return ok;
}

// "1234  3E 05        LD A,05h"; the length of the instruction in `length`.
std::string listing_line(const Z80& z, uint16_t address, int* length = nullptr) {
  uint8_t code[4];
  char line[96];
  if (!peek_code(z, address, code)) {
    std::snprintf(line, sizeof line, "%04X  ??", address);
    // An unreadable instruction counts as one byte, so callers walking forward still advance.
    if (length) *length = 1;
    return line;
  }
  const Z80Disassembly d = z80_disassemble(code, address);
  std::string bytes;
  for (int i = 0; i < d.length; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", code[i]);
    bytes += b;
  }
  // %-11s pads the byte column to the width of four bytes ("DD 36 05 3E"), keeping the texts
  // aligned.
  std::snprintf(line, sizeof line, "%04X  %-11s  %s", address, bytes.c_str(), d.text.c_str());
  if (length) *length = d.length;
  return line;
}

// A breakpoint of any of these kinds makes update_install set watch_accesses, so the core runs the
// observed form.
bool watches_accesses(BreakKind kind) {
  return kind == BreakKind::Read || kind == BreakKind::Write || kind == BreakKind::In ||
         kind == BreakKind::Out;
}

BreakKind kind_of(Z80Debug::Access a) {
  switch (a) {
  case Z80Debug::Access::Read: return BreakKind::Read;
  case Z80Debug::Access::Write: return BreakKind::Write;
  case Z80Debug::Access::In: return BreakKind::In;
  case Z80Debug::Access::Out: break;
  }
  return BreakKind::Out;
}

} // namespace

// Returns empty for stops that are not breakpoints and for execute breakpoints. Port kinds show
// only the low byte, as on_access stores it.
std::string debug_stop_text(const DebugStop& stop) {
  if (stop.reason != StopReason::Breakpoint) return "";
  const std::string value = z80_hex8(stop.value), by = z80_hex16(stop.instruction);
  switch (stop.kind) {
  case BreakKind::Execute: break;
  case BreakKind::Read:
    return "read of " + value + " from " + z80_hex16(stop.address) + " by " + by;
  case BreakKind::Write:
    return "write of " + value + " to " + z80_hex16(stop.address) + " by " + by;
  case BreakKind::In:
    return "IN of " + value + " from port " + z80_hex8(static_cast<uint8_t>(stop.address)) +
           " by " + by;
  case BreakKind::Out:
    return "OUT of " + value + " to port " + z80_hex8(static_cast<uint8_t>(stop.address)) + " by " +
           by;
  case BreakKind::Interrupt: return "interrupt at " + by;
  }
  return "";
}

std::string z80_flags_text(const Z80& z) {
  static constexpr char kNames[] = "SZ5H3PNC";
  std::string flags(8, '-');
  // Bit 7 maps to the first letter: F=41h gives "-Z-----C".
  for (int i = 0; i < 8; ++i)
    if (z.F & (0x80 >> i)) flags[i] = kNames[i];
  return flags;
}

std::string z80_register_line(const Z80& z) {
  const std::string flags = z80_flags_text(z);
  char memptr[16] = "";
  if (z.exact) std::snprintf(memptr, sizeof memptr, " WZ=%04X", z.WZ);
  char line[220];
  std::snprintf(line, sizeof line,
                "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X PC=%04X I=%02X R=%02X "
                "IFF=%d%d IM=%d%s FLAGS=%s CLOCK=%llu",
                z.AF, z.BC, z.DE, z.HL, z.IX, z.IY, z.SP, z.PC, z.I, z.R, z.IFF1, z.IFF2, z.IM,
                memptr, flags.c_str(), static_cast<unsigned long long>(z80_clock_count(z)));
  return line;
}

std::string z80_disassembly_around(const Z80& z, int before, int after) {
  const uint16_t pc = z.PC;
  std::vector<uint16_t> lead;
  // The earliest start whose instructions, decoded forward, land on PC exactly.
  for (int back = 16; back > 0 && before > 0; --back) {
    std::vector<uint16_t> at;
    uint16_t a = static_cast<uint16_t>(pc - back);
    int walked = 0;
    while (walked < back) {
      at.push_back(a);
      int length = 1;
      listing_line(z, a, &length);
      a = static_cast<uint16_t>(a + length);
      walked += length;
    }
    if (walked == back) {
      // Only the last before starts are kept, the ones next to PC.
      if (static_cast<int>(at.size()) > before) at.erase(at.begin(), at.end() - before);
      lead = std::move(at);
      break;
    }
  }
  std::string out;
  for (uint16_t a : lead) out += "  " + listing_line(z, a) + "\n";
  uint16_t a = pc;
  for (int i = 0; i <= after; ++i) {
    int length = 1;
    out += (i == 0 ? "> " : "  ") + listing_line(z, a, &length) + "\n";
    a = static_cast<uint16_t>(a + length);
  }
  return out;
}

// The callbacks are captureless lambdas that find this Debugger through hook_.user. Nothing calls
// them until update_install puts &hook_ in z.debug.
Debugger::Debugger(Z80& z) : z_(z) {
  hook_.user = this;
  hook_.before_instruction = [](void* d, Z80& z) {
    return static_cast<Debugger*>(d)->before_instruction(z);
  };
  hook_.on_access = [](void* d, Z80Debug::Access kind, uint16_t address, uint8_t value) {
    static_cast<Debugger*>(d)->on_access(kind, address, value);
  };
  hook_.after_instruction = [](void* d, Z80& z) {
    return static_cast<Debugger*>(d)->after_instruction(z);
  };
  hook_.after_interrupt = [](void* d, Z80& z, uint16_t from, bool nmi) {
    return static_cast<Debugger*>(d)->after_interrupt(z, from, nmi);
  };
}

Debugger::~Debugger() {
  // The core must stop calling into this object before its members go away.
  z_.debug.store(nullptr);
  if (trace_) std::fclose(trace_);
}

int Debugger::add_breakpoint(uint16_t address, Z80Condition condition) {
  Breakpoint b;
  b.address = b.last = address;
  b.condition = std::move(condition);
  return add_breakpoint(std::move(b));
}

// Only read and write breakpoints keep a range; every other kind is narrowed to its single
// address. A reversed range is put in order: a write range from 4010h to 4000h becomes
// 4000h..4010h, inclusive at both ends.
int Debugger::add_breakpoint(Breakpoint wanted) {
  std::lock_guard lk(lock_);
  wanted.id = next_id_++;
  wanted.hits = 0;
  if (wanted.kind != BreakKind::Read && wanted.kind != BreakKind::Write)
    wanted.last = wanted.address;
  if (wanted.last < wanted.address) std::swap(wanted.address, wanted.last);
  breakpoints_.push_back(std::move(wanted));
  update_install();
  return breakpoints_.back().id;
}

bool Debugger::remove_breakpoint(int id) {
  std::lock_guard lk(lock_);
  const auto before = breakpoints_.size();
  std::erase_if(breakpoints_, [id](const Breakpoint& b) { return b.id == id; });
  update_install();
  return breakpoints_.size() != before;
}

bool Debugger::toggle_breakpoint(uint16_t address) {
  std::lock_guard lk(lock_);
  // Removes every execute breakpoint at the address, whatever its condition, and returns false;
  // otherwise it adds one and returns true. The nested add_breakpoint takes lock_ again, which the
  // recursive mutex allows.
  if (std::erase_if(breakpoints_, [address](const Breakpoint& b) {
        return b.kind == BreakKind::Execute && b.address == address;
      })) {
    update_install();
    return false;
  }
  add_breakpoint(address);
  return true;
}

std::vector<Breakpoint> Debugger::breakpoints() const {
  std::lock_guard lk(lock_);
  return breakpoints_;
}

void Debugger::set_stop_condition(const Z80Condition* condition) {
  std::lock_guard lk(lock_);
  has_stop_condition_ = condition != nullptr;
  stop_condition_ = condition ? *condition : Z80Condition{};
  update_install();
}

void Debugger::step() {
  std::lock_guard lk(lock_);
  step_ = StepMode::One;
  // The first before_instruction after this only marks the step started, so the instruction at the
  // current PC runs; the next call stops.
  step_started_ = false;
  update_install();
}

void Debugger::step_over() {
  std::lock_guard lk(lock_);
  uint8_t code[4];
  const bool known = peek_code(z_, z_.PC, code);
  const Z80Disassembly d = z80_disassemble(code, z_.PC);
  // Only an instruction the disassembler marks as stepped over, with all its bytes readable, runs
  // to the address after it; anything else becomes a single step.
  if (known && d.steps_over) {
    step_ = StepMode::Over;
    step_target_ = static_cast<uint16_t>(z_.PC + d.length);
    // The stop needs SP at or above this value, so a recursive call reaching the same address
    // deeper in the stack does not end the step.
    step_sp_ = z_.SP;
  } else {
    step_ = StepMode::One;
  }
  step_started_ = false;
  update_install();
}

void Debugger::step_out() {
  std::lock_guard lk(lock_);
  step_ = StepMode::Out;
  // The step ends after a return that leaves SP above this value. With SP=FF00h, a RET popping to
  // FF02h stops; a call and its RET inside bring SP back only to FF00h and do not.
  step_sp_ = z_.SP;
  step_started_ = false;
  last_was_return_ = false;
  update_install();
}

void Debugger::run_to(uint16_t address) {
  std::lock_guard lk(lock_);
  step_ = StepMode::To;
  step_target_ = address;
  step_started_ = false;
  update_install();
}

void Debugger::cancel_step() {
  std::lock_guard lk(lock_);
  step_ = StepMode::None;
  update_install();
}

bool Debugger::start_trace(const std::string& path, uint64_t limit, std::string& error) {
  std::lock_guard lk(lock_);
  // The new file is opened before the old one is closed, so a failure leaves the running trace as
  // it was. A limit of 0 means no limit.
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = "cannot write the trace to '" + path + "' (" + file_error_text(errno) + ")";
    return false;
  }
  if (trace_) std::fclose(trace_);
  trace_ = f;
  trace_limit_ = limit;
  traced_ = 0;
  update_install();
  return true;
}

void Debugger::stop_trace() {
  std::lock_guard lk(lock_);
  if (trace_) std::fclose(trace_);
  trace_ = nullptr;
  update_install();
}

uint64_t Debugger::traced() const {
  std::lock_guard lk(lock_);
  return traced_;
}

// Called with lock_ held after every change. The core sees the hook only while something needs it,
// and runs the observed form only while an access breakpoint exists.
void Debugger::update_install() {
  const bool work =
      !breakpoints_.empty() || has_stop_condition_ || step_ != StepMode::None || trace_;
  hook_.watch_accesses.store(
      std::any_of(breakpoints_.begin(), breakpoints_.end(),
                  [](const Breakpoint& b) { return watches_accesses(b.kind); }));
  z_.debug.store(work ? &hook_ : nullptr);
}

bool Debugger::step_done(Z80& z) {
  switch (step_) {
  case StepMode::One: return true;
  case StepMode::Over: return z.PC == step_target_ && z.SP >= step_sp_;
  // last_was_return_ describes the instruction that just ran; the previous before_instruction set
  // it.
  case StepMode::Out: return last_was_return_ && z.SP > step_sp_;
  case StepMode::To: return z.PC == step_target_;
  case StepMode::None: break;
  }
  return false;
}

void Debugger::trace_line(Z80& z) {
  std::fprintf(trace_, "%-40s %s\n", listing_line(z, z.PC).c_str(), z80_register_line(z).c_str());
  // With a limit, the trace closes itself after that many lines and the hook may come off. Without
  // one, traced_ only counts.
  if (trace_limit_ && ++traced_ >= trace_limit_) {
    std::fclose(trace_);
    trace_ = nullptr;
    update_install();
  } else if (!trace_limit_) {
    ++traced_;
  }
}

bool Debugger::stop_here(Z80& z, const DebugStop& stop,
                         std::unique_lock<std::recursive_mutex>& lk) {
  step_ = StepMode::None; // a breakpoint inside a step ends the step too
  update_install();
  // on_stop is copied before the lock is released, so other threads can use the Debugger while it
  // runs. With no handler every stop stands; a handler returning false lets execution go on.
  const auto handler = on_stop;
  lk.unlock();
  const bool stops = handler ? handler(z, stop) : true;
  lk.lock();
  if (stops) {
    stopped_ = true;
    // The PC and clock of the stop let before_instruction recognise the resumed run.
    stopped_pc_ = z.PC;
    stopped_clock_ = z80_clock_count(z);
  }
  return stops;
}

void Debugger::on_access(Z80Debug::Access kind, uint16_t address, uint8_t value) {
  // A port breakpoint names the port by the low 8 bits of the address, as the handlers see it.
  if (kind == Z80Debug::Access::In || kind == Z80Debug::Access::Out) address &= 0xFF;
  // Called during an observed instruction without lock_. Accesses past kMaxAccesses in one
  // instruction are not logged.
  if (access_count_ < kMaxAccesses) accesses_[access_count_++] = {kind, address, value};
}

bool Debugger::after_instruction(Z80& z) {
  std::unique_lock lk(lock_);
  const int count = std::exchange(access_count_, 0);
  for (int i = 0; i < count; ++i) {
    const Access_& a = accesses_[i];
    const BreakKind kind = kind_of(a.kind);
    // The first logged access that meets a breakpoint's kind, inclusive range, value (negative
    // meaning any) and condition stops the machine. The condition reads the state after the
    // instruction.
    for (Breakpoint& b : breakpoints_) {
      if (b.kind != kind || a.address < b.address || a.address > b.last ||
          (b.value >= 0 && b.value != a.value) || !z80_condition_holds(b.condition, z))
        continue;
      ++b.hits;
      DebugStop stop;
      stop.reason = StopReason::Breakpoint;
      stop.breakpoint = b.id;
      stop.kind = kind;
      stop.instruction = instruction_;
      stop.address = a.address;
      stop.value = a.value;
      return stop_here(z, stop, lk);
    }
  }
  return false;
}

bool Debugger::after_interrupt(Z80& z, uint16_t from, bool) {
  std::unique_lock lk(lock_);
  for (Breakpoint& b : breakpoints_) {
    // The condition sees the state after acceptance, with PC at the handler, while the stop
    // reports from, the PC the interrupt came at. NMI and maskable interrupts are treated alike.
    if (b.kind != BreakKind::Interrupt || !z80_condition_holds(b.condition, z)) continue;
    ++b.hits;
    DebugStop stop;
    stop.reason = StopReason::Breakpoint;
    stop.breakpoint = b.id;
    stop.kind = BreakKind::Interrupt;
    stop.instruction = from;
    return stop_here(z, stop, lk);
  }
  return false;
}

bool Debugger::before_instruction(Z80& z) {
  std::unique_lock lk(lock_);
  instruction_ = z.PC;
  access_count_ = 0;
  const uint64_t clock = z80_clock_count(z);
  // The same PC and clock as the last stop means the machine is resuming from it. Breakpoints and
  // the stop condition are then skipped for this one instruction, but a finished step still stops.
  const bool resumed = stopped_ && z.PC == stopped_pc_ && clock == stopped_clock_;
  stopped_ = false;

  DebugStop stop;
  bool stopping = false;
  if (step_ != StepMode::None) {
    // The first call after a step begins is the instruction the step starts from; only later calls
    // may end it.
    if (!step_started_)
      step_started_ = true;
    else
      stopping = step_done(z);
  }
  if (!stopping && !resumed) {
    for (Breakpoint& b : breakpoints_) {
      if (b.kind != BreakKind::Execute || b.address != z.PC || !z80_condition_holds(b.condition, z))
        continue;
      ++b.hits;
      stop.reason = StopReason::Breakpoint;
      stop.breakpoint = b.id;
      stopping = true;
      break;
    }
    if (!stopping && has_stop_condition_ && z80_condition_holds(stop_condition_, z)) {
      stop.reason = StopReason::Condition;
      stopping = true;
    }
  }
  // If the handler declines the stop, the instruction is traced and runs.
  if (stopping && stop_here(z, stop, lk)) return true;
  if (trace_) trace_line(z);
  if (step_ == StepMode::Out) {
    uint8_t code[4];
    // Any text starting with RET counts, including RETI, RETN and conditional returns. A
    // conditional RET not taken leaves SP unchanged, so step_done does not end there.
    last_was_return_ =
        peek_code(z, z.PC, code) && z80_disassemble(code, z.PC).text.compare(0, 3, "RET") == 0;
  }
  return false;
}

} // namespace kite
