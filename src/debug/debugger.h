// The debugger over one processor: breakpoints on execution addresses, on memory reads and
// writes (an address or a range, with an optional value), on port IN and OUT (with an optional
// value) and on interrupt acceptance, each with an optional register condition; a stop
// condition, stepping (one instruction, over, out, to an address) and a trace log of every
// instruction.
//
// It installs itself on the processor only while it has work (a breakpoint, a step, a trace),
// so a machine without any runs at full speed; only while a memory or port breakpoint exists
// do instructions run in the processor's observed form, which reports their data accesses.
// What a stop means is its owner's business: `on_stop` is called on the emulation thread, with
// PC at the next instruction to run, and its answer decides whether the machine stops there
// (the headless runner ends its run, the desktop program pauses) or goes on (a breakpoint that
// only reports). Going on from a stop never stops again at the same place before an
// instruction has run.
//
// Where each kind stops: an execution breakpoint before the instruction at its address; a
// memory or port breakpoint after the instruction that made the access has completed (the stop
// names that instruction; for a block instruction, the one repetition that made it); an
// interrupt breakpoint once the interrupt has been accepted, before the handler's first
// instruction (the stop names the address it came from).
//
// Threads: every member may be called from any thread; the checks run on the emulation thread
// under the debugger's lock.
#pragma once

#include "cpu/z80.h"
#include "debug/condition.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kite {

enum class BreakKind : uint8_t { Execute, Read, Write, In, Out, Interrupt };

struct Breakpoint {
  int id = 0;
  BreakKind kind = BreakKind::Execute;
  uint16_t address = 0;   // the execution address, the first memory address, or the port
  uint16_t last = 0;      // Read and Write: the last address of the range (inclusive)
  int value = -1;         // Read, Write, In, Out: the byte that must pass; -1 any
  Z80Condition condition; // no terms: always
  uint64_t hits = 0;
};

enum class StopReason { Breakpoint, Condition, Step };

struct DebugStop {
  StopReason reason = StopReason::Step;
  int breakpoint = 0;                  // the breakpoint's id for StopReason::Breakpoint
  BreakKind kind = BreakKind::Execute; // ... and its kind
  // A memory or port breakpoint: the instruction that made the access (PC is past it), the
  // address or port and the byte. An interrupt breakpoint: where the interrupt came
  // (`instruction`, the address it returns to); PC is at its handler.
  uint16_t instruction = 0;
  uint16_t address = 0;
  uint8_t value = 0;
};

// "write of 41h to 2005h by 0005h", "interrupt at 001Eh", "" for an execution breakpoint: what
// a stop of a memory, port or interrupt breakpoint was.
std::string debug_stop_text(const DebugStop& stop);

class Debugger final {
public:
  explicit Debugger(Z80& z);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  // True: the machine stops before the instruction at PC.
  std::function<bool(Z80& z, const DebugStop& stop)> on_stop;

  int add_breakpoint(uint16_t address, Z80Condition condition = {});
  // A breakpoint of any kind as `wanted` describes it (its id and hits are given here).
  int add_breakpoint(Breakpoint wanted);
  bool remove_breakpoint(int id);
  // Sets a plain breakpoint at `address`, or removes every execution breakpoint there; true
  // when one is set afterwards (clicking a line of the disassembly).
  bool toggle_breakpoint(uint16_t address);
  std::vector<Breakpoint> breakpoints() const;

  // A condition checked before every instruction ("--until HL>8000h"); none clears it.
  void set_stop_condition(const Z80Condition* condition);

  // Stepping, from a stop: the machine is to run until the step is done and then stop (with
  // StopReason::Step). The owner lets the machine go on after calling one of these.
  void step();                   // one instruction
  void step_over();              // a CALL, RST or repeating block instruction as one step
  void step_out();               // until the routine returns to its caller
  void run_to(uint16_t address); // until PC reaches the address
  void cancel_step();

  // Writes every instruction (address, bytes, mnemonic, registers, clock) to `path` until
  // `limit` lines (0: no limit). False with the reason when the file cannot be made.
  bool start_trace(const std::string& path, uint64_t limit, std::string& error);
  void stop_trace();
  uint64_t traced() const;

  // The processor's view of it (installed in Z80::debug while it has work).
  const Z80Debug& hook() const { return hook_; }

  bool before_instruction(Z80& z);
  void on_access(Z80Debug::Access kind, uint16_t address, uint8_t value);
  bool after_instruction(Z80& z);
  bool after_interrupt(Z80& z, uint16_t from, bool nmi);

private:
  enum class StepMode { None, One, Over, Out, To };

  void update_install(); // with lock_ held
  bool step_done(Z80& z);
  // Ends a step, asks on_stop (without the lock) and remembers a stop; true when it stops.
  bool stop_here(Z80& z, const DebugStop& stop, std::unique_lock<std::recursive_mutex>& lk);
  void trace_line(Z80& z);

  Z80& z_;
  Z80Debug hook_;
  mutable std::recursive_mutex lock_;
  std::vector<Breakpoint> breakpoints_;
  int next_id_ = 1;
  Z80Condition stop_condition_;
  bool has_stop_condition_ = false;

  StepMode step_ = StepMode::None;
  bool step_started_ = false; // the step's first instruction has been let through
  uint16_t step_target_ = 0;
  uint16_t step_sp_ = 0;
  bool last_was_return_ = false;

  // Where the machine stopped: going on lets that instruction run once without a new stop.
  bool stopped_ = false;
  uint16_t stopped_pc_ = 0;
  uint64_t stopped_clock_ = 0;

  // The data accesses of the instruction that runs: the emulation thread alone touches them
  // (on_access comes from inside the instruction, without the lock).
  struct Access_ {
    Z80Debug::Access kind;
    uint16_t address;
    uint8_t value;
  };
  static constexpr int kMaxAccesses = 8; // an instruction makes four at most
  Access_ accesses_[kMaxAccesses] = {};
  int access_count_ = 0;
  uint16_t instruction_ = 0; // where that instruction began

  std::FILE* trace_ = nullptr;
  uint64_t trace_limit_ = 0, traced_ = 0;
};

// The flags as eight letters, SZ5H3PNC, '-' for a clear bit.
std::string z80_flags_text(const Z80& z);
// "AF=0044 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=0000 PC=0000 I=00 R=00 IFF=00 IM=0
// FLAGS=-Z---P--" followed by the clock count: what the trace and a stop show. The exact
// processor shows its MEMPTR after IM ("IM=0 WZ=1234").
std::string z80_register_line(const Z80& z);

// Up to `before` instructions before PC (found by decoding forward from a little earlier), the
// one at PC marked with ">", and `after` after it; one line each, "1234  3E 05     LD A,05h".
std::string z80_disassembly_around(const Z80& z, int before, int after);

} // namespace kite
