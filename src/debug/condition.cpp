/*
 * Turns text such as "PC==1234h && B!=0" into a list of terms, each a register-table index, an
 * operator and a value, and checks such a list against the processor. z80_set_register writes a
 * register by name through the same table. Parsing finds a term's register by prefix, so the
 * table's order decides which name wins; setting needs the exact name and checks the entry's
 * limit.
 */
#include "debug/condition.h"

#include <cctype>
#include <cstring>

namespace kite {

namespace {

// One name a user may write. The getter and setter reach the processor field, and max is the
// largest value z80_set_register accepts; conditions compare any parsed value without it.
struct Register {
  const char* name;
  uint32_t (*get)(const Z80& z);
  void (*set)(Z80& z, uint32_t value);
  uint32_t max;
};

// The setter casts to the field's own type, so a value wider than the field would be cut;
// z80_set_register checks max before calling it.
#define REGISTER(text, field, max)                                                                 \
  Register {                                                                                       \
    text, [](const Z80& z) -> uint32_t { return z.field; },                                        \
        [](Z80& z, uint32_t v) { z.field = static_cast<decltype(z.field)>(v); }, max               \
  }

// Longer names first, so that "HL'" is not read as "HL", "IXH" not as "IX" and "IM" not as "I".
constexpr Register kRegisters[] = {
    REGISTER("AF'", AF_, 0xFFFF), REGISTER("BC'", BC_, 0xFFFF), REGISTER("DE'", DE_, 0xFFFF),
    REGISTER("HL'", HL_, 0xFFFF), REGISTER("IXH", IXH, 0xFF),   REGISTER("IXL", IXL, 0xFF),
    REGISTER("IYH", IYH, 0xFF),   REGISTER("IYL", IYL, 0xFF),   REGISTER("IFF1", IFF1, 1),
    REGISTER("IFF2", IFF2, 1),    REGISTER("WZ", WZ, 0xFFFF),   REGISTER("AF", AF, 0xFFFF),
    REGISTER("BC", BC, 0xFFFF),   REGISTER("DE", DE, 0xFFFF),   REGISTER("HL", HL, 0xFFFF),
    REGISTER("IX", IX, 0xFFFF),   REGISTER("IY", IY, 0xFFFF),   REGISTER("SP", SP, 0xFFFF),
    REGISTER("PC", PC, 0xFFFF),   REGISTER("IM", IM, 2),        REGISTER("A", A, 0xFF),
    REGISTER("F", F, 0xFF),       REGISTER("B", B, 0xFF),       REGISTER("C", C, 0xFF),
    REGISTER("D", D, 0xFF),       REGISTER("E", E, 0xFF),       REGISTER("H", H, 0xFF),
    REGISTER("L", L, 0xFF),       REGISTER("I", I, 0xFF),       REGISTER("R", R, 0xFF),
};

#undef REGISTER

struct Operator {
  const char* text;
  Z80Condition::Op op;
};
// Two-character operators come before "<" and ">", so "<=5" is not read as "<" with "=5" left
// over; a lone "=" comes last and also means equality.
constexpr Operator kOperators[] = {
    {"==", Z80Condition::Op::Eq}, {"!=", Z80Condition::Op::Ne}, {"<=", Z80Condition::Op::Le},
    {">=", Z80Condition::Op::Ge}, {"<", Z80Condition::Op::Lt},  {">", Z80Condition::Op::Gt},
    {"=", Z80Condition::Op::Eq},
};

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// 'text' (built by appending: GCC 12 reports a bogus overlap for the concatenation).
std::string quoted(const std::string& text) {
  std::string q = "'";
  q += trim(text);
  q += "'";
  return q;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes the first table name that is a prefix of the upper-cased text, then the first operator
// that prefixes the rest. For "ixh >= 10h": "IXH" matches before "IX", the rest ">=10H" gives Ge,
// and the value is 16.
bool parse_term(const std::string& text, Z80Condition::Term& term, std::string& error) {
  const std::string t = upper(trim(text));
  for (size_t r = 0; r < std::size(kRegisters); ++r) {
    const size_t n = std::strlen(kRegisters[r].name);
    if (t.compare(0, n, kRegisters[r].name) != 0) continue;
    const std::string rest = trim(t.substr(n));
    for (const Operator& o : kOperators) {
      const size_t m = std::strlen(o.text);
      if (rest.compare(0, m, o.text) != 0) continue;
      if (!z80_parse_number(trim(rest.substr(m)), term.value)) {
        error = quoted(text);
        error += ": the value is not a number from 0 to 0FFFFh";
        return false;
      }
      term.reg = static_cast<int>(r);
      term.op = o.op;
      return true;
    }
    // Once a name has matched, shorter names are not tried. "HLX==1" matches "HL", finds no
    // operator in "X==1" and is refused.
    break;
  }
  error = quoted(text);
  error += " is not REGISTER OPERATOR VALUE (e.g. A==3Eh)";
  return false;
}

} // namespace

bool z80_parse_number(const std::string& text, uint32_t& value) {
  std::string t = upper(trim(text));
  int base = 10;
  if (t.size() > 1 && t.back() == 'H') {
    t.pop_back();
    base = 16;
  } else if (t.size() > 2 && t.compare(0, 2, "0X") == 0) {
    t = t.substr(2);
    base = 16;
  } else if (t.size() > 1 && t[0] == '$') {
    t = t.substr(1);
    base = 16;
  }
  // Six digits at most keep the sum within 32 bits (FFFFFFh or 999999) before the FFFFh check.
  // "3Eh" loses its H and gives 62 in base 16; "3E" alone stays decimal and fails on the E.
  if (t.empty() || t.size() > 6) return false;
  uint32_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (v > 0xFFFF) return false;
  value = v;
  return true;
}

// Splits the untrimmed text at each "&&", and every piece must be a term, so an empty text or a
// trailing "&&" fails. On failure out is left as it was, and error names the first bad piece.
bool z80_parse_condition(const std::string& text, Z80Condition& out, std::string& error) {
  Z80Condition c;
  c.text = trim(text);
  size_t from = 0;
  for (;;) {
    const size_t at = text.find("&&", from);
    Z80Condition::Term term;
    if (!parse_term(text.substr(from, at == std::string::npos ? std::string::npos : at - from),
                    term, error))
      return false;
    c.terms.push_back(term);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  out = std::move(c);
  return true;
}

// Unlike parsing, the name must equal an entry, case aside. The limit comes from that entry, so IM
// 3 or IFF1 2 is refused.
bool z80_set_register(Z80& z, const std::string& name, uint32_t value, std::string& error) {
  const std::string n = upper(trim(name));
  for (const Register& r : kRegisters) {
    if (n != r.name) continue;
    if (value > r.max) {
      error = n + " takes values from 0 to " + std::to_string(r.max);
      return false;
    }
    r.set(z, value);
    return true;
  }
  error = quoted(name) + " is not a register";
  return false;
}

// Terms are joined by AND, and the first that fails ends the check. A condition with no terms
// holds. t.reg must be an index that parse_term produced.
bool z80_condition_holds(const Z80Condition& c, const Z80& z) {
  for (const Z80Condition::Term& t : c.terms) {
    const uint32_t v = kRegisters[t.reg].get(z);
    bool ok = false;
    switch (t.op) {
    case Z80Condition::Op::Eq: ok = v == t.value; break;
    case Z80Condition::Op::Ne: ok = v != t.value; break;
    case Z80Condition::Op::Lt: ok = v < t.value; break;
    case Z80Condition::Op::Gt: ok = v > t.value; break;
    case Z80Condition::Op::Le: ok = v <= t.value; break;
    case Z80Condition::Op::Ge: ok = v >= t.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

} // namespace kite
