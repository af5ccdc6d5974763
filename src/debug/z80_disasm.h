// Z80 disassembler: one instruction from its bytes, in Zilog mnemonics, decoded exactly as the
// processor core executes it (the undocumented forms included).
//
// Numbers are hexadecimal with an "h" suffix and a leading 0 before a letter ("3Eh", "0C000h");
// relative jumps show their target address. Where the core runs something that is no
// instruction of the manual, the text says what it is: a DD or FD prefix that another prefix
// follows is a 4-clock no-op of its own ("DB 0DDh"), an undefined ED opcode an 8-clock no-op
// ("DB 0EDh,77h"). The undocumented forms use the common names: SLL, IXH/IXL/IYH/IYL,
// "IN F,(C)", "OUT (C),0", and "RLC (IX+05h),B" for an indexed shift whose result also goes
// to a register.
#pragma once

#include <cstdint>
#include <string>

namespace kite {

struct Z80Disassembly {
  int length = 1;   // bytes the instruction takes, 1 to 4
  std::string text; // "LD A,(IX+05h)"
  // CALL, RST or a repeating block instruction: what "step over" runs through to the next
  // instruction instead of following.
  bool steps_over = false;
};

// `code` holds the four bytes at `pc` (bytes past the instruction are not looked at).
Z80Disassembly z80_disassemble(const uint8_t code[4], uint16_t pc);

// "3Eh", "0C000h": how the debugger writes numbers everywhere.
std::string z80_hex8(uint8_t value);
std::string z80_hex16(uint16_t value);

} // namespace kite
