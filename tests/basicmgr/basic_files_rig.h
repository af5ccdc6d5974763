// BASIC programs as the interpreters keep them in memory, and MZT files, for the BASIC file
// manager's tests.
#pragma once

#include "support/paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kite::test {

// One line of BASIC text: its number and its text (without the 0Dh).
struct BasicLine {
  uint16_t number;
  std::string text;
};

inline void put16(uint8_t* memory, uint32_t address, uint16_t value) {
  memory[address] = static_cast<uint8_t>(value);
  memory[address + 1] = static_cast<uint8_t>(value >> 8);
}
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Writes the lines as a linked chain from `start` with the zero word after them; returns the
// address of that zero word.
inline uint32_t put_program(uint8_t* memory, uint16_t start, const std::vector<BasicLine>& lines) {
  uint32_t at = start;
  for (const BasicLine& line : lines) {
    const uint32_t next = at + 4 + static_cast<uint32_t>(line.text.size()) + 1;
    put16(memory, at, static_cast<uint16_t>(next));
    put16(memory, at + 2, line.number);
    std::memcpy(memory + at + 4, line.text.data(), line.text.size());
    memory[next - 1] = 0x0D;
    at = next;
  }
  put16(memory, at, 0);
  return at;
}

// The body an MZT file holds for the lines: relative lengths and a zero word.
inline std::vector<uint8_t> file_body(const std::vector<BasicLine>& lines) {
  std::vector<uint8_t> out;
  for (const BasicLine& line : lines) {
    const size_t length = 2 + 2 + line.text.size() + 1;
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(line.number));
    out.push_back(static_cast<uint8_t>(line.number >> 8));
    out.insert(out.end(), line.text.begin(), line.text.end());
    out.push_back(0x0D);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// An MZT file of one record; `claimed` overrides the header's size.
inline std::vector<uint8_t> mzt(uint8_t attribute, const std::string& name, uint16_t load,
                                uint16_t exec, const std::vector<uint8_t>& body, int claimed = -1) {
  std::vector<uint8_t> out(128 + body.size(), 0);
  out[0] = attribute;
  std::memset(&out[1], 0x0D, 17);
  std::memcpy(&out[1], name.data(), std::min<size_t>(name.size(), 17));
  put16(out.data(), 0x12, static_cast<uint16_t>(claimed >= 0 ? claimed : body.size()));
  put16(out.data(), 0x14, load);
  put16(out.data(), 0x16, exec);
  std::copy(body.begin(), body.end(), out.begin() + 128);
  return out;
}

} // namespace kite::test
