// The instruction set: clocks, R counting and operand lengths of every instruction group,
// flags where they are easy to get wrong, prefixes and the undocumented opcodes.
#include "cpu/cpu_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kite::test {
namespace {

// One mask per bit of F, from bit 7 down to bit 0; the checks below AND F with a union of these,
// so a case compares only the flags it is about and ignores the rest.
constexpr uint8_t SF = 0x80, ZF = 0x40, YF = 0x20, HF = 0x10, XF = 0x08, PF = 0x04, NF = 0x02,
                  CF = 0x01;
// Every Bench loads its code here, so an instruction's length is checked as PC minus kCode.
constexpr uint16_t kCode = 0x1000;

// A processor with known registers and the code at 1000h.
struct Bench : TestCpu {
  // Each pointer register gets its own 1000h-byte area, so memory operands land on known
  // addresses: (HL) at 4000h, (DE) at 5000h, (IX+d) at 6000h+d, (IY+d) at 7000h+d, and the stack
  // grows down from 8000h.
  explicit Bench(const std::vector<uint8_t>& code) {
    load(kCode, code);
    z.PC = kCode;
    z.HL = 0x4000;
    z.DE = 0x5000;
    // B = 2 makes DJNZ and the B-counted block rows repeat instead of finishing, and a BC that is
    // not 1 keeps LDIR and CPIR repeating; the timing rows that need the last pass override BC.
    z.BC = 0x0202;
    z.SP = 0x8000;
    z.IX = 0x6000;
    z.IY = 0x7000;
  }
  // Runs one instruction and returns its clocks; the clock counter is not advanced by this call,
  // which the timing test checks.
  int step() { return z80_step(z); }
};

// One row of the timing table; f, bc and a are written into the processor before the step, which
// is how a row picks whether a condition holds or a block instruction repeats.
struct TimingCase {
  const char* name;
  std::vector<uint8_t> code;
  int clocks;
  int r;      // increments of R
  // A length of 0 marks a repeating block instruction, which must leave PC back on its own first
  // byte.
  int length; // bytes PC moves forward, -1 where the instruction jumps
  // With F clear, NZ, NC, PO and P hold and Z, C, PE and M fail, so the "not taken" and "taken"
  // rows set a flag only where the default would give the other outcome.
  uint8_t f = 0;
  // 0102h leaves B at 1, so DJNZ, INIR and OTDR finish this pass; 0001h does the same for LDIR's
  // BC count.
  uint16_t bc = 0x0202;
  uint8_t a = 0;
};

// One row per instruction group of the clock table, with the prefix rules and the
// undocumented opcodes.
const TimingCase kTimings[] = {
    {"NOP", {0x00}, 4, 1, 1},
    {"LD B,C", {0x41}, 4, 1, 1},
    {"LD B,(HL)", {0x46}, 7, 1, 1},
    {"LD (HL),B", {0x70}, 7, 1, 1},
    {"LD B,n", {0x06, 1}, 7, 1, 2},
    {"LD (HL),n", {0x36, 1}, 10, 1, 2},
    {"LD A,(BC)", {0x0A}, 7, 1, 1},
    {"LD A,(DE)", {0x1A}, 7, 1, 1},
    {"LD (BC),A", {0x02}, 7, 1, 1},
    {"LD A,(nn)", {0x3A, 0, 0x40}, 13, 1, 3},
    {"LD (nn),A", {0x32, 0, 0x40}, 13, 1, 3},
    {"LD HL,(nn)", {0x2A, 0, 0x40}, 16, 1, 3},
    {"LD (nn),HL", {0x22, 0, 0x40}, 16, 1, 3},
    {"LD BC,nn", {0x01, 1, 2}, 10, 1, 3},
    {"LD SP,HL", {0xF9}, 6, 1, 1},
    {"ADD A,B", {0x80}, 4, 1, 1},
    {"CP (HL)", {0xBE}, 7, 1, 1},
    {"XOR n", {0xEE, 1}, 7, 1, 2},
    {"INC B", {0x04}, 4, 1, 1},
    {"DEC (HL)", {0x35}, 11, 1, 1},
    {"INC BC", {0x03}, 6, 1, 1},
    {"ADD HL,BC", {0x09}, 11, 1, 1},
    {"RLCA", {0x07}, 4, 1, 1},
    {"DAA", {0x27}, 4, 1, 1},
    {"CPL", {0x2F}, 4, 1, 1},
    {"SCF", {0x37}, 4, 1, 1},
    {"CCF", {0x3F}, 4, 1, 1},
    {"EX AF,AF'", {0x08}, 4, 1, 1},
    {"EXX", {0xD9}, 4, 1, 1},
    {"EX DE,HL", {0xEB}, 4, 1, 1},
    {"EX (SP),HL", {0xE3}, 19, 1, 1},
    {"DI", {0xF3}, 4, 1, 1},
    {"EI", {0xFB}, 4, 1, 1},
    {"HALT", {0x76}, 4, 1, 1},
    {"JP nn", {0xC3, 0, 0x20}, 10, 1, -1},
    {"JP NZ not taken", {0xC2, 0, 0x20}, 10, 1, 3, ZF},
    {"JP Z taken", {0xCA, 0, 0x20}, 10, 1, -1, ZF},
    {"JP (HL)", {0xE9}, 4, 1, -1},
    {"JR e", {0x18, 0x10}, 12, 1, -1},
    {"JR NZ not taken", {0x20, 0x10}, 7, 1, 2, ZF},
    {"JR C taken", {0x38, 0x10}, 12, 1, -1, CF},
    {"DJNZ taken", {0x10, 0x10}, 13, 1, -1},
    {"DJNZ falls through", {0x10, 0x10}, 8, 1, 2, 0, 0x0102},
    {"CALL nn", {0xCD, 0, 0x20}, 17, 1, -1},
    {"CALL NC not taken", {0xD4, 0, 0x20}, 10, 1, 3, CF},
    {"CALL PE taken", {0xEC, 0, 0x20}, 17, 1, -1, PF},
    {"RET", {0xC9}, 10, 1, -1},
    {"RET M not taken", {0xF8}, 5, 1, 1},
    {"RET P taken", {0xF0}, 11, 1, -1},
    {"RST 38h", {0xFF}, 11, 1, -1},
    {"PUSH BC", {0xC5}, 10, 1, 1},
    {"POP BC", {0xC1}, 10, 1, 1},
    {"OUT (n),A", {0xD3, 0x10}, 11, 1, 2},
    {"IN A,(n)", {0xDB, 0x10}, 11, 1, 2},
    {"RLC B", {0xCB, 0x00}, 8, 2, 2},
    {"BIT 0,B", {0xCB, 0x40}, 8, 2, 2},
    {"BIT 0,(HL)", {0xCB, 0x46}, 12, 2, 2},
    {"SRL (HL)", {0xCB, 0x3E}, 15, 2, 2},
    {"SET 7,(HL)", {0xCB, 0xFE}, 15, 2, 2},
    {"NEG", {0xED, 0x44}, 8, 2, 2},
    {"IM 2", {0xED, 0x5E}, 8, 2, 2},
    {"LD I,A", {0xED, 0x47}, 9, 2, 2},
    {"LD A,I", {0xED, 0x57}, 9, 2, 2},
    {"IN B,(C)", {0xED, 0x40}, 12, 2, 2},
    {"IN F,(C)", {0xED, 0x70}, 12, 2, 2},
    {"OUT (C),0", {0xED, 0x71}, 12, 2, 2},
    {"RETN", {0xED, 0x45}, 14, 2, -1},
    {"RETI", {0xED, 0x4D}, 14, 2, -1},
    {"SBC HL,DE", {0xED, 0x52}, 15, 2, 2},
    {"ADC HL,SP", {0xED, 0x7A}, 15, 2, 2},
    {"RRD", {0xED, 0x67}, 18, 2, 2},
    {"LD (nn),BC", {0xED, 0x43, 0, 0x40}, 20, 2, 4},
    {"LD SP,(nn)", {0xED, 0x7B, 0, 0x40}, 20, 2, 4},
    {"ED 63 LD (nn),HL", {0xED, 0x63, 0, 0x40}, 20, 2, 4},
    {"ED 6B LD HL,(nn)", {0xED, 0x6B, 0, 0x40}, 20, 2, 4},
    {"LDI", {0xED, 0xA0}, 16, 2, 2},
    {"CPD", {0xED, 0xA9}, 16, 2, 2},
    {"OUTI", {0xED, 0xA3}, 16, 2, 2},
    {"LDIR repeating", {0xED, 0xB0}, 21, 2, 0},
    {"LDIR last pass", {0xED, 0xB0}, 16, 2, 2, 0, 0x0001},
    {"CPIR repeating", {0xED, 0xB1}, 21, 2, 0, 0, 0x0202, 0x55},
    {"CPIR match", {0xED, 0xB1}, 16, 2, 2},
    {"INIR repeating", {0xED, 0xB2}, 21, 2, 0},
    {"INIR last pass", {0xED, 0xB2}, 16, 2, 2, 0, 0x0102},
    {"OTDR last pass", {0xED, 0xBB}, 16, 2, 2, 0, 0x0102},
    {"undefined ED 00", {0xED, 0x00}, 8, 2, 2},
    {"undefined ED 77", {0xED, 0x77}, 8, 2, 2},
    {"undefined ED A4", {0xED, 0xA4}, 8, 2, 2},
    {"ED before CB", {0xED, 0xCB}, 4, 2, 1},
    {"ED before ED", {0xED, 0xED}, 4, 2, 1},
    {"ADD IX,BC", {0xDD, 0x09}, 15, 2, 2},
    {"LD IX,nn", {0xDD, 0x21, 1, 2}, 14, 2, 4},
    {"LD (nn),IY", {0xFD, 0x22, 0, 0x40}, 20, 2, 4},
    {"LD IX,(nn)", {0xDD, 0x2A, 0, 0x40}, 20, 2, 4},
    {"INC IY", {0xFD, 0x23}, 10, 2, 2},
    {"INC IXH", {0xDD, 0x24}, 8, 2, 2},
    {"LD IYL,n", {0xFD, 0x2E, 1}, 11, 2, 3},
    {"LD B,IXL", {0xDD, 0x45}, 8, 2, 2},
    {"ADD A,IYH", {0xFD, 0x84}, 8, 2, 2},
    {"LD B,(IX+d)", {0xDD, 0x46, 1}, 19, 2, 3},
    {"LD (IY+d),A", {0xFD, 0x77, 1}, 19, 2, 3},
    {"LD (IX+d),n", {0xDD, 0x36, 1, 2}, 19, 2, 4},
    {"CP (IX+d)", {0xDD, 0xBE, 1}, 19, 2, 3},
    {"INC (IX+d)", {0xDD, 0x34, 1}, 23, 2, 3},
    {"POP IX", {0xDD, 0xE1}, 14, 2, 2},
    {"PUSH IY", {0xFD, 0xE5}, 14, 2, 2},
    {"EX (SP),IX", {0xDD, 0xE3}, 23, 2, 2},
    {"JP (IY)", {0xFD, 0xE9}, 8, 2, -1},
    {"LD SP,IX", {0xDD, 0xF9}, 10, 2, 2},
    {"EX DE,IX", {0xDD, 0xEB}, 8, 2, 2},
    {"DD with LD A,(BC)", {0xDD, 0x0A}, 11, 2, 2},
    {"FD with NOP", {0xFD, 0x00}, 8, 2, 2},
    {"DD with HALT", {0xDD, 0x76}, 8, 2, 2},
    {"DD with EXX", {0xDD, 0xD9}, 8, 2, 2},
    {"DD before DD", {0xDD, 0xDD}, 4, 2, 1},
    {"FD before ED", {0xFD, 0xED}, 4, 2, 1},
    {"BIT 3,(IX+d)", {0xDD, 0xCB, 1, 0x5E}, 20, 3, 4},
    {"BIT with register bits", {0xFD, 0xCB, 1, 0x41}, 20, 3, 4},
    {"RLC (IX+d)", {0xDD, 0xCB, 1, 0x06}, 23, 3, 4},
    {"RLC B form", {0xDD, 0xCB, 5, 0x00}, 23, 3, 4},
    {"RES 0,(IY+d),A form", {0xFD, 0xCB, 1, 0x87}, 23, 3, 4},
};

// Every row gets a fresh Bench, so R starts from the fixture's value and its final value is the
// row's increment count; the row's flags and registers are set after construction so they replace
// the Bench defaults.
TEST(Z80Instructions, ClocksRefreshCountsAndLengths) {
  for (const TimingCase& c : kTimings) {
    Bench b(c.code);
    b.z.F = c.f;
    b.z.BC = c.bc;
    b.z.A = c.a;
    // The counter is read before the step and must be unchanged after it: z80_step only reports
    // its clocks, and the caller is expected to add them.
    const uint64_t clock = z80_clock_count(b.z);
    EXPECT_EQ(b.step(), c.clocks) << c.name;
    EXPECT_EQ(z80_clock_count(b.z), clock) << c.name << ": the caller adds the clocks";
    EXPECT_EQ(b.z.R, c.r) << c.name;
    // Rows that jump end at a target this loop does not check, so -1 skips the PC test; 0 still
    // checks that a repeating block instruction leaves PC on itself.
    if (c.length >= 0) {
      EXPECT_EQ(b.z.PC, kCode + c.length) << c.name;
    }
  }
}

// Opcodes that share a handler with a documented one.
TEST(Z80Instructions, UndocumentedEdDuplicates) {
  // Each of the eight opcodes must act as NEG: 0 - 1 leaves FFh in A.
  for (uint8_t op : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
    Bench b({0xED, op});
    b.z.A = 1;
    b.step();
    EXPECT_EQ(b.z.A, 0xFF) << "NEG at ED " << std::hex << int(op);
  }
  // Pairs of opcode and the mode it must select; IM starts at 3, a value none of them sets, so an
  // opcode that left IM alone fails.
  const std::pair<uint8_t, uint8_t> modes[] = {{0x46, 0}, {0x4E, 0}, {0x66, 0}, {0x6E, 0},
                                               {0x56, 1}, {0x76, 1}, {0x5E, 2}, {0x7E, 2}};
  for (auto [op, mode] : modes) {
    Bench b({0xED, op});
    b.z.IM = 3;
    b.step();
    EXPECT_EQ(b.z.IM, mode) << "IM at ED " << std::hex << int(op);
  }
  // ED 4D is left out because it is RETI, which the last block checks separately; each of these
  // must pop 1234h and copy IFF2 into IFF1.
  for (uint8_t op : {0x45, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D}) {
    Bench b({0xED, op});
    b.z.IFF1 = 0;
    b.z.IFF2 = 1;
    // The stack at SP = 8000h holds 1234h, low byte at the lower address.
    b.mem[0x8000] = 0x34;
    b.mem[0x8001] = 0x12;
    b.step();
    EXPECT_EQ(b.z.PC, 0x1234) << "RETN at ED " << std::hex << int(op);
    EXPECT_EQ(b.z.IFF1, 1) << "RETN at ED " << std::hex << int(op);
  }
  // Same IFF setup as the RETN forms, but RETI must leave IFF1 at 0.
  Bench reti({0xED, 0x4D});
  reti.z.IFF1 = 0;
  reti.z.IFF2 = 1;
  reti.step();
  EXPECT_EQ(reti.z.IFF1, 0) << "RETI leaves IFF1 alone";
}

// setup runs after the code is loaded and before anything executes; check sees the state once PC
// has passed all of the code, so one case can run several instructions, such as ADD and then DAA.
struct FlagCase {
  const char* name;
  std::vector<uint8_t> code;
  void (*setup)(Bench&);
  void (*check)(const Bench&);
};

// Each case names its input in setup and states only the result and flags it is about; the worked
// numbers are given beside the checks.
const FlagCase kFlagCases[] = {
    {"SLA A of 80h",
     {0xCB, 0x27},
     [](Bench& b) { b.z.A = 0x80; },
     [](const Bench& b) {
       EXPECT_EQ(b.z.A, 0x00);
       // 80h shifted left gives 00h with the old bit 7 in C; zero has even parity, so P/V is set
       // along with Z.
       EXPECT_EQ(b.z.F & (ZF | CF | PF), ZF | CF | PF);
     }},
    {"RLC A of 80h",
     {0xCB, 0x07},
     [](Bench& b) { b.z.A = 0x80; },
     [](const Bench& b) {
       EXPECT_EQ(b.z.A, 0x01);
       // RLC puts bit 7 into both C and bit 0: 80h becomes 01h, nonzero with odd parity, so C is
       // the only one of the three flags.
       EXPECT_EQ(b.z.F & (ZF | CF | PF), CF);
     }},
    {"SLL shifts a 1 in",
     {0xCB, 0x30},
     [](Bench& b) { b.z.B = 0x81; },
     [](const Bench& b) {
       // 81h shifted left with a 1 entering bit 0 gives 03h, not 02h; the old bit 7 goes to C.
       EXPECT_EQ(b.z.B, 0x03);
       EXPECT_EQ(b.z.F & CF, CF);
     }},
    {"SRA keeps bit 7",
     {0xCB, 0x2F},
     [](Bench& b) { b.z.A = 0x81; },
     [](const Bench& b) {
       // 81h shifted right with bit 7 kept is C0h; the old bit 0 goes to C, and the kept bit 7
       // sets S.
       EXPECT_EQ(b.z.A, 0xC0);
       EXPECT_EQ(b.z.F & (SF | CF), SF | CF);
     }},
    {"RLCA takes Y and X from A before",
     {0x07},
     [](Bench& b) { b.z.A = 0x14; },
     [](const Bench& b) {
       // The result 28h has bits 5 and 3 set, but 14h has neither, so clear Y and X show the flags
       // come from A before the rotate.
       EXPECT_EQ(b.z.A, 0x28);
       EXPECT_EQ(b.z.F & (YF | XF), 0);
     }},
    {"BIT 7,A set",
     {0xCB, 0x7F},
     [](Bench& b) { b.z.A = 0x80; },
     [](const Bench& b) { EXPECT_EQ(b.z.F & (SF | ZF | PF | HF | NF), SF | HF); }},
    {"BIT 5,A of FFh",
     {0xCB, 0x6F},
     [](Bench& b) { b.z.A = 0xFF; },
     [](const Bench& b) { EXPECT_EQ(b.z.F & (SF | YF | XF | ZF), YF); }},
    {"BIT 0,(HL) clear keeps C",
     {0xCB, 0x46},
     [](Bench& b) { b.z.F = CF; },
     [](const Bench& b) { EXPECT_EQ(b.z.F, ZF | PF | HF | CF); }},
    {"ADD 99h+99h",
     {0x80},
     [](Bench& b) { b.z.A = 0x99, b.z.B = 0x99; },
     [](const Bench& b) {
       // 99h + 99h = 132h: A keeps 32h, 9 + 9 carries out of the low nibble (H) and the sum
       // carries out of bit 7 (C); two negative operands give a positive result, so P/V reports
       // the overflow.
       EXPECT_EQ(b.z.A, 0x32);
       EXPECT_EQ(b.z.F & (HF | CF | PF), HF | CF | PF);
     }},
    {"DAA after 99h+99h",
     {0x80, 0x27},
     [](Bench& b) { b.z.A = 0x99, b.z.B = 0x99; },
     [](const Bench& b) {
       // With H and C set from the ADD, DAA adds 66h: 32h + 66h = 98h; C stays set because 99 + 99
       // = 198 has a hundreds digit.
       EXPECT_EQ(b.z.A, 0x98);
       EXPECT_EQ(b.z.F & (CF | NF), CF);
     }},
    {"DAA of 0Fh with C and H",
     {0x27},
     [](Bench& b) { b.z.A = 0x0F, b.z.F = CF | HF; },
     [](const Bench& b) {
       // With C and H set and N clear, DAA adds 66h: 0Fh + 66h = 75h; H is set because Fh + 6
       // carries out of the low nibble.
       EXPECT_EQ(b.z.A, 0x75);
       EXPECT_EQ(b.z.F & (CF | HF | NF | SF | ZF | PF), CF | HF) << "75h has odd parity";
     }},
    {"DAA after 10h-01h",
     {0x90, 0x27},
     [](Bench& b) { b.z.A = 0x10, b.z.B = 0x01; },
     [](const Bench& b) {
       // 10h - 01h = 0Fh with a half borrow; DAA subtracts 06h to give 09h, and H ends clear
       // because Fh - 6 needs no borrow; N stays set from the SUB.
       EXPECT_EQ(b.z.A, 0x09);
       EXPECT_EQ(b.z.F & (CF | HF | NF), NF);
     }},
    {"CP 80h,01h reports the overflow",
     {0xB8},
     [](Bench& b) { b.z.A = 0x80, b.z.B = 0x01; },
     [](const Bench& b) {
       // CP leaves A as it was; 80h - 01h = 7Fh turns a negative value into a positive one, so P/V
       // reports overflow, and no borrow leaves C clear.
       EXPECT_EQ(b.z.A, 0x80);
       EXPECT_EQ(b.z.F & (PF | NF | CF | SF | ZF), PF | NF);
     }},
    {"CP takes Y and X from the operand",
     {0xFE, 0x28},
     [](Bench& b) { b.z.A = 0x00; },
     [](const Bench& b) { EXPECT_EQ(b.z.F & (YF | XF | CF | SF), YF | XF | CF | SF); }},
    {"NEG of 80h",
     {0xED, 0x44},
     [](Bench& b) { b.z.A = 0x80; },
     [](const Bench& b) {
       // 0 - 80h = 80h overflows, so P/V is set; subtracting any nonzero value from 0 borrows, so
       // C is set; the low nibble 0 - 0 needs no half borrow, so H is clear.
       EXPECT_EQ(b.z.A, 0x80);
       EXPECT_EQ(b.z.F & (PF | CF | NF | HF), PF | CF | NF);
     }},
    {"INC of 7Fh",
     {0x3C},
     [](Bench& b) { b.z.A = 0x7F, b.z.F = CF; },
     [](const Bench& b) { EXPECT_EQ(b.z.F, SF | HF | PF | CF); }},
    {"DEC of 80h",
     {0x3D},
     [](Bench& b) { b.z.A = 0x80; },
     [](const Bench& b) { EXPECT_EQ(b.z.F, YF | HF | XF | PF | NF); }},
    {"CCF moves C to H",
     {0x3F},
     [](Bench& b) { b.z.F = CF; },
     [](const Bench& b) { EXPECT_EQ(b.z.F & (HF | CF | NF), HF); }},
    {"SBC HL,DE overflow",
     {0xED, 0x52},
     [](Bench& b) { b.z.HL = 0x8000, b.z.DE = 0x0001; },
     [](const Bench& b) {
       // 8000h - 1 = 7FFFh: a negative value gives a positive one, so P/V is set; the low 12 bits
       // 000h - 001h borrow, so H is set; there is no borrow out of bit 15.
       EXPECT_EQ(b.z.HL, 0x7FFF);
       EXPECT_EQ(b.z.F & (PF | NF | SF | ZF | CF | HF), PF | NF | HF);
     }},
    {"ADC HL,BC to zero",
     {0xED, 0x4A},
     [](Bench& b) { b.z.HL = 0xFFFF, b.z.BC = 0, b.z.F = CF; },
     [](const Bench& b) {
       // FFFFh + 0 + 1 wraps to 0: Z and C are set, and H comes from the carry out of bit 11; -1 +
       // 1 does not overflow, so P/V is clear.
       EXPECT_EQ(b.z.HL, 0);
       EXPECT_EQ(b.z.F & (ZF | CF | HF | PF), ZF | CF | HF);
     }},
    {"ADD HL,DE keeps S Z P/V",
     {0x19},
     [](Bench& b) { b.z.HL = 0x0FFF, b.z.DE = 0x0001, b.z.F = SF | ZF | PF; },
     [](const Bench& b) {
       // 0FFFh + 1 carries out of bit 11, so H is set; S, Z and P/V keep the values set
       // beforehand.
       EXPECT_EQ(b.z.HL, 0x1000);
       EXPECT_EQ(b.z.F, SF | ZF | PF | HF);
     }},
    {"LD A,I copies IFF2",
     {0xED, 0x57},
     [](Bench& b) { b.z.I = 0x80, b.z.IFF2 = 1; },
     [](const Bench& b) { EXPECT_EQ(b.z.F, SF | PF); }},
    {"IN F,(C) sets flags and keeps registers",
     {0xED, 0x70},
     [](Bench& b) { b.z.F = CF; },
     [](const Bench& b) {
       // With no handler on the port, FFh gives S, Y, X and even parity; the C set beforehand
       // survives, and BC is unchanged.
       EXPECT_EQ(b.z.F, SF | YF | XF | PF | CF) << "an unclaimed port reads FFh";
       EXPECT_EQ(b.z.BC, 0x0202);
     }},
    {"RLD",
     {0xED, 0x6F},
     [](Bench& b) { b.z.A = 0x12, b.mem[0x4000] = 0x34; },
     [](const Bench& b) {
       // Memory takes its own low nibble shifted up plus A's low nibble (34h becomes 42h), and A's
       // low nibble takes memory's old high nibble (12h becomes 13h).
       EXPECT_EQ(b.z.A, 0x13);
       EXPECT_EQ(b.mem[0x4000], 0x42);
     }},
    {"LDI flags",
     {0xED, 0xA0},
     [](Bench& b) { b.z.A = 0x20, b.mem[0x4000] = 0x0A, b.z.BC = 1; },
     [](const Bench& b) {
       // The byte goes from (HL) to (DE), 4000h to 5000h; BC counts from 1 to 0, so P/V is clear.
       EXPECT_EQ(b.mem[0x5000], 0x0A);
       EXPECT_EQ(b.z.F & (PF | YF | XF | HF | NF), XF | YF) << "A + byte = 2Ah";
     }},
    {"CPI forms Y and X with the H register",
     {0xED, 0xA1},
     [](Bench& b) { b.z.A = 0x50, b.mem[0x4000] = 0x08; },
     [](const Bench& b) {
       // 50h - 08h = 48h with a half borrow; 48h - 40h (H after the step) = 08h.
       EXPECT_EQ(b.z.F, HF | XF | PF | NF);
       // HL steps forward and BC counts down by one; BC is still nonzero after the step, so P/V is
       // set.
       EXPECT_EQ(b.z.HL, 0x4001);
       EXPECT_EQ(b.z.BC, 0x0201);
     }},
    {"INI flags",
     {0xED, 0xA2},
     [](Bench& b) { b.z.BC = 0x010F, b.z.F = PF | NF; },
     [](const Bench& b) {
       // The unclaimed port reads FFh into (HL), and B counts from 1 to 0, so Z is set.
       EXPECT_EQ(b.mem[0x4000], 0xFF);
       EXPECT_EQ(b.z.B, 0);
       // (0Fh + 1) & 0Fh + 0Fh is not above 15; C is always set.
       EXPECT_EQ(b.z.F, ZF | PF | NF | CF);
     }},
    {"IND flags",
     {0xED, 0xAA},
     [](Bench& b) { b.z.BC = 0x0301; },
     [](const Bench& b) {
       // IND steps HL back from 4000h; B goes from 3 to 2, which is nonzero, so Z is clear.
       EXPECT_EQ(b.z.HL, 0x3FFF);
       // (01h - 1) & 0Fh + 0Fh is not above 15; 1 + FFh - 1 is not 0, so C is set.
       EXPECT_EQ(b.z.F, CF);
     }},
};

// Each case steps until PC reaches the byte after its code, so every instruction of the case runs
// before check.
TEST(Z80Instructions, Flags) {
  for (const FlagCase& c : kFlagCases) {
    // The check lambdas cannot stream the case name, so the trace adds it to every failure inside
    // them.
    SCOPED_TRACE(c.name);
    Bench b(c.code);
    c.setup(b);
    const uint16_t end = static_cast<uint16_t>(kCode + c.code.size());
    while (b.z.PC != end) b.step();
    c.check(b);
  }
}

// CP reports exactly what SUB reports, except that Y and X come from the operand.
TEST(Z80Instructions, CompareFlagsMatchSubtraction) {
  // Both benches are reused for all 65536 pairs, and PC is put back each pass so the single
  // instruction runs again; ASSERT stops at the first mismatching pair.
  Bench cp({0xB8});
  Bench sub({0x90});
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v) {
      cp.z.PC = sub.z.PC = kCode;
      cp.z.A = sub.z.A = static_cast<uint8_t>(a);
      cp.z.B = sub.z.B = static_cast<uint8_t>(v);
      cp.step();
      sub.step();
      // Apart from Y and X, the flags must match SUB's exactly, and Y and X must equal bits 5 and
      // 3 of the operand B, not of the difference.
      ASSERT_EQ(cp.z.F & ~(YF | XF), sub.z.F & ~(YF | XF)) << a << " - " << v;
      ASSERT_EQ(cp.z.F & (YF | XF), v & (YF | XF)) << a << " - " << v;
      // CP must leave A as it was.
      ASSERT_EQ(cp.z.A, a);
    }
}

