// The opcode is taken apart into its fields (x: bits 7-6, y: bits 5-3, z: bits 2-0, p and q:
// y's upper two bits and its lowest), and each field picks a name from the tables below, the
// way the Z80's own decoder groups the instructions.
#include "debug/z80_disasm.h"

#include <cstdio>

namespace kite {

namespace {

constexpr const char* kReg[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr const char* kPair[4] = {"BC", "DE", "HL", "SP"};
constexpr const char* kPairAf[4] = {"BC", "DE", "HL", "AF"};
constexpr const char* kCond[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
constexpr const char* kAlu[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                 "AND ",   "XOR ",   "OR ",  "CP "};
constexpr const char* kRotate[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
constexpr const char* kAccumulator[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
// ED 46-7E: the core's interrupt mode for each y (4E and 6E select mode 0).
constexpr const char* kInterruptMode[8] = {"0", "0", "1", "2", "0", "0", "1", "2"};
constexpr const char* kBlock[4][4] = {{"LDI", "CPI", "INI", "OUTI"},
                                      {"LDD", "CPD", "IND", "OUTD"},
                                      {"LDIR", "CPIR", "INIR", "OTIR"},
                                      {"LDDR", "CPDR", "INDR", "OTDR"}};

// One instruction being decoded: the bytes, how far they have been read, and the index
// register a DD or FD prefix put in place of HL.
struct Decoder {
  const uint8_t* code;
  uint16_t pc;
  int at = 0;
  const char* index = nullptr; // "IX" or "IY" after a prefix
  int displacement = 0;        // (IX+d), read once per instruction
  bool displacement_read = false;

  uint8_t next() { return code[at++]; }
  std::string n() { return z80_hex8(next()); }
  std::string nn() {
    const uint8_t lo = next(), hi = next();
    return z80_hex16(static_cast<uint16_t>(lo | hi << 8));
  }
  std::string relative() {
    const int8_t e = static_cast<int8_t>(next());
    return z80_hex16(static_cast<uint16_t>(pc + at + e));
  }
  std::string hl() { return index ? index : "HL"; }
  std::string indirect() {
    if (!index) return "(HL)";
    if (!displacement_read) {
      displacement = static_cast<int8_t>(next());
      displacement_read = true;
    }
    const int d = displacement;
    return std::string("(") + index + (d < 0 ? "-" : "+") +
           z80_hex8(static_cast<uint8_t>(d < 0 ? -d : d)) + ")";
  }
  // A register by its field; `plain_hl` keeps H and L when the same instruction uses (IX+d).
  std::string reg(int r, bool plain_hl = false) {
    if (r == 6) return indirect();
    if (index && !plain_hl && (r == 4 || r == 5)) return std::string(index) + (r == 4 ? "H" : "L");
    return kReg[r];
  }
  std::string pair(int p) { return p == 2 ? hl() : kPair[p]; }
  std::string pair_af(int p) { return p == 2 ? hl() : kPairAf[p]; }
};

std::string cb_text(Decoder& d, uint8_t op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  std::string target;
  if (d.index) {
    // DD CB d op: the memory operand always; another register field names the register that
    // also receives the result (BIT reads memory alone).
    target = d.indirect();
    if (z != 6 && x != 1) target += std::string(",") + kReg[z];
  } else {
    target = d.reg(z);
  }
  switch (x) {
  case 0: return std::string(kRotate[y]) + " " + target;
  case 1: return "BIT " + std::to_string(y) + "," + target;
  case 2: return "RES " + std::to_string(y) + "," + target;
  default: return "SET " + std::to_string(y) + "," + target;
  }
}

std::string ed_text(Decoder& d, uint8_t op, bool& steps_over) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  if (x == 1) {
    switch (z) {
    case 0: return y == 6 ? "IN F,(C)" : std::string("IN ") + kReg[y] + ",(C)";
    case 1: return y == 6 ? "OUT (C),0" : std::string("OUT (C),") + kReg[y];
    case 2: return std::string(q ? "ADC HL," : "SBC HL,") + kPair[p];
    case 3: {
      if (q) return std::string("LD ") + kPair[p] + ",(" + d.nn() + ")";
      return "LD (" + d.nn() + ")," + kPair[p];
    }
    case 4: return "NEG";
    case 5: return y == 1 ? "RETI" : "RETN";
    case 6: return std::string("IM ") + kInterruptMode[y];
    default: {
      constexpr const char* kMisc[8] = {"LD I,A", "LD R,A", "LD A,I", "LD A,R",
                                        "RRD",    "RLD",    nullptr,  nullptr};
      if (kMisc[y]) return kMisc[y];
      break;
    }
    }
  } else if (x == 2 && y >= 4 && z <= 3) {
    steps_over = y >= 6;
    return kBlock[y - 4][z];
  }
  return "DB 0EDh," + z80_hex8(op);
}

std::string main_text(Decoder& d, uint8_t op, bool& steps_over) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  switch (x) {
  case 0:
    switch (z) {
    case 0:
      switch (y) {
      case 0: return "NOP";
      case 1: return "EX AF,AF'";
      case 2: return "DJNZ " + d.relative();
      case 3: return "JR " + d.relative();
      default: return std::string("JR ") + kCond[y - 4] + "," + d.relative();
      }
    case 1: return q ? "ADD " + d.hl() + "," + d.pair(p) : "LD " + d.pair(p) + "," + d.nn();
    case 2: {
      constexpr const char* kTo[4] = {"(BC)", "(DE)", nullptr, nullptr};
      if (p < 2) return q ? std::string("LD A,") + kTo[p] : std::string("LD ") + kTo[p] + ",A";
      if (p == 2) return q ? "LD " + d.hl() + ",(" + d.nn() + ")" : "LD (" + d.nn() + ")," + d.hl();
      return q ? "LD A,(" + d.nn() + ")" : "LD (" + d.nn() + "),A";
    }
    case 3: return std::string(q ? "DEC " : "INC ") + d.pair(p);
    case 4: return "INC " + d.reg(y);
    case 5: return "DEC " + d.reg(y);
    case 6: {
      const std::string target = d.reg(y); // (IX+d) comes before the immediate byte
      return "LD " + target + "," + d.n();
    }
    default: return kAccumulator[y];
    }
  case 1: {
    if (op == 0x76) return "HALT";
    // With (IX+d) on one side, the other side is the plain register.
    const bool memory = y == 6 || z == 6;
    const std::string to = d.reg(y, memory), from = d.reg(z, memory);
    return "LD " + to + "," + from;
  }
  case 2: return kAlu[y] + d.reg(z);
  default:
    switch (z) {
    case 0: return std::string("RET ") + kCond[y];
    case 1:
      if (!q) return "POP " + d.pair_af(p);
      switch (p) {
      case 0: return "RET";
      case 1: return "EXX";
      case 2: return "JP (" + d.hl() + ")";
      default: return "LD SP," + d.hl();
      }
    case 2: return std::string("JP ") + kCond[y] + "," + d.nn();
    case 3:
      switch (y) {
      case 0: return "JP " + d.nn();
      case 2: return "OUT (" + d.n() + "),A";
      case 3: return "IN A,(" + d.n() + ")";
      case 4: return "EX (SP)," + d.hl();
      // The core exchanges DE with the index register after a prefix.
      case 5: return "EX DE," + d.hl();
      case 6: return "DI";
      default: return "EI";
      }
    case 4: steps_over = true; return std::string("CALL ") + kCond[y] + "," + d.nn();
    case 5:
      if (!q) return "PUSH " + d.pair_af(p);
      steps_over = true;
      return "CALL " + d.nn();
    case 6: return kAlu[y] + d.n();
    default: steps_over = true; return "RST " + z80_hex8(static_cast<uint8_t>(y * 8));
    }
  }
}

} // namespace

std::string z80_hex8(uint8_t value) {
  char s[8];
  std::snprintf(s, sizeof s, value >= 0xA0 ? "0%02Xh" : "%02Xh", value);
  return s;
}

std::string z80_hex16(uint16_t value) {
  char s[8];
  std::snprintf(s, sizeof s, value >= 0xA000 ? "0%04Xh" : "%04Xh", value);
  return s;
}

Z80Disassembly z80_disassemble(const uint8_t code[4], uint16_t pc) {
  Decoder d{code, pc};
  Z80Disassembly out;
  const uint8_t first = d.next();
  if (first == 0xCB) {
    out.text = cb_text(d, d.next());
  } else if (first == 0xED) {
    const uint8_t op = code[1];
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) {
      out.text = "DB 0EDh"; // a prefix follows: ED was a 4-clock no-op of its own
    } else {
      d.next();
      out.text = ed_text(d, op, out.steps_over);
    }
  } else if (first == 0xDD || first == 0xFD) {
    const uint8_t op = code[1];
    if (op == 0xDD || op == 0xED || op == 0xFD) {
      out.text = first == 0xDD ? "DB 0DDh" : "DB 0FDh";
    } else {
      d.index = first == 0xDD ? "IX" : "IY";
      d.next();
      if (op == 0xCB) {
        d.indirect(); // DD CB d op: the displacement comes before the opcode
        out.text = cb_text(d, d.next());
      } else {
        out.text = main_text(d, op, out.steps_over);
      }
    }
  } else {
    out.text = main_text(d, first, out.steps_over);
  }
  out.length = d.at;
  return out;
}

} // namespace kite
