// The disassembler against known encodings, and against the core itself: for every opcode
// of every prefix group, the length it reports is how far the processor moves PC.
#include "../cpu/cpu_fixture.h"
#include "debug/z80_disasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kite::test {
namespace {

struct Encoding {
  std::vector<uint8_t> code;
  const char* text;
  bool steps_over = false;
};

// At 1000h, so that relative targets are easy to check.
const Encoding kEncodings[] = {
    {{0x00}, "NOP"},
    {{0x3E, 0x3E}, "LD A,3Eh"},
    {{0x3E, 0xC0}, "LD A,0C0h"},
    {{0x21, 0x00, 0xC0}, "LD HL,0C000h"},
    {{0x22, 0x34, 0x12}, "LD (1234h),HL"},
    {{0x3A, 0x34, 0x12}, "LD A,(1234h)"},
    {{0x02}, "LD (BC),A"},
    {{0x1A}, "LD A,(DE)"},
    {{0x08}, "EX AF,AF'"},
    {{0x10, 0xFE}, "DJNZ 1000h"},
    {{0x18, 0x10}, "JR 1012h"},
    {{0x38, 0x80}, "JR C,0F82h"},
    {{0x76}, "HALT"},
    {{0x46}, "LD B,(HL)"},
    {{0x77}, "LD (HL),A"},
    {{0x96}, "SUB (HL)"},
    {{0x8F}, "ADC A,A"},
    {{0xFE, 0x0D}, "CP 0Dh"},
    {{0xC3, 0x00, 0x80}, "JP 8000h"},
    {{0xCA, 0x00, 0x80}, "JP Z,8000h"},
    {{0xCD, 0x00, 0x80}, "CALL 8000h", true},
    {{0xF4, 0x00, 0x80}, "CALL P,8000h", true},
    {{0xFF}, "RST 38h", true},
    {{0xC9}, "RET"},
    {{0xE8}, "RET PE"},
    {{0xF1}, "POP AF"},
    {{0xE9}, "JP (HL)"},
    {{0xD3, 0xE8}, "OUT (0E8h),A"},
    {{0xDB, 0xE1}, "IN A,(0E1h)"},
    {{0xEB}, "EX DE,HL"},
    {{0xE3}, "EX (SP),HL"},
    {{0xF9}, "LD SP,HL"},
    {{0x27}, "DAA"},
    // CB
    {{0xCB, 0x00}, "RLC B"},
    {{0xCB, 0x36}, "SLL (HL)"},
    {{0xCB, 0x7E}, "BIT 7,(HL)"},
    {{0xCB, 0x87}, "RES 0,A"},
    {{0xCB, 0xFF}, "SET 7,A"},
    // ED, the undocumented forms included
    {{0xED, 0x44}, "NEG"},
    {{0xED, 0x4C}, "NEG"},
    {{0xED, 0x4D}, "RETI"},
    {{0xED, 0x55}, "RETN"},
    {{0xED, 0x4E}, "IM 0"},
    {{0xED, 0x5E}, "IM 2"},
    {{0xED, 0x76}, "IM 1"},
    {{0xED, 0x70}, "IN F,(C)"},
    {{0xED, 0x71}, "OUT (C),0"},
    {{0xED, 0x78}, "IN A,(C)"},
    {{0xED, 0x43, 0x34, 0x12}, "LD (1234h),BC"},
    {{0xED, 0x6B, 0x34, 0x12}, "LD HL,(1234h)"},
    {{0xED, 0x7B, 0x34, 0x12}, "LD SP,(1234h)"},
    {{0xED, 0x4A}, "ADC HL,BC"},
    {{0xED, 0x72}, "SBC HL,SP"},
    {{0xED, 0x57}, "LD A,I"},
    {{0xED, 0x6F}, "RLD"},
    {{0xED, 0xA0}, "LDI"},
    {{0xED, 0xB0}, "LDIR", true},
    {{0xED, 0xBB}, "OTDR", true},
    {{0xED, 0x77}, "DB 0EDh,77h"},
    {{0xED, 0x00}, "DB 0EDh,00h"},
    {{0xED, 0xA4}, "DB 0EDh,0A4h"},
    {{0xED, 0xED, 0x44}, "DB 0EDh"},
    // DD and FD
    {{0xDD, 0x21, 0x00, 0x60}, "LD IX,6000h"},
    {{0xFD, 0x2A, 0x34, 0x12}, "LD IY,(1234h)"},
    {{0xDD, 0x7E, 0x05}, "LD A,(IX+05h)"},
    {{0xFD, 0x77, 0xFB}, "LD (IY-05h),A"},
    {{0xDD, 0x66, 0x80}, "LD H,(IX-80h)"},
    {{0xDD, 0x75, 0x7F}, "LD (IX+7Fh),L"},
    {{0xDD, 0x36, 0x02, 0x3E}, "LD (IX+02h),3Eh"},
    {{0xDD, 0x34, 0x00}, "INC (IX+00h)"},
    {{0xDD, 0x26, 0x12}, "LD IXH,12h"},
    {{0xFD, 0x6C}, "LD IYL,IYH"},
    {{0xDD, 0x85}, "ADD A,IXL"},
    {{0xFD, 0x9E, 0x01}, "SBC A,(IY+01h)"},
    {{0xDD, 0x29}, "ADD IX,IX"},
    {{0xDD, 0x19}, "ADD IX,DE"},
    {{0xDD, 0xE5}, "PUSH IX"},
    {{0xFD, 0xE9}, "JP (IY)"},
    {{0xDD, 0xE3}, "EX (SP),IX"},
    {{0xDD, 0xEB}, "EX DE,IX"},
    {{0xFD, 0xF9}, "LD SP,IY"},
    {{0xDD, 0x3E, 0x05}, "LD A,05h"},
    {{0xDD, 0xCD, 0x00, 0x80}, "CALL 8000h", true},
    {{0xDD, 0xDD, 0x21}, "DB 0DDh"},
    {{0xFD, 0xED, 0x44}, "DB 0FDh"},
    // DD CB d op and FD CB d op
    {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05h)"},
    {{0xDD, 0xCB, 0x05, 0x00}, "RLC (IX+05h),B"},
    {{0xFD, 0xCB, 0xFF, 0x3F}, "SRL (IY-01h),A"},
    {{0xDD, 0xCB, 0x05, 0x46}, "BIT 0,(IX+05h)"},
    {{0xDD, 0xCB, 0x05, 0x41}, "BIT 0,(IX+05h)"},
    {{0xFD, 0xCB, 0x10, 0xBE}, "RES 7,(IY+10h)"},
    {{0xFD, 0xCB, 0x10, 0xC2}, "SET 0,(IY+10h),D"},
};

TEST(Disassembler, KnownEncodings) {
  for (const Encoding& e : kEncodings) {
    uint8_t code[4] = {};
    std::copy_n(e.code.begin(), std::min<size_t>(e.code.size(), 4), code);
    const Z80Disassembly d = z80_disassemble(code, 0x1000);
    EXPECT_EQ(d.text, e.text);
    // Every row lists the instruction's bytes and nothing after it, except the prefix rows,
    // which show the prefix that follows.
    const bool lone_prefix = std::string(e.text).rfind("DB 0", 0) == 0 && e.code.size() == 3;
    EXPECT_EQ(d.length, lone_prefix ? 1 : static_cast<int>(e.code.size())) << e.text;
    EXPECT_EQ(d.steps_over, e.steps_over) << e.text;
  }
}

TEST(Disassembler, NumbersAreWrittenAsTheDebuggerWritesThem) {
  EXPECT_EQ(z80_hex8(0x00), "00h");
  EXPECT_EQ(z80_hex8(0x9F), "9Fh");
  EXPECT_EQ(z80_hex8(0xA0), "0A0h");
  EXPECT_EQ(z80_hex16(0x9FFF), "9FFFh");
  EXPECT_EQ(z80_hex16(0xFFFF), "0FFFFh");
}

// Runs the instruction with the core and compares how far PC moved with the reported length.
// Jumps, calls, returns, HALT and repeating block instructions move PC elsewhere on purpose
// and are left out; everything else, documented or not, must agree.
TEST(Disassembler, LengthsAgreeWithTheCoreForEveryOpcode) {
  const std::vector<std::vector<uint8_t>> prefixes = {
      {}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x05}, {0xFD, 0xCB, 0xFB}};
  int checked = 0;
  for (const auto& prefix : prefixes) {
    for (int op = 0; op < 256; ++op) {
      // The opcode after its prefix, then operand bytes.
      std::vector<uint8_t> code(prefix.size() + 4, 0x11);
      std::copy(prefix.begin(), prefix.end(), code.begin());
      code[prefix.size()] = static_cast<uint8_t>(op);
      uint8_t bytes[4] = {code[0], code[1], code[2], code[3]};
      const Z80Disassembly d = z80_disassemble(bytes, 0x1000);
      const std::string& t = d.text;
      if (t.rfind("J", 0) == 0 || t.rfind("DJNZ", 0) == 0 || t.rfind("CALL", 0) == 0 ||
          t.rfind("RET", 0) == 0 || t.rfind("RST", 0) == 0 || t == "HALT" || d.steps_over)
        continue;
      TestCpu cpu;
      cpu.load(0x1000, code);
      cpu.z.PC = 0x1000;
      cpu.z.SP = 0x8000;
      z80_step(cpu.z);
      EXPECT_EQ(cpu.z.PC - 0x1000, d.length) << t << " (" << std::hex << op << ")";
      ++checked;
    }
  }
  EXPECT_GT(checked, 1500);
}

} // namespace
} // namespace kite::test