// After ADD or SUB of two BCD numbers, DAA gives the BCD sum or difference and the
// decimal carry or borrow.
TEST(Z80Instructions, DaaCorrectsEveryBcdSumAndDifference) {
  // Each bench holds ADD A,B or SUB B followed by DAA; two steps run both instructions for each
  // pair of decimal values 0 to 99.
  Bench add({0x80, 0x27});
  Bench sub({0x90, 0x27});
  // Tens go in the high nibble and units in the low one: bcd(47) = 47h.
  auto bcd = [](int n) { return static_cast<uint8_t>((n / 10) << 4 | (n % 10)); };
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y) {
      add.z.PC = sub.z.PC = kCode;
      add.z.A = sub.z.A = bcd(x);
      add.z.B = sub.z.B = bcd(y);
      add.step(), add.step();
      sub.step(), sub.step();
      // Sums wrap modulo 100, and C stands for the hundreds digit: 75 + 48 = 123 must give 23h
      // with C set.
      ASSERT_EQ(add.z.A, bcd((x + y) % 100)) << x << " + " << y;
      ASSERT_EQ(add.z.F & CF, x + y >= 100 ? CF : 0) << x << " + " << y;
      // Differences below zero wrap upwards and set C as the borrow: 12 - 30 must give bcd(82) =
      // 82h.
      ASSERT_EQ(sub.z.A, bcd((x - y + 100) % 100)) << x << " - " << y;
      ASSERT_EQ(sub.z.F & CF, x < y ? CF : 0) << x << " - " << y;
      ASSERT_EQ(sub.z.F & NF, NF);
      ASSERT_EQ(add.z.F & ZF, add.z.A == 0 ? ZF : 0);
    }
}

