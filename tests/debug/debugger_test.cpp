// The debugger over a machine running tests/asm/debug_steps and debug_watch: breakpoints of
// every kind, conditions, the steps, the trace, the views and edits, and the headless runner's
// options end to end.
#include "debug/debugger.h"
#include "machine/debug_view.h"
#include "support/headless_run.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kite::test {
namespace {

// debug_steps' addresses.
constexpr uint16_t kCall = 0x0005, kAfter = 0x0008, kLdir = 0x0011, kLdA7 = 0x0013, kLoop = 0x0015,
                   kHalt = 0x001A, kOuter = 0x001D, kCallInner = 0x0020, kAfterInner = 0x0023,
                   kInner = 0x0025;

// debug_watch's addresses.
namespace watch {
constexpr uint16_t kStoreA = 0x0005, kLdBA = 0x0008, kLoadA = 0x0009, kStoreVram = 0x000C,
                   kOut = 0x000F, kIn = 0x0011, kLdHl = 0x0013, kPush = 0x0016, kLdAHigh = 0x0017,
                   kHandler = 0x0021, kHandlerStore = 0x0023, kHandlerEi = 0x0026;
}

struct DebugRig {
  TestMachine t;
  Debugger debugger{t.m.cpu};
  int stops = 0;
  DebugStop last;
  bool stopped = false;

  bool interrupts = false; // raise an interrupt (vector 10h) before every slice

  explicit DebugRig(const char* program = "debug_steps") {
    EXPECT_TRUE(t.load(program));
    debugger.on_stop = [this](Z80&, const DebugStop& s) {
      ++stops;
      last = s;
      stopped = true;
      return true;
    };
  }
  Z80& z() { return t.m.cpu; }

  // Runs slice after slice, as the slice loop does, until the debugger stops the machine; false
  // when a million clocks pass without a stop.
  bool run() {
    stopped = false;
    const uint64_t end = z80_clock_count(z()) + 1'000'000;
    while (!stopped && z80_clock_count(z()) < end) {
      z().stop = 0;
      if (z().budget <= 0) z().budget += 40'000;
      if (interrupts) z80_request_interrupt(z(), 0x10);
      z80_execute_slice(z(), 0);
    }
    return stopped;
  }
};

TEST(Debugger, BreakpointsStopBeforeTheInstructionAndGoOnFromThere) {
  DebugRig r;
  const int plain = r.debugger.add_breakpoint(kAfter);
  Z80Condition c;
  std::string why;
  ASSERT_TRUE(z80_parse_condition("A==0Ch", c, why)) << why;
  const int conditional = r.debugger.add_breakpoint(kLoop, c);

  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.z().PC, kAfter);
  EXPECT_EQ(r.last.reason, StopReason::Breakpoint);
  EXPECT_EQ(r.last.breakpoint, plain);
  EXPECT_EQ(r.z().A, 0x3E); // the call has returned; the instruction at 0008h has not run
  EXPECT_EQ(r.z().HL, 0);

  // Going on does not stop at the same place again; the condition skips A = 8 to 0Bh.
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.z().PC, kLoop);
  EXPECT_EQ(r.last.breakpoint, conditional);
  EXPECT_EQ(r.z().A, 0x0C);

  // Without breakpoints the debugger leaves the processor alone: the fast loop runs to HALT.
  EXPECT_TRUE(r.debugger.remove_breakpoint(plain));
  EXPECT_TRUE(r.debugger.remove_breakpoint(conditional));
  EXPECT_EQ(r.z().debug.load(), nullptr);
  EXPECT_FALSE(r.run());
  EXPECT_TRUE(r.z().halted);
  EXPECT_EQ(r.z().A, 0x10);
  EXPECT_EQ(r.stops, 2);
}

TEST(Debugger, AStopConditionIsSeenInsideABlockRepeat) {
  DebugRig r;
  Z80Condition c;
  std::string why;
  ASSERT_TRUE(z80_parse_condition("HL>2008h && BC!=0", c, why)) << why;
  r.debugger.set_stop_condition(&c);
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.last.reason, StopReason::Condition);
  EXPECT_EQ(r.z().PC, kLdir);
  EXPECT_EQ(r.z().HL, 0x2009);
  EXPECT_EQ(r.z().BC, 0x0007);
}

