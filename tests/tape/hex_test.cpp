// The Intel HEX loader and its line reader: records, line numbers in the messages, the
// 64 KB bound, extended addresses and long lines.
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kite::test {
namespace {

struct HexResult {
  int result;
  std::string message;
  std::vector<uint8_t> ram;
};

// RAM starts as 0xEE so bytes the loader never wrote stay visible, and the message starts as
// "none" so a load that reports nothing leaves it unchanged.
HexResult load(const std::string& text) {
  TempDir dir;
  write_file(dir / "t.hex", text_bytes(text));
  int fd = ::open((dir / "t.hex").c_str(), O_RDONLY);
  HexResult r{0, "", std::vector<uint8_t>(65536, 0xEE)};
  char message[256] = "none";
  r.result = hex_load(fd, r.ram.data(), r.ram.size(), message, sizeof message);
  r.message = message;
  ::close(fd);
  return r;
}

struct Case {
  const char* name;
  std::string text;
  int result;
  const char* message;
  uint16_t address; // a byte to check afterwards
  uint8_t value;
};

std::string data_at(uint16_t address, std::vector<uint8_t> bytes) {
  return hex_record(address, 0, bytes);
}
std::string bad_sum(std::string record) {
  record[record.size() - 3] ^= 1; // the checksum's last digit
  return record;
}

std::vector<Case> cases() {
  // The record is ':' plus 8 header digits plus 256 data digits plus a checksum, so it is over 255
  // characters. The cut keeps 246 data digits, which is bytes 0 to 122, so byte 0x1000 + 122 is
  // loaded before the missing value ends the load.
  std::string long_record = data_at(0x1000, std::vector<uint8_t>(128, 0x11));
  return {
      {"data and end", data_at(0x8000, {1, 2, 3}) + hex_record(0, 1, {}), 0, "none", 0x8002, 3},
      // Data without the end record loads, with a warning for the cut file it may be.
      {"no end record", data_at(0x10, {7}), 0, "File read warning, no end record found", 0x10, 7},
      {"empty file", "", -1, "File read error, no data record found", 0, 0xEE},
      {"only an end record", hex_record(0, 1, {}), -1, "File read error, no data record found", 0,
       0xEE},
      {"lower case digits", ":01200000419e\n" + hex_record(0, 1, {}), 0, "none", 0x2000, 0x41},
      {"lines without ':' are skipped", "comment\n" + data_at(0x20, {9}) + hex_record(0, 1, {}), 0,
       "none", 0x20, 9},
      {"unknown type skipped with a warning",
       hex_record(0, 5, {0, 0, 0, 0}) + data_at(0x30, {5}) + hex_record(0, 1, {}), 0,
       "File read warning, skip unknown type 5 (line:1)", 0x30, 5},
      {"both warnings", hex_record(0, 5, {0, 0, 0, 0}) + data_at(0x30, {5}), 0,
       "File read warning, skip unknown type 5 (line:1)\nFile read warning, no end record found",
       0x30, 5},
      {"nothing after the end record",
       data_at(0x10, {1}) + hex_record(0, 1, {}) + data_at(0x40, {1}), 0, "none", 0x40, 0xEE},
      {"checksum error counts skipped lines", "text\n\n" + bad_sum(data_at(0x50, {1, 2})), -1,
       "File read error, check sum error (line:3)", 0x50, 1},
      {"a zero byte ends a line", std::string("xx\0", 3) + bad_sum(data_at(0x50, {1})), -1,
       "File read error, check sum error (line:2)", 0x50, 1},
      {"short record", "\n:0180\n", -1, "File read error, length < 4 (line:2)", 0, 0xEE},
      {"missing data byte", ":02800000AB\n", -1, "File read error, no hex value found (line:1)",
       0x8000, 0xAB},
      {"missing checksum", ":0180000041\n", -1, "File read error, check sum value error (line:1)",
       0x8000, 0x41},
      {"past 64 KB", data_at(0xFFFF, {1, 2}), -1, "File read error, over address range (line:1)",
       0xFFFF, 1},
      {"zero linear address", hex_record(0, 4, {0, 0}) + data_at(0x60, {6}) + hex_record(0, 1, {}),
       0, "none", 0x60, 6},
      {"linear address above 64 KB", hex_record(0, 4, {0, 1}) + data_at(0x60, {6}), -1,
       "File read error, over address range (line:2)", 0x60, 0xEE},
      {"segment address", hex_record(0, 2, {0x10, 0}) + data_at(0x60, {6}), -1,
       "File read error, over address range (line:2)", 0x60, 0xEE},
      {"back to segment 0",
       hex_record(0, 2, {0x10, 0}) + hex_record(0, 2, {0, 0}) + data_at(0x60, {6}) +
           hex_record(0, 1, {}),
       0, "none", 0x60, 6},
      {"line cut at 255 characters", long_record, -1,
       "File read error, no hex value found (line:1)", 0x1000 + 122, 0x11},
  };
}

// Each case also checks one RAM byte. The failing cases at 0x50, 0x8000 and 0xFFFF show that bytes
// are stored as they are parsed, before the error that stops the load.
TEST(HexLoad, Records) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    HexResult r = load(c.text);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.ram[c.address], c.value);
  }
}

// The 600-character line gives 255 characters plus '\n' (256); the rest of it and its CR are
// dropped, so the next call starts at "next". An empty line gives 1, a last line without a newline
// gets one, and end of file gives 0.
TEST(HexLoad, LineReaderKeepsItsPlaceAfterALongLine) {
  TempDir dir;
  std::string text = std::string(600, 'a') + "\r\nnext\n\nlast";
  write_file(dir / "t.txt", text_bytes(text));
  TapeLineReader in;
  in.fd = ::open((dir / "t.txt").c_str(), O_RDONLY);
  char line[kTapeLineSize];
  EXPECT_EQ(read_text_line(in, line), 256);
  EXPECT_EQ(std::string(line), std::string(255, 'a') + "\n");
  EXPECT_EQ(read_text_line(in, line), 5);
  EXPECT_STREQ(line, "next\n");
  EXPECT_EQ(read_text_line(in, line), 1);
  EXPECT_EQ(read_text_line(in, line), 5);
  EXPECT_STREQ(line, "last\n");
  EXPECT_EQ(read_text_line(in, line), 0);
  ::close(in.fd);
}

} // namespace
} // namespace kite::test
