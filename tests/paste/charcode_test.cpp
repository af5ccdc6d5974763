// The character code table: the file reader with its errors, host characters to MZ codes, the
// table shipped beside the program, and the CP932 conversions the clipboard goes through.
#include "input/charcode.h"
#include "input/paste.h"
#include "machine/machine.h"
#include "platform/text_cp932.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kite::test {
namespace {

struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons,
                  MsgIcon icon) override {
    messages.push_back(title + ": " + text + (icon == MsgIcon::Warning ? " (warning)" : ""));
    return kIdOk;
  }
};

std::string cell(const CharTable& t, int code) {
  std::string out;
  charcode_append(t, static_cast<uint8_t>(code), out);
  return out;
}

TEST(CharcodeFile, CellsAndErrors) {
  const struct {
    const char* name;
    std::string data;
    int result;
    std::vector<std::string> cells; // codes 00h, 01h, ... as the table holds them afterwards
  } cases[] = {
      {"single bytes and their fillers", "a.b.", kCharcodeOk, {"a", "b", "\xFF", "\xFF"}},
      {"separators before a cell", "\r\na.\t\tb.", kCharcodeOk, {"a", "b", "\xFF"}},
      {"a double-byte character", "\x81\x50z.", kCharcodeOk, {"\x81\x50", "z", "\xFF"}},
      {"a filler that is no lead byte", "a\xA1", kCharcodeOk, {"a", "\xFF"}},
      {"the last cell without its filler", "a.b", kCharcodeOk, {"a", "b", "\xFF"}},
      {"half a double-byte character at the end", "a.\x81", kCharcodeOk, {"a", "\xFF", "\xFF"}},
      // The cells before an error stay; the rest keep the initial table (spaces below 20h).
      {"a line feed as second byte", "a.b\n", kCharcodeBrokenCell, {"a", " ", " "}},
      {"a tab as second byte", "\t\tx\t", kCharcodeBrokenCell, {" ", " "}},
      {"a lead byte after a single byte", "a.b\x81", kCharcodeStrayLead, {"a", " ", " "}},
  };
  for (const auto& c : cases) {
    CharTable t;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.data.data());
    EXPECT_EQ(charcode_parse(t, bytes, c.data.size()), c.result) << c.name;
    for (size_t code = 0; code < c.cells.size(); ++code)
      EXPECT_EQ(cell(t, static_cast<int>(code)), c.cells[code]) << c.name << " code " << code;
    EXPECT_EQ(cell(t, 0x41), c.result == kCharcodeOk ? "\xFF" : "A") << c.name;
  }
}

TEST(CharcodeFile, MessagesAtStartUp) {
  TempDir home;
  Machine m;
  RecordingFrontEnd fe;
  m.frontend = &fe;
  m.program_dir = home.path().string();
  EXPECT_EQ(charcode_load_file(m), kCharcodeOpenError);

  std::string broken(0x41 * 2, ' ');
  broken += "Q\n";
  write_file(home / "kite2000_charcode.txt", std::vector<uint8_t>(broken.begin(), broken.end()));
  EXPECT_EQ(charcode_load_file(m), kCharcodeBrokenCell);
  EXPECT_EQ(cell(m.charcode, 0x40), " ") << "cells read before the error stay";
  EXPECT_EQ(cell(m.charcode, 0x41), "A") << "the initial table from the error on";

  write_file(home / "kite2000_charcode.txt", {'x', ' ', 'y', 0xE0});
  EXPECT_EQ(charcode_load_file(m), kCharcodeStrayLead);
  EXPECT_EQ(cell(m.charcode, 0x00), "x");

  const std::vector<std::string> expected = {
      "Initializing Copy/Paste: kite2000_charcode.txt Open Failed (warning)",
      "Initializing Copy/Paste: kite2000_charcode.txt Read Failed or Illegal Data (code=4) "
      "(warning)",
      "Initializing Copy/Paste: kite2000_charcode.txt Read Failed or Illegal Data (code=5) "
      "(warning)"};
  EXPECT_EQ(fe.messages, expected);
}

TEST(CharcodeTable, HostCharacterToMzCode) {
  CharTable t;
  t.cell[0x00][0] = 'Q';  // a match on code 00h counts as none
  t.cell[0x7E][0] = 0x81; // an overline
  t.cell[0x7E][1] = 0x50;
  t.cell[0xC1][0] = 0xC1; // half-width katakana TI
  t.cell[0x90][0] = 'A';  // a later copy of A: the first code wins
  const struct {
    std::string character;
    int code;
  } cases[] = {
      {"\n", 0x0D},   {"\t", 0x1A},     {" ", 0x20}, {"\r", -1}, {std::string(1, '\0'), -1},
      {"A", 0x41},    {"}", 0x7D},      {"~", -1},   {"Q", -1},  {"\x81\x50", 0x7E},
      {"\xC1", 0xC1}, {"\x81\x51", -1},
  };
  for (const auto& c : cases) {
    const auto first = static_cast<uint8_t>(c.character[0]);
    const auto second = c.character.size() > 1 ? static_cast<uint8_t>(c.character[1]) : 0;
    EXPECT_EQ(charcode_to_mz(t, first, second), c.code) << c.character;
  }
}

