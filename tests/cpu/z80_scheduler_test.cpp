// The slice loop and its pacing, driven by a fake timer; interrupt acceptance; requests.
#include "cpu/cpu_fixture.h"
#include "machine/machine.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::test {
namespace {

// Slice clocks are 10 ms at the rate, khz x 10, plus frameclock_alpha only when interpolation is
// nonzero: 4000 kHz gives 40000, or 40120 with alpha 120, and 400000 kHz with -5000 gives 3995000;
// a rate of 0 gives a slice of 0 whatever alpha is, and z80_get_clock reports the rate alone.
TEST(Z80Clock, SliceClocksFollowTheRateAndTheAdditionalClocks) {
  const struct {
    int8_t interpolation;
    int32_t alpha;
    int khz;
    int32_t slice;
    int reported;
  } cases[] = {
      {0, 120, 4000, 40000, 4000}, {1, 120, 4000, 40120, 4000}, {1, -5000, 400000, 3995000, 400000},
      {1, 120, 0, 0, 0},           {0, 0, 6000, 60000, 6000},
  };
  for (const auto& c : cases) {
    MachineContext ctx;
    ctx.sound.enable_soundtminterpolations = c.interpolation;
    ctx.sound.frameclock_alpha = c.alpha;
    Z80 z;
    z80_init(z, 1000);
    cpu_attach_context(z, ctx);
    z80_set_clock(z, c.khz);
    EXPECT_EQ(z80_slice_clocks(z), c.slice) << c.khz << " kHz";
    EXPECT_EQ(z80_get_clock(z), c.reported) << c.khz << " kHz";
  }
  Z80 bare; // no machine context yet: the additional clocks do not exist
  z80_init(bare, 4000);
  // 4000 kHz from z80_init gives 4000 x 10 = 40000 with nothing added.
  EXPECT_EQ(z80_slice_clocks(bare), 40000);
  EXPECT_EQ(z80_get_clock(bare), 4000);
}

// Setting the rate it already has keeps the budget, even a negative one; a different rate sets the
// budget to 0.
TEST(Z80Clock, ANewRateDropsTheBudget) {
  MachineContext ctx;
  Z80 z;
  z80_init(z, 4000);
  cpu_attach_context(z, ctx);
  z80_set_clock(z, 4000);
  z.budget = -123;
  z80_set_clock(z, 4000);
  EXPECT_EQ(z.budget, -123) << "same rate: the debt stays";
  z80_set_clock(z, 8000);
  EXPECT_EQ(z.budget, 0);
}

// A program of LD A,n (7 clocks each) from 0000h.
struct LoadLoop : TestCpu {
  // Fills 0000h to 0FFFh with LD A,0, so each step in these tests costs 7 clocks wherever PC
  // stands.
  explicit LoadLoop(int khz) : TestCpu(khz) {
    for (int a = 0; a < 0x1000; a += 2) load(static_cast<uint16_t>(a), {0x3E, 0x00});
  }
};

TEST(Z80Slice, DebtCarriesIntoTheNextSlice) {
  LoadLoop t(4); // 40 clocks per slice
  t.z.budget = 40;
  // Instructions run while the budget is positive: after five (35 clocks) 5 remain, so a sixth
  // runs, ending at 42 clocks with a budget of -2.
  EXPECT_EQ(z80_execute_slice(t.z, 0), 1);
  EXPECT_EQ(z80_clock_count(t.z), 42u) << "six instructions, the last one overshoots";
  EXPECT_EQ(t.z.budget, -2);
  // The next slice's 40 clocks first pay off the debt, leaving 38; six more instructions (42)
  // overshoot again to -4.
  t.z.budget += z80_slice_clocks(t.z);
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(z80_clock_count(t.z), 84u) << "38 clocks granted, 42 run";
  EXPECT_EQ(t.z.budget, -4);
}

// A loop read through the code window ends its slices where one read byte by byte through
// a handler page ends them: the same clock, R, instruction count and debt.
TEST(Z80Slice, CodeWindowEndsSlicesLikeTheBus) {
  struct End {
    uint64_t clock, instructions;
    uint8_t r;
    int64_t budget;
    bool operator==(const End&) const = default;
  };
  // The same program runs either from plain memory or through a page-0 read handler that returns
  // bytes from the test memory, and both runs must end in the same state.
  auto run = [](bool through_handler) {
    TestCpu t(4000);
    t.load(0x0100, {0x00, 0x18, 0xFE}); // NOP; JR $
    if (through_handler) {
      auto read = [](void* ctx, uint16_t a) { return static_cast<uint8_t*>(ctx)[a & 0xFFF]; };
      z80_set_page(t.z, 0, t.mem.data(), read, nullptr, t.mem.data());
    }
    t.z.PC = 0x0100;
    // R starts at 7Eh, so over thousands of instructions its count wraps, and the two paths must
    // wrap alike.
    t.z.R = 0x7E;
    // Budgets are added to whatever debt remains: 40000 gives NOP plus 3333 JR of 12 clocks,
    // exactly 40000; 1001 needs 84 JR (1008), leaving -7; the 7 then only repays that debt.
    for (int64_t budget : {40000, 1001, 7}) {
      t.z.budget = t.z.budget.load() + budget;
      z80_execute_slice(t.z, 0);
    }
    return End{z80_clock_count(t.z), t.z.instructions, t.z.R, t.z.budget.load()};
  };
  const End window = run(false), bus = run(true);
  EXPECT_TRUE(window == bus) << "clock " << window.clock << " against " << bus.clock;
  // The total is 40000 + 1008 = 41008 = 4 + 12 x 3417.
  EXPECT_EQ(window.clock, 4u + 12 * 3417) << "41008 clocks granted, the last turn overshoots";
}

TEST(Z80Slice, EmptyOrOversizedBudgetsRunNothing) {
  LoadLoop t(4);
  t.z.budget = 0;
  // A budget of 0 runs nothing, and the slice still returns 1.
  EXPECT_EQ(z80_execute_slice(t.z, 0), 1);
  EXPECT_EQ(t.z.PC, 0);
  // A budget above the 40-clock slice is dropped to 0 without running anything.
  t.z.budget = 81; // more than one slice: only a restored state does that
  EXPECT_EQ(z80_execute_slice(t.z, 0), 1);
  EXPECT_EQ(t.z.PC, 0);
  EXPECT_EQ(t.z.budget, 0);
  EXPECT_EQ(z80_clock_count(t.z), 0u);
}

TEST(Z80Slice, WaitClocksArePaidFromTheSlice) {
  TestCpu t(100);
  // LD A,(9000h) repeated every 3 bytes, and each of its reads on page 9 charges 10 wait clocks.
  for (int a = 0; a < 0x100; a += 3) t.load(static_cast<uint16_t>(a), {0x3A, 0x00, 0x90});
  z80_set_page(
      t.z, 9, nullptr,
      [](void* ctx, uint16_t) -> uint8_t {
        z80_add_wait_clocks(*static_cast<Z80*>(ctx), 10);
        return 0;
      },
      nullptr, &t.z);
  t.z.budget = 100;
  z80_execute_slice(t.z, 0);
  // Each instruction costs 13 + 10 = 23 clocks: after four (92) 8 remain, so a fifth runs and ends
  // at 115, with a budget of 100 - 115 = -15.
  EXPECT_EQ(t.z.PC, 15) << "five LD A,(nn) of 13 + 10 clocks";
  EXPECT_EQ(z80_clock_count(t.z), 115u);
  EXPECT_EQ(t.z.budget, -15);
}

TEST(Z80Slice, ARateChangeInsideTheSliceEndsIt) {
  MachineContext ctx;
  TestCpu t(4);
  cpu_attach_context(t.z, ctx);
  z80_set_clock(t.z, 4);
  t.load(0, {0x00, 0xD3, 0x01, 0x00, 0x00}); // NOP; OUT (1),A; NOP; NOP
  z80_set_port_handlers(
      t.z, 1, nullptr,
      [](void* ctx, uint8_t, uint8_t) { z80_set_clock(*static_cast<Z80*>(ctx), 8); }, &t.z);
  t.z.budget = 40;
  EXPECT_EQ(z80_execute_slice(t.z, 0), 1);
  // NOP (4) and OUT (11) make 15 clocks; the new rate sets the budget to 0 and ends the slice, and
  // the next slice will be 80 clocks.
  EXPECT_EQ(t.z.PC, 3);
  EXPECT_EQ(z80_clock_count(t.z), 15u);
  EXPECT_EQ(t.z.budget, 0);
  EXPECT_EQ(z80_slice_clocks(t.z), 80);
}

TEST(Z80Slice, HaltedProcessorCountsTimeAndNotRefresh) {
  TestCpu t(4);
  t.load(0, {0x76});
  t.z.R = 0x33;
  t.z.budget = 40;
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(t.z.halted, 1u);
  EXPECT_EQ(t.z.PC, 1);
  // HALT costs 4 clocks, and then each halted step costs 4 more until the 40 are spent.
  EXPECT_EQ(z80_clock_count(t.z), 40u) << "HALT and then 4 clocks per step";
  EXPECT_EQ(t.z.R, 0x34) << "only the HALT fetch counts";
}

TEST(Z80Slice, StopFlagEndsTheSlice) {
  LoadLoop t(4);
  FakeHost host;
  t.z.host = &host;
  t.z.budget = 40;
  // The first break asks the host to sleep once; a break while one is already pending does not
  // sleep again.
  EXPECT_EQ(z80_break_slice(t.z), 1);
  EXPECT_EQ(host.sleeps, 1) << "the caller waits 100 ms through the host";
  EXPECT_EQ(z80_break_slice(t.z), 1);
  EXPECT_EQ(host.sleeps, 1) << "already stopping: no second wait";
  // A slice started with the stop flag set returns 0 and runs nothing, so PC and the budget are
  // untouched.
  EXPECT_EQ(z80_execute_slice(t.z, 0), 0);
  EXPECT_EQ(t.z.PC, 0);
  EXPECT_EQ(t.z.budget, 40);
}

TEST(Z80Requests, ASecondMaskableRequestIsRefused) {
  Z80 z;
  z80_init(z, 4000);
  // A request is refused while another is pending, and the first vector is kept.
  EXPECT_EQ(z80_request_interrupt(z, 0x10), 1);
  EXPECT_EQ(z80_request_interrupt(z, 0x20), 0);
  EXPECT_EQ(z.vector, 0x10u);
  EXPECT_EQ(z.request, kZ80RequestInt);
  // A reset request is accepted alongside the pending one and sets the vector to 0.
  EXPECT_EQ(z80_request_reset(z), 1);
  EXPECT_EQ(z.request, kZ80RequestInt | kZ80RequestReset);
  EXPECT_EQ(z.vector, 0u);
}

// One acceptance case: the request and interrupt state going in, then the clocks
// z80_accept_interrupt must return, PC after it, the request bits left, and whether PC was pushed.
struct AcceptCase {
  const char* name;
  uint32_t request;
  uint8_t im, iff1, vector;
  int clocks;
  uint16_t pc;
  uint32_t request_after;
  bool pushed;
};

TEST(Z80Requests, Acceptance) {
  // In IM 2, I = 80h and vector FFh read the target 5678h from 80FFh and 8100h; a refused INT
  // returns 0 and leaves PC and the request; NMI goes to 66h even with IFF1 clear; with reset and
  // INT both pending, reset sets PC to 0, clears both bits and pushes nothing.
  const AcceptCase cases[] = {
      {"IM 1", kZ80RequestInt, 1, 1, 0x00, 13, 0x0038, 0, true},
      {"IM 2 reads the vector table", kZ80RequestInt, 2, 1, 0xFF, 13, 0x5678, 0, true},
      {"IM 0 runs RST 38h", kZ80RequestInt, 0, 1, 0xFF, 11, 0x0038, 0, true},
      {"disabled: stays pending", kZ80RequestInt, 1, 0, 0x00, 0, 0x1234, kZ80RequestInt, false},
      {"NMI", kZ80RequestNmi, 1, 1, 0x00, 11, 0x0066, 0, true},
      {"NMI while disabled", kZ80RequestNmi, 1, 0, 0x00, 11, 0x0066, 0, true},
      {"reset wins over INT", kZ80RequestReset | kZ80RequestInt, 2, 1, 0x00, 0, 0x0000, 0, false},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestCpu t;
    t.z.PC = 0x1234;
    t.z.SP = 0x9000;
    t.z.IM = c.im;
    t.z.IFF1 = t.z.IFF2 = c.iff1;
    t.z.I = 0x80;
    t.z.R = 0x10;
    t.z.BC = 0x4242;
    // Every case starts halted, so acceptance must also work from HALT.
    t.z.halted = 1;
    t.load(0x80FF, {0x78, 0x56}); // the IM 2 entry for vector FFh straddles two pages
    t.z.request = c.request;
    EXPECT_EQ(z80_accept_interrupt(t.z, c.vector), c.clocks);
    EXPECT_EQ(t.z.PC, c.pc);
    EXPECT_EQ(t.z.request, c.request_after);
    if (c.pushed) {
      EXPECT_EQ(t.z.SP, 0x8FFE);
      EXPECT_EQ(t.mem[0x8FFE] | t.mem[0x8FFF] << 8, 0x1234);
      EXPECT_EQ(t.z.IFF1, 0);
    }
    EXPECT_EQ(t.z.BC, 0x4242) << "other registers keep their values";
  }

  TestCpu nmi; // NMI keeps the old IFF1 in IFF2
  nmi.z.IFF1 = 1;
  nmi.z.IFF2 = 0;
  nmi.z.request = kZ80RequestNmi;
  z80_accept_interrupt(nmi.z, 0);
  EXPECT_EQ(nmi.z.IFF2, 1);

  // Reset clears IM, I, R and both IFFs (all are unsigned, so their sum is 0 only if each is 0)
  // and the halted flag, returns 0 clocks and leaves SP as it was.
  TestCpu reset;
  reset.z.IFF1 = reset.z.IFF2 = 1;
  reset.z.IM = 2, reset.z.I = 0x12, reset.z.R = 0x34, reset.z.halted = 1, reset.z.SP = 0x5555;
  reset.z.request = kZ80RequestReset;
  EXPECT_EQ(z80_accept_interrupt(reset.z, 0), 0);
  EXPECT_EQ(reset.z.IM + reset.z.I + reset.z.R + reset.z.IFF1 + reset.z.IFF2, 0);
  EXPECT_EQ(reset.z.halted, 0u);
  EXPECT_EQ(reset.z.SP, 0x5555);

  TestCpu im0; // the vector byte's fetch counts in R
  im0.z.IFF1 = 1;
  im0.z.request = kZ80RequestInt;
  z80_accept_interrupt(im0.z, 0xFF);
  EXPECT_EQ(im0.z.R, 1);
}

TEST(Z80Requests, HaltedProcessorResumesOnAMaskedRequest) {
  TestCpu t(4);
  t.load(0, {0x76, 0x3C, 0xFB, 0x00}); // HALT; INC A; EI; NOP
  t.load(0x38, {0x06, 0x55, 0x76});    // LD B,55h; HALT
  t.z.SP = 0x9000;
  t.z.IM = 1;
  t.z.PC = 1;
  t.z.halted = 1;
  t.z.request = kZ80RequestInt;
  // Interrupts are disabled, so the first 4-clock slice clears the halted flag and runs INC A
  // instead of accepting the request.
  t.z.budget = 4;
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(t.z.halted, 0u);
  EXPECT_EQ(t.z.A, 1) << "execution goes on after the HALT";
  EXPECT_EQ(t.z.request, kZ80RequestInt) << "still pending while interrupts are disabled";

  // 36 more clocks run EI, and the request is accepted right after it, before the NOP at 03h; the
  // routine at 38h then loads B and halts.
  t.z.budget += 36;
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(t.z.B, 0x55) << "taken right after EI";
  EXPECT_EQ(t.mem[0x8FFE], 0x03) << "the return address is the instruction after EI";
  EXPECT_EQ(t.z.request, 0u);
}

TEST(Z80Requests, EnableTakesAPendingRequestBeforeTheNextInstruction) {
  TestCpu t(100);
  t.load(0, {0xFB, 0x3C}); // EI; INC A
  t.load(0x38, {0x76});
  t.z.SP = 0x9000;
  t.z.IM = 1;
  // The request is pending before EI, and the second argument makes the slice stop at HALT well
  // before its 100 clocks are spent.
  z80_request_interrupt(t.z, 0);
  t.z.budget = 100;
  z80_execute_slice(t.z, 1);
  EXPECT_EQ(t.z.A, 0);
  EXPECT_EQ(t.z.PC, 0x39);
  EXPECT_EQ(t.mem[0x8FFE], 0x01);
  // EI (4), the IM 1 acceptance (13) and the HALT at 38h (4); INC A never ran, and the pushed
  // return address is 01h.
  EXPECT_EQ(z80_clock_count(t.z), 4u + 13 + 4);
}

// Each host wait ticks the timer, which grants one 40-clock slice: 34 NOPs and a HALT take 140
// clocks over 4 slices (160), leaving 20 in the budget.
TEST(Z80Pacing, EveryWaitGetsOneSliceFromTheTimer) {
  TestCpu t(4); // 40 clocks per slice
  FakeHost host;
  host.on_wait = [&] { z80_timer_tick(t.z); };
  t.z.host = &host;
  std::vector<uint8_t> program(34, 0x00); // 34 NOPs, then HALT: 140 clocks
  program.push_back(0x76);
  t.load(0, program);
  EXPECT_EQ(z80_run_slices(t.z, 1), 1) << "stop-at-halt ends the loop";
  EXPECT_EQ(host.waits, 4);
  EXPECT_EQ(t.z.halted, 1u);
  EXPECT_EQ(t.z.stop, 1u);
  EXPECT_EQ(z80_clock_count(t.z), 140u);
  EXPECT_EQ(t.z.budget, 20);

  // A tick with no waiter is not stored, so the semaphore has nothing to take.
  z80_timer_tick(t.z); // nobody waits: the tick is dropped
  EXPECT_FALSE(t.z.slice_semaphore.try_acquire());
}

// A break whose slice then ends on its budget, before the loop looks at the stop flag
// again, must still end the loop rather than leave it waiting for a timer that has stopped.
TEST(Z80Pacing, BreakAtTheEndOfASliceEndsTheLoopWithoutAnotherWait) {
  // At 1 kHz a slice is 10 clocks, so the 11-clock OUT both breaks and exhausts the slice; the
  // loop must end after its one wait and leave no tick behind.
  TestCpu t(1);                        // 10 clocks per slice
  t.load(0, {0xD3, 0x01, 0x18, 0xFE}); // OUT (1),A (11 clocks: the slice's last); JR $
  z80_set_port_handlers(
      t.z, 1, nullptr,
      [](void* ctx, uint8_t, uint8_t) { z80_break_slice(*static_cast<Z80*>(ctx)); }, &t.z);
  FakeHost host;
  host.on_wait = [&] { z80_timer_tick(t.z); };
  t.z.host = &host;
  z80_run_slices(t.z, 0);
  EXPECT_EQ(host.waits, 1) << "the loop waited again after the break";
  EXPECT_EQ(t.z.PC, 2);
  EXPECT_FALSE(t.z.slice_semaphore.try_acquire());
}

TEST(Z80Pacing, UnpacedLoopNeverWaits) {
  // Rate 0 runs unpaced: the loop never waits and adds 40000 clocks to the budget on each pass
  // until HALT ends it.
  TestCpu t(0);
  FakeHost host;
  t.z.host = &host;
  // LD BC,0; loop: DEC BC; LD A,B; OR C; JR NZ,loop; HALT: about 1.7 million clocks.
  t.load(0, {0x01, 0x00, 0x00, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x76});
  z80_run_slices(t.z, 1);
  EXPECT_EQ(host.waits, 0);
  EXPECT_EQ(t.z.PC, 9);
  const uint64_t used = z80_clock_count(t.z);
  EXPECT_GT(used, 1'000'000u);
  EXPECT_EQ((used + t.z.budget) % 40000, 0u) << "the budget grows by 40000 clocks per pass";
}

// A program serves a device interrupt every 10 ms period through the whole slice loop.
TEST(Z80Pacing, InterruptProgramServesEveryPeriod) {
  const auto program = read_file(asm_dir() / "cpu_interrupts.bin");
  ASSERT_FALSE(program.empty());
  TestCpu t(4000);
  t.load(0x1000, program);
  t.z.PC = 0x1000;
  std::vector<uint8_t> reports;
  // Every value the program sends to port 10h is collected in order.
  z80_set_port_handlers(
      t.z, 0x10, nullptr,
      [](void* ctx, uint8_t, uint8_t v) { static_cast<std::vector<uint8_t>*>(ctx)->push_back(v); },
      &reports);
  FakeHost host;
  constexpr int kPeriods = 25;
  // For each wait up to kPeriods, a new request must be accepted (the previous one was already
  // taken); after that the loop is broken, and every wait also grants the next slice.
  host.on_wait = [&] {
    if (host.waits <= kPeriods)
      EXPECT_EQ(z80_request_interrupt(t.z, 0x04), 1) << "the previous one was taken";
    else
      z80_break_slice(t.z);
    z80_timer_tick(t.z);
  };
  t.z.host = &host;
  z80_run_slices(t.z, 0);
  std::vector<uint8_t> expected;
  for (int i = 1; i <= kPeriods; ++i) expected.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(t.z.halted, 1u) << "asleep in the idle loop";
  // Each of the 25 periods is one 40000-clock slice at 4000 kHz, and the total must not reach 40
  // clocks beyond them.
  EXPECT_GE(z80_clock_count(t.z), kPeriods * 40000u);
  EXPECT_LT(z80_clock_count(t.z), kPeriods * 40000u + 40);
}

} // namespace
} // namespace kite::test