// LDIR with BC = 3: the first two passes cost 21 clocks each and leave PC on the instruction, the
// third ends with BC at 0, costs 16 and falls through; P/V ends clear because BC is 0.
TEST(Z80Instructions, BlockInstructions) {
  Bench ldir({0xED, 0xB0});
  ldir.z.BC = 3;
  ldir.load(0x4000, {1, 2, 3});
  EXPECT_EQ(ldir.step(), 21);
  EXPECT_EQ(ldir.step(), 21);
  EXPECT_EQ(ldir.step(), 16);
  EXPECT_EQ(ldir.z.PC, kCode + 2);
  EXPECT_EQ(ldir.z.F & PF, 0);
  EXPECT_EQ(std::vector<uint8_t>(ldir.mem.begin() + 0x5000, ldir.mem.begin() + 0x5003),
            (std::vector<uint8_t>{1, 2, 3}));

  // The first byte already equals A, so CPIR stops after one pass of 16 clocks: BC goes from 5 to
  // 4, Z reports the match, and P/V is set because BC is still nonzero.
  Bench cpir({0xED, 0xB1});
  cpir.z.BC = 5;
  cpir.z.A = 0x77;
  cpir.mem[0x4000] = 0x77;
  EXPECT_EQ(cpir.step(), 16);
  EXPECT_EQ(cpir.z.BC, 4);
  EXPECT_EQ(cpir.z.F & (ZF | PF), ZF | PF);

  // LDDR copies downward: BBh from 4000h to 5000h, then AAh from 3FFFh to 4FFFh; the loop steps
  // until PC leaves the instruction, and HL ends one below the last source.
  Bench lddr({0xED, 0xB8});
  lddr.z.BC = 2;
  lddr.load(0x3FFF, {0xAA, 0xBB});
  while (lddr.z.PC == kCode) lddr.step();
  EXPECT_EQ(lddr.mem[0x5000], 0xBB);
  EXPECT_EQ(lddr.mem[0x4FFF], 0xAA);
  EXPECT_EQ(lddr.z.HL, 0x3FFE);
}

