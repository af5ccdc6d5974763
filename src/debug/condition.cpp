#include "debug/condition.h"

#include <cctype>
#include <cstring>

namespace kite {

namespace {

struct Register {
  const char* name;
  uint32_t (*get)(const Z80& z);
};

// Longer names first, so that "HL'" is not read as "HL" and "IXH" not as "IX".
constexpr Register kRegisters[] = {
    {"AF'", [](const Z80& z) -> uint32_t { return z.AF_; }},
    {"BC'", [](const Z80& z) -> uint32_t { return z.BC_; }},
    {"DE'", [](const Z80& z) -> uint32_t { return z.DE_; }},
    {"HL'", [](const Z80& z) -> uint32_t { return z.HL_; }},
    {"IXH", [](const Z80& z) -> uint32_t { return z.IXH; }},
    {"IXL", [](const Z80& z) -> uint32_t { return z.IXL; }},
    {"IYH", [](const Z80& z) -> uint32_t { return z.IYH; }},
    {"IYL", [](const Z80& z) -> uint32_t { return z.IYL; }},
    {"AF", [](const Z80& z) -> uint32_t { return z.AF; }},
    {"BC", [](const Z80& z) -> uint32_t { return z.BC; }},
    {"DE", [](const Z80& z) -> uint32_t { return z.DE; }},
    {"HL", [](const Z80& z) -> uint32_t { return z.HL; }},
    {"IX", [](const Z80& z) -> uint32_t { return z.IX; }},
    {"IY", [](const Z80& z) -> uint32_t { return z.IY; }},
    {"SP", [](const Z80& z) -> uint32_t { return z.SP; }},
    {"PC", [](const Z80& z) -> uint32_t { return z.PC; }},
    {"A", [](const Z80& z) -> uint32_t { return z.A; }},
    {"F", [](const Z80& z) -> uint32_t { return z.F; }},
    {"B", [](const Z80& z) -> uint32_t { return z.B; }},
    {"C", [](const Z80& z) -> uint32_t { return z.C; }},
    {"D", [](const Z80& z) -> uint32_t { return z.D; }},
    {"E", [](const Z80& z) -> uint32_t { return z.E; }},
    {"H", [](const Z80& z) -> uint32_t { return z.H; }},
    {"L", [](const Z80& z) -> uint32_t { return z.L; }},
    {"I", [](const Z80& z) -> uint32_t { return z.I; }},
    {"R", [](const Z80& z) -> uint32_t { return z.R; }},
};

struct Operator {
  const char* text;
  Z80Condition::Op op;
};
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
