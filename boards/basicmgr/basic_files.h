// basic_files.h — programs between the emulated 64 KB main memory and MZT files: BASIC text of
// the interpreters in the kinds table, and binary blocks.
//
// BASIC text in memory is a chain of lines [link][line number][text][0Dh], each link the address
// of the next line and a link of 0 the end. In the file each link is replaced by the line's
// length (counting the length word itself) and a zero word ends the program; loading links the
// lines again for the interpreter's text start and sets the interpreter's pointer block.
//
// Every operation checks everything before it acts: a failed load leaves memory as it was, a
// failed save writes no file (an existing file is replaced only by a complete one). On failure
// `why` says what was wrong, in one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kite::basicmgr {

constexpr uint32_t kMemorySize = 0x10000;
// The longest line text (between the line number and its 0Dh) a save accepts.
constexpr uint32_t kMaxLineText = 255;
// The pointer block: 37 words, text end + 0, + 2, ... + 72; and the bytes cleared after the chain.
constexpr int kPointerWords = 37;
constexpr uint32_t kClearedBytes = 72;

struct Kind {
  const char* name;
  uint8_t attribute;      // 1 binary, 2 BASIC text
  uint16_t text_start;    // BASIC kinds: where the first line is
  uint16_t pointer_block; // BASIC kinds: where the interpreter keeps its text pointers
};

// The kinds, in the order the dialog lists them; index 0 is the binary block.
inline constexpr Kind kKinds[] = {
    {"BINARY", 1, 0, 0},
    {"SB-5520", 2, 0x515C, 0x4F4E},
    {"MZ-1Z001", 2, 0x545C, 0x524E},
    {"MZ-1Z002", 2, 0x655C, 0x634E},
    {"MZ-1Z003", 2, 0x5DDD, 0x5B4E},
    {"SuperColorBASIC", 2, 0x74AF, 0x524E},
    {"HIMEJI BASIC 1.0", 2, 0x6300, 0x524E},
    {"KANJI BASIC SB-2000T", 2, 0x815C, 0x7F4E},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
constexpr int kBinaryKind = 0;

// A kind by its name (letter case ignored) or its index in decimal; -1 for neither.
int kind_index(std::string_view text);

// The fields of an MZT header.
struct MztFields {
  uint8_t attribute = 1;
  std::string name; // up to 17 bytes; stored padded with 0Dh, read up to the first 0Dh
  uint32_t size = 0;
  uint16_t load = 0;
  uint16_t exec = 0;
};

// The header of the file at `path`.
bool read_header(const std::string& path, MztFields& out, std::string& why);

// The file image of the BASIC text whose first line is at `start`: the relative lines and the
// final zero word. Fails for a line without 0Dh within kMaxLineText bytes of text or before the
// end of memory, links that loop or run past FFFFh, and a program longer than FFFFh bytes.
bool basic_body(const uint8_t* memory, uint16_t start, std::vector<uint8_t>& body,
                std::string& why);

// Links a file image of BASIC text for `start` in place; `chain_end` gets the address of the
// final zero word. Fails (the body may then be half linked) when the lines run off the body or
// past FFFFh before a zero word.
bool relink(std::vector<uint8_t>& body, uint16_t start, uint32_t& chain_end, std::string& why);

// Saves the BASIC text at `start` with `header` (its size is set from the body).
bool save_basic(const uint8_t* memory, uint16_t start, MztFields header, const std::string& path,
                std::string& why);
// Saves header.size bytes from header.load.
bool save_binary(const uint8_t* memory, const MztFields& header, const std::string& path,
                 std::string& why);
// Loads the body of the file at `address` (not the header's load address).
bool load_binary(uint8_t* memory, uint16_t address, const std::string& path, std::string& why);
// Loads the BASIC text of the file for `kind`: linked, with the pointer block set and the
// 72 bytes after the chain cleared.
bool load_basic(uint8_t* memory, const Kind& kind, const std::string& path, std::string& why);

} // namespace kite::basicmgr