TEST(Z80Instructions, IndexedCbForms) {
  // B and the byte at IX+5 both start at 81h, and RLC of either gives 03h, so only the unchanged
  // memory shows which operand was used.
  Bench rotate_b({0xDD, 0xCB, 0x05, 0x00}); // the RLC B form
  rotate_b.z.B = 0x81;
  rotate_b.mem[0x6005] = 0x81;
  EXPECT_EQ(rotate_b.step(), 23);
  EXPECT_EQ(rotate_b.z.B, 0x03);
  EXPECT_EQ(rotate_b.mem[0x6005], 0x81) << "(IX+d) is neither read nor written";
  EXPECT_EQ(rotate_b.z.PC, kCode + 4);

  // H starts at 11h, so a copy sent to H rather than IXH would show; memory goes from FFh to FEh,
  // and the same FEh is expected in IXH.
  Bench res_h({0xDD, 0xCB, 0x02, 0x84}); // RES 0,(IX+2) copied to IXH
  res_h.mem[0x6002] = 0xFF;
  res_h.z.H = 0x11;
  EXPECT_EQ(res_h.step(), 23);
  EXPECT_EQ(res_h.mem[0x6002], 0xFE);
  EXPECT_EQ(res_h.z.IXH, 0xFE);
  EXPECT_EQ(res_h.z.H, 0x11);

  // The displacement byte FFh counts as -1, so the target is 7000h - 1 = 6FFFh.
  Bench set_neg({0xFD, 0xCB, 0xFF, 0xFE}); // SET 7,(IY-1)
  set_neg.step();
  EXPECT_EQ(set_neg.mem[0x6FFF], 0x80);
}

