// Conditions on the processor's registers, as the debugger takes them from a user:
// "A==3Eh", "HL>8000h", "PC==1234h && B!=0"; the registers are those of z80_set_register. Numbers
// are decimal, or hexadecimal with an "h" suffix, a "0x" or a "$" prefix.
#pragma once

#include "cpu/z80.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

struct Z80Condition {
  enum class Op : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };
  struct Term {
    int reg = 0; // index into the register table of condition.cpp
    Op op = Op::Eq;
    uint32_t value = 0;
  };
  std::vector<Term> terms; // all must hold; none: always true
  std::string text;        // as the user wrote it
};

// A number as written above; false for anything else or a value past FFFFh.
bool z80_parse_number(const std::string& text, uint32_t& value);

// False with a one-line reason for a condition it cannot read.
bool z80_parse_condition(const std::string& text, Z80Condition& out, std::string& error);

bool z80_condition_holds(const Z80Condition& c, const Z80& z);

// An edit of a register by the name a condition uses ("HL", "A", "HL'", "IXH", "IFF1", "IM");
// false with a one-line reason for an unknown name or a value too large for it. The caller holds
// the machine.
bool z80_set_register(Z80& z, const std::string& name, uint32_t value, std::string& error);

} // namespace kite