// The table installed beside the program loads cleanly, every character in it is proper CP932
// and leads back to its own code, and ASCII and the katakana sit at their own codes.
TEST(CharcodeTable, ShippedTable) {
  Machine m;
  ASSERT_EQ(charcode_load(m.charcode, (program_dir() / "kite2000_charcode.txt").string()),
            kCharcodeOk);
  for (int code = 0; code < 256; ++code) {
    const std::string host = cell(m.charcode, code);
    ASSERT_FALSE(host.empty()) << code;
    EXPECT_EQ(cp932_to_utf8(host).find("\xEF\xBF\xBD"), std::string::npos) << code;
    if (host == " ") continue;
    const auto second = host.size() > 1 ? static_cast<uint8_t>(host[1]) : 0;
    EXPECT_EQ(charcode_to_mz(m.charcode, static_cast<uint8_t>(host[0]), second), code) << code;
    if ((code >= 0x21 && code <= 0x7D) || (code >= 0xA1 && code <= 0xDF)) {
      EXPECT_EQ(host, std::string(1, static_cast<char>(code))) << code;
    }
  }
  EXPECT_EQ(cp932_to_utf8(cell(m.charcode, 0xB1)), "\xEF\xBD\xB1"); // U+FF71
  EXPECT_EQ(cp932_to_utf8(cell(m.charcode, 0x7E)), "\xEF\xBF\xA3"); // U+FFE3
  EXPECT_EQ(cell(m.charcode, 0x00), " ");
}

// The graphic codes copy as the characters the default fonts draw for them, where CP932 has
// them, and host text with those characters pastes back to the same codes. Host characters that
// CP932 holds in one place lead to one code: the yen sign is the backslash's byte in CP932 and
// stays code 5Ch, the full-width yen sign is 91h; both double vertical lines are 80h.
TEST(CharcodeTable, ShippedTableGraphicCharacters) {
  Machine m;
  ASSERT_EQ(charcode_load(m.charcode, (program_dir() / "kite2000_charcode.txt").string()),
            kCharcodeOk);
  const struct {
    int code;
    const char* utf8; // as copied
  } copies[] = {
      {0x80, "∥"}, {0x81, "↓"}, {0x82, "↑"}, {0x83, "→"},  {0x84, "←"},  {0x89, "┝"},
      {0x8A, "┥"}, {0x8E, "┿"}, {0x90, "━"}, {0x91, "￥"}, {0x92, "￡"}, {0x93, "●"},
      {0x94, "○"}, {0x95, "┐"}, {0x96, "┘"}, {0x97, "┌"},  {0x98, "└"},  {0x99, "┼"},
      {0x9A, "│"}, {0x9B, "─"}, {0x9C, "┴"}, {0x9D, "┬"},  {0x9E, "┤"},  {0x9F, "├"},
      {0xFF, "π"}, {0x1F, " "}, {0x85, " "}, {0x8B, " "},  {0xE0, " "},
  };
  for (const auto& c : copies) EXPECT_EQ(cp932_to_utf8(cell(m.charcode, c.code)), c.utf8) << c.code;

  const struct {
    const char* utf8; // as pasted
    int code;
  } pastes[] = {{"┌", 0x97},  {"‖", 0x80}, {"∥", 0x80}, {"¥", 0x5C}, {"￥", 0x91},
                {"\\", 0x5C}, {"£", 0x92}, {"π", 0xFF}, {"A", 0x41}, {"ｱ", 0xB1}};
  for (const auto& p : pastes) {
    std::string host;
    ASSERT_EQ(cp932_from_utf8(p.utf8, host), 0u) << p.utf8;
    const auto second = host.size() > 1 ? static_cast<uint8_t>(host[1]) : 0;
    EXPECT_EQ(charcode_to_mz(m.charcode, static_cast<uint8_t>(host[0]), second), p.code) << p.utf8;
  }
}

TEST(TextCp932, BothWays) {
  std::string out;
  EXPECT_EQ(cp932_from_utf8("A~\\\xEF\xBD\xB1\xE6\xBC\xA2", out), 0u); // A ~ \ katakana A, kan
  EXPECT_EQ(out, "A~\\\xB1\x8A\xBF");
  EXPECT_EQ(cp932_to_utf8(out), "A~\\\xEF\xBD\xB1\xE6\xBC\xA2");

  // An emoji CP932 lacks and a stray continuation byte are left out and counted.
  EXPECT_EQ(cp932_from_utf8("a\xF0\x9F\x98\x80"
                            "b\x80"
                            "c",
                            out),
            2u);
  EXPECT_EQ(out, "abc");

  // Bytes that start no CP932 character, and a lead byte cut off at the end.
  EXPECT_EQ(cp932_to_utf8("a\xA0"
                          "b\x81"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

} // namespace
} // namespace kite::test