TEST(Z80Instructions, IndexRegisterHalvesAndPlainHL) {
  Bench b({0xDD, 0x26, 0x12, // LD IXH,12h
           0xDD, 0x2E, 0x34, // LD IXL,34h
           0xDD, 0x66, 0x01, // LD H,(IX+1)
           0xDD, 0x75, 0x02, // LD (IX+2),L
           0xDD, 0x65,       // LD IXH,IXL
           0xFD, 0x2C,       // INC IYL
           0xDD, 0x85,       // ADD A,IXL
           0xDD, 0xEB});     // EX DE,IX
  // The byte LD H,(IX+1) reads once IX is 1234h.
  b.mem[0x1235] = 0x9A;
  b.z.L = 0x56;
  b.z.A = 1;
  b.z.DE = 0xBEEF;
  // Trace: IX becomes 1234h; H reads 9Ah from 1235h; L (56h) goes to 1236h; LD IXH,IXL makes IX
  // 3434h; IY goes from 7000h to 7001h; A = 1 + 34h = 35h; EX DE,IX swaps DE and IX, giving 3434h
  // and BEEFh.
  for (int i = 0; i < 8; ++i) b.step();
  EXPECT_EQ(b.z.H, 0x9A) << "H stays H next to (IX+d)";
  EXPECT_EQ(b.mem[0x1236], 0x56);
  EXPECT_EQ(b.z.IY, 0x7001);
  EXPECT_EQ(b.z.A, 0x35);
  EXPECT_EQ(b.z.DE, 0x3434);
  EXPECT_EQ(b.z.IX, 0xBEEF);
  EXPECT_EQ(b.z.L, 0x56) << "HL untouched by EX DE,IX";
}

