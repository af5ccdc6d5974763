// The character code table: initial content, the file reader and the conversions.
#include "input/charcode.h"

#include "common/file_io.h"

#include <cstdio>
#include <filesystem>

namespace kite {
namespace {

constexpr bool separator(int b) { return b == '\t' || b == '\n' || b == '\r'; }

// The reader over any byte source: next() gives the next byte, or -1 at the end.
template <typename Next> int parse(CharTable& t, Next next) {
  for (int code = 0; code < 256; ++code) {
    int first;
    do first = next();
    while (separator(first));
    if (first < 0) {
      for (; code < 256; ++code) t.cell[code][0] = 0xFF, t.cell[code][1] = 0;
      return kCharcodeOk;
    }
    const int second = next();
    const bool lead = charcode_lead_byte(static_cast<uint8_t>(first));
    if (second < 0) {
      // A single-byte character needs no filler; half of a double-byte one is no character.
      t.cell[code][0] = lead ? 0xFF : static_cast<uint8_t>(first);
      t.cell[code][1] = 0;
      for (++code; code < 256; ++code) t.cell[code][0] = 0xFF, t.cell[code][1] = 0;
      return kCharcodeOk;
    }
    if (separator(second)) return kCharcodeBrokenCell;
    if (!lead && charcode_lead_byte(static_cast<uint8_t>(second))) return kCharcodeStrayLead;
    t.cell[code][0] = static_cast<uint8_t>(first);
    t.cell[code][1] = lead ? static_cast<uint8_t>(second) : 0;
  }
  return kCharcodeOk;
}

} // namespace

CharTable::CharTable() { charcode_init(*this); }

void charcode_init(CharTable& t) {
  for (int code = 0; code < 256; ++code) {
    t.cell[code][0] = (code >= 0x20 && code <= 0x7D) ? static_cast<uint8_t>(code) : 0x20;
    t.cell[code][1] = 0;
  }
}

int charcode_parse(CharTable& t, const uint8_t* data, size_t size) {
  size_t at = 0;
  return parse(t, [&] { return at < size ? data[at++] : -1; });
}

int charcode_load(CharTable& t, const std::string& path) {
  std::FILE* f = fopen_regular(path); // a FIFO or device fails at once
  if (!f) return kCharcodeOpenError;
  const int result = parse(t, [f] { return std::fgetc(f); });
  std::fclose(f);
  return result;
}

int charcode_to_mz(const CharTable& t, uint8_t first, uint8_t second) {
  if (second == 0) {
    switch (first) {
    case '\n': return 0x0D;
    case '\t': return 0x1A;
    case ' ': return 0x20;
    case '\r':
    case 0: return -1;
    default: break;
    }
  }
  for (int code = 0; code < 256; ++code)
    if (t.cell[code][0] == first && t.cell[code][1] == second) return code == 0 ? -1 : code;
  return -1;
}

void charcode_append(const CharTable& t, uint8_t code, std::string& out) {
  for (uint8_t b : t.cell[code])
    if (b) out += static_cast<char>(b);
}

} // namespace kite