TEST(Debugger, StepOverAndStepOut) {
  DebugRig r;
  const int at_call = r.debugger.add_breakpoint(kCall);
  ASSERT_TRUE(r.run());
  r.debugger.remove_breakpoint(at_call);

  struct Step {
    void (*action)(Debugger&);
    uint16_t pc, sp;
  };
  const Step steps[] = {
      {[](Debugger& d) { d.step(); }, kOuter, 0x7FFE},          // into the call
      {[](Debugger& d) { d.step(); }, 0x001E, 0x7FFC},          // PUSH AF
      {[](Debugger& d) { d.step_over(); }, kCallInner, 0x7FFC}, // LD A,1 is a plain step
      {[](Debugger& d) { d.step(); }, kInner, 0x7FFA},          // into the inner call
      {[](Debugger& d) { d.step_out(); }, kAfterInner, 0x7FFC},
      {[](Debugger& d) { d.step_out(); }, kAfter, 0x8000},
      {[](Debugger& d) { d.run_to(kLdir); }, kLdir, 0x8000},
      {[](Debugger& d) { d.step_over(); }, kLdA7, 0x8000}, // the whole copy
  };
  for (const Step& s : steps) {
    s.action(r.debugger);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.last.reason, StopReason::Step);
    EXPECT_EQ(r.z().PC, s.pc);
    EXPECT_EQ(r.z().SP, s.sp);
  }
  EXPECT_EQ(r.z().BC, 0);
  EXPECT_EQ(r.z().DE, 0x2110);

  // Step over a CALL: the routine runs whole, its result (A restored by POP AF) is there.
  DebugRig again;
  again.debugger.add_breakpoint(kCall);
  ASSERT_TRUE(again.run());
  again.debugger.remove_breakpoint(1);
  again.debugger.step_over();
  ASSERT_TRUE(again.run());
  EXPECT_EQ(again.z().PC, kAfter);
  EXPECT_EQ(again.z().SP, 0x8000);
  EXPECT_EQ(again.z().A, 0x3E);
}

Breakpoint watch_of(BreakKind kind, uint16_t address, uint16_t last, int value = -1) {
  Breakpoint b;
  b.kind = kind;
  b.address = address;
  b.last = last;
  b.value = value;
  return b;
}

TEST(Debugger, MemoryPortAndInterruptBreakpointsStopAfterTheirInstruction) {
  using namespace watch;
  struct Case {
    const char* what;
    Breakpoint wanted;
    uint16_t instruction, pc; // the instruction that made the access; where the machine stops
    uint16_t address;
    uint8_t value;
  };
  const Case cases[] = {
      {"write", watch_of(BreakKind::Write, 0x2005, 0x2005), kStoreA, kLdBA, 0x2005, 0x41},
      {"write in a range", watch_of(BreakKind::Write, 0x2000, 0x20FF, 0x41), kStoreA, kLdBA, 0x2005,
       0x41},
      {"read", watch_of(BreakKind::Read, 0x2005, 0x2005), kLoadA, kStoreVram, 0x2005, 0x41},
      {"write through the text window", watch_of(BreakKind::Write, 0xD000, 0xDFFF), kStoreVram,
       kOut, 0xD005, 0x41},
      {"out", watch_of(BreakKind::Out, 0x50, 0x50, 0x41), kOut, kIn, 0x50, 0x41},
      {"in", watch_of(BreakKind::In, 0x51, 0x51), kIn, kLdHl, 0x51, 0xFF},
      {"push", watch_of(BreakKind::Write, 0x7FFF, 0x7FFF), kPush, kLdAHigh, 0x7FFF, 0x12},
      // Not the main program's write of 41h: the interrupt handler's of 99h.
      {"write of a value", watch_of(BreakKind::Write, 0x2000, 0x2FFF, 0x99), kHandlerStore,
       kHandlerEi, 0x2006, 0x99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebugRig r("debug_watch");
    r.interrupts = true;
    const int id = r.debugger.add_breakpoint(c.wanted);
    EXPECT_TRUE(r.z().debug.load()->watch_accesses.load());
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.last.reason, StopReason::Breakpoint);
    EXPECT_EQ(r.last.breakpoint, id);
    EXPECT_EQ(r.last.kind, c.wanted.kind);
    EXPECT_EQ(r.last.instruction, c.instruction);
    EXPECT_EQ(r.z().PC, c.pc);
    EXPECT_EQ(r.last.address, c.address);
    EXPECT_EQ(r.last.value, c.value);
    // Going on finds no second access there: the program reaches its halt.
    r.debugger.remove_breakpoint(id);
    EXPECT_EQ(r.z().debug.load(), nullptr);
  }

  // An interrupt stops at its handler's first instruction and names where it came from.
  DebugRig r("debug_watch");
  r.interrupts = true;
  Breakpoint wanted;
  wanted.kind = BreakKind::Interrupt;
  const int id = r.debugger.add_breakpoint(wanted);
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.last.breakpoint, id);
  EXPECT_EQ(r.last.kind, BreakKind::Interrupt);
  EXPECT_EQ(r.z().PC, kHandler);
  EXPECT_EQ(r.last.instruction, r.t.ram_word(r.z().SP)) << "the return address";
  EXPECT_EQ(r.t.ram(0x2006), 0x00) << "the handler has not run yet";
  EXPECT_EQ(debug_stop_text(r.last), "interrupt at " + z80_hex16(r.last.instruction));
}

