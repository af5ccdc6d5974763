// The exact processor between instructions, where the single-instruction sample does not
// look: the EI delay, HALT, interrupt acceptance (clocks, R, MEMPTR), the LD A,I flag quirk,
// and the switch between the two processors.
#include "cpu/cpu_fixture.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

struct ExactCpu : TestCpu {
  explicit ExactCpu(int khz = 0) : TestCpu(khz) { z80_set_exact(z, true); }
};

TEST(Z80Exact, EnableLetsOneMoreInstructionRunBeforeARequest) {
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "original");
    TestCpu t(100);
    z80_set_exact(t.z, exact);
    t.load(0, {0xFB, 0xFB, 0x3C, 0x3C}); // EI; EI; INC A; INC A
    t.load(0x38, {0x76});
    t.z.SP = 0x9000;
    t.z.IM = 1;
    z80_request_interrupt(t.z, 0);
    t.z.budget = 100;
    z80_execute_slice(t.z, 1);
    EXPECT_EQ(t.z.PC, 0x39);
    // The original processor takes it right after the first EI; the real one only after the
    // instruction that follows the last EI of a row.
    EXPECT_EQ(t.mem[0x8FFE], exact ? 0x03 : 0x01);
    EXPECT_EQ(t.z.A, exact ? 1 : 0);
  }
}

TEST(Z80Exact, HaltWaitsForAnAcceptedInterruptAndKeepsCountingR) {
  ExactCpu t(4);
  t.load(0, {0x76, 0x3C}); // HALT; INC A
  t.z.R = 0xB3;
  t.z.request = kZ80RequestInt; // masked: IFF1 is 0
  t.z.budget = 40;
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(t.z.halted, 1u) << "a request it cannot take does not wake it";
  EXPECT_EQ(t.z.A, 0);
  EXPECT_EQ(z80_clock_count(t.z), 40u);
  EXPECT_EQ(t.z.R, 0xBD) << "one fetch every 4 clocks, bit 7 kept";

  t.load(0x38, {0x06, 0x55, 0x76}); // LD B,55h; HALT
  t.z.IFF1 = t.z.IFF2 = 1;
  t.z.IM = 1;
  t.z.SP = 0x9000;
  t.z.budget = 40;
  z80_execute_slice(t.z, 0);
  EXPECT_EQ(t.z.B, 0x55);
  EXPECT_EQ(t.mem[0x8FFE], 0x01) << "the return address follows the HALT";
}

TEST(Z80Exact, AcceptanceClocksRefreshAndMemptr) {
  const struct {
    const char* name;
    uint32_t request;
    uint8_t im;
    int clocks;
    uint16_t pc;
    uint8_t iff2_after;
  } cases[] = {
      {"IM 0 runs RST 38h, 2 clocks longer", kZ80RequestInt, 0, 13, 0x0038, 0},
      {"IM 1", kZ80RequestInt, 1, 13, 0x0038, 0},
      {"IM 2", kZ80RequestInt, 2, 19, 0x5678, 0},
      {"NMI keeps IFF2 for RETN", kZ80RequestNmi, 1, 11, 0x0066, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExactCpu t;
    t.z.PC = 0x1234;
    t.z.SP = 0x9000;
    t.z.IM = c.im;
    t.z.IFF1 = t.z.IFF2 = 1;
    t.z.I = 0x80;
    t.z.R = 0xFF;
    t.load(0x80FF, {0x78, 0x56});
    t.z.request = c.request;
    EXPECT_EQ(z80_accept_interrupt(t.z, 0xFF), c.clocks);
    EXPECT_EQ(t.z.PC, c.pc);
    EXPECT_EQ(t.z.WZ, c.pc);
    EXPECT_EQ(t.z.R, 0x80) << "the acknowledge is a fetch; bit 7 stays";
    EXPECT_EQ(t.z.IFF1, 0);
    EXPECT_EQ(t.z.IFF2, c.iff2_after);
    EXPECT_EQ(t.mem[0x8FFE] | t.mem[0x8FFF] << 8, 0x1234);
  }
}

// LD A,I copies IFF2 to P/V; an interrupt taken right after it clears the flag on the NMOS chip.
TEST(Z80Exact, InterruptRightAfterLdAIClearsItsParityFlag) {
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "original");
    TestCpu t;
    z80_set_exact(t.z, exact);
    t.load(0, {0xED, 0x57}); // LD A,I
    t.z.IFF1 = t.z.IFF2 = 1;
    t.z.IM = 1;
    t.z.SP = 0x9000;
    z80_step(t.z);
    EXPECT_TRUE(t.z.F & 0x04);
    t.z.request = kZ80RequestInt;
    z80_accept_interrupt(t.z, 0);
    EXPECT_EQ((t.z.F & 0x04) != 0, !exact);
  }
}

// Leaving the exact processor forgets what only it keeps; R and the registers stay.
TEST(Z80Exact, SwitchingProcessorsKeepsTheRegisters) {
  ExactCpu t;
  t.load(0, {0x01, 0x34, 0x12, 0x0A, 0xFB}); // LD BC,1234h; LD A,(BC); EI
  t.z.R = 0x80;
  for (int i = 0; i < 3; ++i) z80_step(t.z);
  EXPECT_EQ(t.z.WZ, 0x1235);
  EXPECT_EQ(t.z.R, 0x83);
  EXPECT_EQ(t.z.after_ei, 1);
  z80_set_exact(t.z, false);
  EXPECT_EQ(t.z.WZ, 0);
  EXPECT_EQ(t.z.after_ei, 0);
  EXPECT_EQ(t.z.R, 0x83);
  EXPECT_EQ(t.z.BC, 0x1234);
}

} // namespace
} // namespace kite::test