TEST(Z80Instructions, ChainedPrefixes) {
  Bench dd({0xDD, 0xDD, 0x21, 0x34, 0x12});
  // The first DD is spent on its own in 4 clocks and leaves IX alone; the second DD then runs with
  // LD IX,nn in 14 clocks.
  EXPECT_EQ(dd.step(), 4);
  EXPECT_EQ(dd.z.PC, kCode + 1);
  EXPECT_EQ(dd.z.IX, 0x6000);
  EXPECT_EQ(dd.step(), 14);
  EXPECT_EQ(dd.z.IX, 0x1234);

  Bench ed({0xED, 0xED, 0x44});
  ed.z.A = 1;
  // The first ED is spent on its own in 4 clocks; ED 44 then runs as NEG, turning 1 into FFh.
  EXPECT_EQ(ed.step(), 4);
  EXPECT_EQ(ed.step(), 8);
  EXPECT_EQ(ed.z.A, 0xFF);
}

TEST(Z80Instructions, RefreshRegister) {
  // The expected values agree with the instruction's two R increments being counted after it acts
  // on R: LD R,A writes FFh, and FFh + 2 gives 01h.
  Bench set({0xED, 0x4F}); // LD R,A
  set.z.A = 0xFF;
  set.step();
  EXPECT_EQ(set.z.R, 0x01);

  // LD A,R reads 10h, and R is 12h once the two increments are counted.
  Bench get({0xED, 0x5F}); // LD A,R
  get.z.R = 0x10;
  get.step();
  EXPECT_EQ(get.z.A, 0x10);
  EXPECT_EQ(get.z.R, 0x12);

  // NOP takes R from FFh to 00h, LD A,R then reads 00h, and its own two increments leave 02h.
  Bench wrap({0x00, 0xED, 0x5F}); // bit 7 is cleared by the first increment
  wrap.z.R = 0xFF;
  wrap.step();
  wrap.step();
  EXPECT_EQ(wrap.z.A, 0x00);
  EXPECT_EQ(wrap.z.R, 0x02);
}