TEST(Debugger, ViewsShowTheMapAndTheBlocksBehindItAndEditsChangeThem) {
  using namespace watch;
  DebugRig r("debug_watch");
  Machine& m = r.t.m;
  const int id = r.debugger.add_breakpoint(watch_of(BreakKind::Write, 0x2005, 0x2005));
  ASSERT_TRUE(r.run());
  ASSERT_EQ(r.z().PC, kLdBA);

  // Edits at the stop: main memory and a register change what the next instructions do.
  ASSERT_TRUE(view_poke(m, MemorySpace::MainRam, 0x2005, 0x77));
  std::string why;
  ASSERT_TRUE(z80_set_register(r.z(), "a", 0x5A, why)) << why;
  EXPECT_FALSE(z80_set_register(r.z(), "A", 0x100, why));
  EXPECT_FALSE(z80_set_register(r.z(), "Q", 1, why));
  r.debugger.remove_breakpoint(id);
  r.debugger.run_to(kIn); // through LD B,A, LD A,(2005h), LD (0D005h),A and OUT (50h),A
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.z().B, 0x5A) << "LD B,A took the edited A";
  EXPECT_EQ(r.z().A, 0x77) << "LD A,(2005h) read the edited memory";

  // D005h of the processor's map is text VRAM now; main memory behind the window keeps its own.
  uint8_t v = 0;
  ASSERT_TRUE(view_peek(m, MemorySpace::Cpu, 0xD005, v));
  EXPECT_EQ(v, 0x77);
  ASSERT_TRUE(view_peek(m, MemorySpace::TextVram, 0x005, v));
  EXPECT_EQ(v, 0x77);
  ASSERT_TRUE(view_peek(m, MemorySpace::MainRam, 0xD005, v));
  EXPECT_EQ(v, m.ctx.blocks.main_ram[0xD005]);
  EXPECT_NE(v, 0x77);
  ASSERT_TRUE(view_peek(m, MemorySpace::Cpu, 0x2005, v));
  EXPECT_EQ(v, 0x77);
  EXPECT_FALSE(view_peek(m, MemorySpace::TextVram, kTextVramSize, v)) << "past the end";

  // An edit through the window lands in text VRAM, not in main memory.
  const uint8_t behind = m.ctx.blocks.main_ram[0xD006];
  ASSERT_TRUE(view_poke(m, MemorySpace::Cpu, 0xD006, 0x55));
  EXPECT_EQ(m.ctx.blocks.text_vram[6], 0x55);
  EXPECT_EQ(m.ctx.blocks.main_ram[0xD006], behind);

  // The stack view reads the pushed word once PUSH HL has run.
  r.debugger.run_to(kLdAHigh);
  ASSERT_TRUE(r.run());
  const auto stack = stack_words(m, 2);
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0].first, 0x7FFE);
  EXPECT_EQ(stack[0].second, 0x1234);

  // The device registers name the window the PIO selected.
  bool window = false;
  for (const DeviceRegister& d : device_registers(m))
    if (d.device == "Memory map" && d.name == "Video window")
      window = d.value == "text VRAM at D000h";
  EXPECT_TRUE(window);
}

TEST(Debugger, TraceWritesEachInstructionUpToItsLimit) {
  TempDir dir;
  const std::string path = (dir / "trace.txt").string();
  DebugRig r;
  std::string why;
  ASSERT_TRUE(r.debugger.start_trace(path, 4, why)) << why;
  EXPECT_FALSE(r.run()); // runs to the HALT: the trace stops nothing
  EXPECT_EQ(r.debugger.traced(), 4u);
  EXPECT_EQ(r.z().debug.load(), nullptr) << "a finished trace leaves the processor alone";
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("0000  31 00 80     LD SP,8000h", 0), 0u) << lines[0];
  EXPECT_NE(lines[2].find("CALL 001Dh"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("PC=001D"), std::string::npos) << lines[3];

  EXPECT_FALSE(r.debugger.start_trace((dir / "no" / "such" / "folder").string(), 0, why));
  EXPECT_NE(why.find("cannot write the trace"), std::string::npos) << why;
}

