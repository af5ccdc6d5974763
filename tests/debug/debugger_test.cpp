// The debugger over a machine running tests/asm/debug_steps: breakpoints, conditions, the
// steps, the trace, and the headless runner's options end to end.
#include "debug/debugger.h"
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

struct DebugRig {
  TestMachine t;
  Debugger debugger{t.m.cpu};
  int stops = 0;
  DebugStop last;
  bool stopped = false;

  DebugRig() {
    EXPECT_TRUE(t.load("debug_steps"));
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

} // namespace
} // namespace kite::test