// Every operand is read once, and a read-modify-write writes the address it read; word
// writes go low byte first; ports see their low address byte and the data.
TEST(Z80Instructions, BusAccessesPerInstruction) {
  struct Log {
    std::vector<std::pair<char, uint16_t>> events;
  };
  // Each handler appends one event: 'r' or 'w' with the address, 'i' with the port, and 'o' with
  // the port in the high byte and the data in the low byte; every read returns 01h.
  auto read = [](void* ctx, uint16_t a) -> uint8_t {
    static_cast<Log*>(ctx)->events.push_back({'r', a});
    return 0x01;
  };
  auto write = [](void* ctx, uint16_t a, uint8_t) {
    static_cast<Log*>(ctx)->events.push_back({'w', a});
  };
  auto in = [](void* ctx, uint8_t port) -> uint8_t {
    static_cast<Log*>(ctx)->events.push_back({'i', port});
    return 0;
  };
  auto out = [](void* ctx, uint8_t port, uint8_t v) {
    static_cast<Log*>(ctx)->events.push_back({'o', static_cast<uint16_t>(port << 8 | v)});
  };
  using Events = std::vector<std::pair<char, uint16_t>>;
  const struct {
    const char* name;
    std::vector<uint8_t> code;
    Events expected;
  } cases[] = {
      {"ADD A,(HL)", {0x86}, {{'r', 0x4000}}},
      {"INC (HL)", {0x34}, {{'r', 0x4000}, {'w', 0x4000}}},
      {"SET 0,(IX+5)", {0xDD, 0xCB, 0x05, 0xC6}, {{'r', 0x6005}, {'w', 0x6005}}},
      {"PUSH BC", {0xC5}, {{'w', 0x7FFE}, {'w', 0x7FFF}}},
      {"EX (SP),HL", {0xE3}, {{'r', 0x8000}, {'r', 0x8001}, {'w', 0x8000}, {'w', 0x8001}}},
      {"IN F,(C)", {0xED, 0x70}, {{'i', 0x02}}},
      {"OUT (C),0", {0xED, 0x71}, {{'o', 0x0200}}},
      {"OUTI", {0xED, 0xA3}, {{'r', 0x4000}, {'o', 0x0201}}},
  };
  for (const auto& c : cases) {
    Bench b(c.code);
    Log log;
    // Pages 4, 6, 7 and 8 cover the HL, IX and stack addresses used here (4000h, 6005h, 7FFEh to
    // 8001h); the page holding the code at 1000h keeps plain memory, so opcode fetches do not
    // appear in the log.
    for (int page : {4, 6, 7, 8}) z80_set_page(b.z, page, nullptr, read, write, &log);
    // Port 02h is C, the low byte of BC = 0202h; OUTI is expected to send the 01h it read from
    // 4000h to this port.
    z80_set_port_handlers(b.z, 0x02, in, out, &log);
    b.step();
    EXPECT_EQ(log.events, c.expected) << c.name;
  }
}