TEST(Debugger, ConditionsThatCannotBeRead) {
  const char* bad[] = {"", "A", "A==", "A==100000h", "Q==1", "A=>3", "A==3 &&", "HL>zz"};
  for (const char* text : bad) {
    Z80Condition c;
    std::string why;
    EXPECT_FALSE(z80_parse_condition(text, c, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  Z80Condition c;
  std::string why;
  ASSERT_TRUE(z80_parse_condition(" hl' >= 0x10 && ixh != $FF && r<10 ", c, why)) << why;
  EXPECT_EQ(c.terms.size(), 3u);
}

TEST(Debugger, HeadlessBreakUntilAndTrace) {
  TempDir home;
  const std::string trace = (home / "trace.txt").string();
  RunResult r = run_runner({"--home", home.path().string(), "--tape",
                            (asm_dir() / "debug_steps.mzt").string(), "--seconds", "5", "--break",
                            "15h,A==0Ch", "--break", "0FFF0h", "--until", "001Ah", "--trace", trace,
                            "--trace-limit", "3", "--text"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string all;
  for (const std::string& l : r.lines) all += l + "\n";
  EXPECT_NE(all.find("break at 0015h\nAF=0C"), std::string::npos) << all;
  EXPECT_NE(all.find("stopped at 001Ah\nAF=10"), std::string::npos) << all;
  EXPECT_NE(all.find("> 001A  76           HALT"), std::string::npos) << all;
  EXPECT_EQ(all.find("break at 0FFF0h"), std::string::npos) << "never reached";
  std::ifstream in(trace);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, 3);

  // An --until that is never reached says so and leaves the run's result alone.
  RunResult never = run_runner({"--home", home.path().string(), "--tape",
                                (asm_dir() / "debug_steps.mzt").string(), "--seconds", "1",
                                "--until", "PC==0FFF0h"});
  EXPECT_EQ(never.code, 0);
  EXPECT_NE(never.err.find("--until PC==0FFF0h: not reached"), std::string::npos) << never.err;

  RunResult bad = run_runner({"--break", "12345h"});
  EXPECT_EQ(bad.code, 2);
}

// On the exact processor the register print shows MEMPTR: here the target of the last jump
// taken (JR NZ,0015h), which the one not taken leaves alone. --exact-z80 and
// --set Z80Exact=1 are the same.
TEST(Debugger, HeadlessRegisterPrintShowsMemptrOnTheExactProcessor) {
  TempDir home;
  for (std::vector<std::string> choice :
       {std::vector<std::string>{"--exact-z80"}, std::vector<std::string>{"--set", "Z80Exact=1"}}) {
    std::vector<std::string> args = {"--home",    home.path().string(),
                                     "--tape",    (asm_dir() / "debug_steps.mzt").string(),
                                     "--seconds", "5",
                                     "--until",   "001Ah"};
    args.insert(args.end(), choice.begin(), choice.end());
    RunResult r = run_runner(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string all;
    for (const std::string& l : r.lines) all += l + "\n";
    EXPECT_NE(all.find("IM=0 WZ=0015 FLAGS=-Z----N-"), std::string::npos) << all;
  }
  RunResult plain =
      run_runner({"--home", home.path().string(), "--tape",
                  (asm_dir() / "debug_steps.mzt").string(), "--seconds", "5", "--until", "001Ah"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  for (const std::string& l : plain.lines)
    EXPECT_EQ(l.find("WZ="), std::string::npos) << "the original processor keeps none: " << l;
}

TEST(Debugger, HeadlessMemoryPortAndInterruptBreaks) {
  TempDir home;
  // debug_watch has no interrupt source in a running machine: the interrupt break is only
  // parsed here (the rig above stops at one).
  RunResult r = run_runner({"--home",    home.path().string(),
                            "--tape",    (asm_dir() / "debug_watch.mzt").string(),
                            "--seconds", "3",
                            "--break",   "w:2000h-20FFh=41h",
                            "--break",   "r:2005h",
                            "--break",   "out:50h",
                            "--break",   "IN:51h=0FFh,B==41h",
                            "--break",   "w:0E000h-0FFFFh",
                            "--break",   "int",
                            "--until",   "1Eh"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string all;
  for (const std::string& l : r.lines) all += l + "\n";
  for (const char* expected :
       {"break at 0008h: write of 41h to 2005h by 0005h\nAF=41",
        "break at 000Ch: read of 41h from 2005h by 0009h",
        "break at 0011h: OUT of 41h to port 50h by 000Fh",
        "break at 0013h: IN of 0FFh from port 51h by 0011h", "stopped at 001Eh\n"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << " in\n" << all;
  EXPECT_EQ(all.find(" to 0E"), std::string::npos) << "no write above 0E000h";
  EXPECT_EQ(all.find(" to 0F"), std::string::npos) << "no write above 0E000h";

  const char* bad[] = {"r:1000h-0FFFh", "w:2000h=100h", "in:100h", "x:10h", "out:", "int,Q==1"};
  for (const char* text : bad) {
    RunResult e = run_runner({"--break", text});
    EXPECT_EQ(e.code, 2) << text;
    EXPECT_NE(e.err.find("--break"), std::string::npos) << e.err;
  }
}

} // namespace
} // namespace kite::test
