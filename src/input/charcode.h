// The character code table: the host character (CP932 bytes) of every MZ character code, read
// from "kite2000_charcode.txt", and the conversions between the two in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kite {

inline constexpr const char* kCharcodeFileName = "kite2000_charcode.txt";
inline constexpr const char* kCharcodeTitle = "Initializing Copy/Paste";
inline constexpr const char* kCharcodeOpenFailed = "kite2000_charcode.txt Open Failed";
// Followed by the error code (4 or 5) and ")".
inline constexpr const char* kCharcodeReadFailed =
    "kite2000_charcode.txt Read Failed or Illegal Data (code=";

// Results of reading the table file.
enum CharcodeResult : int {
  kCharcodeOk = 1,
  kCharcodeOpenError = 0,
  kCharcodeBrokenCell = -4, // a tab, line feed or carriage return as a cell's second byte
  kCharcodeStrayLead = -5,  // a single-byte character followed by a lead byte
};

// One cell per MZ code: a double-byte host character, or a single byte and 00h.
struct CharTable {
  uint8_t cell[256][2];
  CharTable(); // the initial table
};

// First bytes of the double-byte characters of CP932.
constexpr bool charcode_lead_byte(uint8_t b) {
  return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The initial table: 20h-7Dh hold their own value, every other code a space.
void charcode_init(CharTable& t);

// Reads the cells for 00h, 01h, ... in order from the file's bytes into `t` (which keeps the
// cells before an error). Tabs, line feeds and carriage returns before a cell are skipped; a
// cell is two bytes, the second one dropped when the first is not a lead byte. Cells past the
// end of the data become the single byte FFh. kCharcodeOk or a negative result.
int charcode_parse(CharTable& t, const uint8_t* data, size_t size);

// The same from a file: kCharcodeOpenError when it cannot be read.
int charcode_load(CharTable& t, const std::string& path);

// The MZ code of a host character (`second` is 0 for a single byte): line feed 0Dh, tab 1Ah,
// space 20h, carriage return and NUL none, otherwise the first code whose cell holds the
// character. -1 when there is none (a match on code 00h counts as none).
int charcode_to_mz(const CharTable& t, uint8_t first, uint8_t second);

// Appends the host bytes of an MZ code's cell (its 00h bytes left out).
void charcode_append(const CharTable& t, uint8_t code, std::string& out);

} // namespace kite