// A handler's wait clocks lengthen the instruction on the clock counter; z80_step still
// returns only the instruction's own clocks. Handlers see PC and the clock of the moment.
TEST(Z80Instructions, HandlersSeeTheCoreAndChargeWaits) {
  struct Probe {
    Z80* z;
    uint16_t pc = 0;
    uint64_t clock = 0;
  } probe;
  Bench b({0x00, 0x3A, 0x00, 0x90}); // NOP; LD A,(9000h)
  probe.z = &b.z;
  z80_set_page(
      b.z, 9, nullptr,
      [](void* ctx, uint16_t) -> uint8_t {
        // At the read, the handler records PC and the clock counter, then charges 3 wait clocks.
        auto* p = static_cast<Probe*>(ctx);
        p->pc = p->z->PC;
        p->clock = z80_clock_count(*p->z);
        z80_add_wait_clocks(*p->z, 3);
        return 0x77;
      },
      nullptr, &probe);
  // The clock is set directly because z80_step does not add its own clocks; the test advances it
  // by hand to 1004 after the 4-clock NOP.
  b.z.budget = 100;
  b.z.clock = 1000;
  ASSERT_EQ(b.step(), 4);
  b.z.clock = 1004;
  // LD A,(9000h) still reports its 13 clocks; the 3 wait clocks appear only on the counter (1004 +
  // 3) and in the budget (100 - 3 = 97).
  EXPECT_EQ(b.step(), 13);
  EXPECT_EQ(b.z.A, 0x77);
  // At the moment of the read, PC already points past the 3-byte instruction.
  EXPECT_EQ(probe.pc, kCode + 4);
  EXPECT_EQ(probe.clock, 1004u);
  EXPECT_EQ(z80_clock_count(b.z), 1007u) << "the 3 wait clocks stay on the counter";
  EXPECT_EQ(b.z.budget, 97);
}

} // namespace
} // namespace kite::test
