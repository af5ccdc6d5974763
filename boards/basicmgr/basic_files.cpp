/*
 * Moves BASIC programs and binary blocks between a 64 KB memory image and MZT files, each a fixed
 * header followed by a body. A save builds the header bytes from MztFields and appends a body: for
 * BASIC, basic_body walks the linked lines and turns each link into a length; for a binary block,
 * the bytes from the load address. A load reads header and body through read_record and checks
 * that the block ends within 10000h before it copies anything. load_basic also runs relink to turn
 * the lengths back into absolute links, then writes the interpreter's pointer block. Every failure
 * puts a one-line reason in why.
 */
#include "basic_files.h"

#include "common/file_io.h"
#include "mzt_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kite::basicmgr {

namespace {

using board::get_le16;
using board::kMztHeaderSize;
using board::put_le16;

// Only the low 16 bits are printed, so the result always has four digits plus 'h', e.g. 0x515C
// gives "515Ch".
std::string hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value & 0xFFFFu);
  return text;
}

// Low byte first: 0x1234 appends 34h, then 12h.
void push_le16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The name field is filled with the end byte first, so a shorter name comes out padded and a
// longer one is cut to the field. The size is cut to 16 bits, which is why both save paths limit
// it beforehand.
std::vector<uint8_t> header_bytes(const MztFields& f) {
  std::vector<uint8_t> h(kMztHeaderSize, 0);
  h[board::kMztAttribute] = f.attribute;
  std::memset(&h[board::kMztName], board::kMztNameEnd, board::kMztNameSize);
  std::memcpy(&h[board::kMztName], f.name.data(), std::min(f.name.size(), board::kMztNameSize));
  put_le16(&h[board::kMztSize], static_cast<uint16_t>(f.size));
  put_le16(&h[board::kMztLoadAddress], f.load);
  put_le16(&h[board::kMztExecAddress], f.exec);
  return h;
}

MztFields fields_of(const uint8_t* h) {
  MztFields f;
  f.attribute = h[board::kMztAttribute];
  const auto* name = h + board::kMztName;
  // With no end byte the whole field becomes the name.
  const auto* end = std::find(name, name + board::kMztNameSize, board::kMztNameEnd);
  f.name.assign(name, end);
  f.size = get_le16(h + board::kMztSize);
  f.load = get_le16(h + board::kMztLoadAddress);
  f.exec = get_le16(h + board::kMztExecAddress);
  return f;
}

bool write_file(const std::string& path, std::vector<uint8_t> bytes, std::string& why) {
  // A nonzero code from replace_file becomes the text in why.
  const int error = replace_file(path, bytes.data(), bytes.size());
  if (error == 0) return true;
  why = file_error_text(error);
  return false;
}

// The header, and the body as long as the header says; a file shorter than that is damaged.
bool read_record(const std::string& path, MztFields& header, std::vector<uint8_t>& body,
                 std::string& why) {
  int error = 0;
  std::FILE* file = fopen_regular(path, &error);
  if (!file) {
    why = file_error_text(error);
    return false;
  }
  uint8_t h[kMztHeaderSize];
  bool ok = std::fread(h, 1, sizeof h, file) == sizeof h;
  if (ok) {
    header = fields_of(h);
    // The body is sized from the header's word; a size of 0 reads nothing and succeeds.
    body.assign(header.size, 0);
    ok = std::fread(body.data(), 1, body.size(), file) == body.size();
    if (!ok) why = "the file is shorter than its header's size " + hex4(header.size);
  } else {
    why = "the file is shorter than an MZT header";
  }
  std::fclose(file);
  return ok;
}

bool fits_memory(uint32_t address, uint32_t size, std::string& why) {
  // The sum is 32-bit, so it cannot wrap: 0xF000 + 0x1000 = 0x10000 fits exactly, and one byte
  // more fails.
  if (address + size <= kMemorySize) return true;
  why = "the block " + hex4(address) + " + " + hex4(size) + " runs past FFFFh";
  return false;
}

} // namespace

int kind_index(std::string_view text) {
  for (int i = 0; i < kKindCount; i++) {
    const std::string_view name = kKinds[i].name;
    // Equal lengths are required, so a prefix of a name does not match.
    if (name.size() == text.size() && strncasecmp(name.data(), text.data(), text.size()) == 0)
      return i;
  }
  // The fallback accepts a single digit from '0' up to the last index.
  if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kKindCount) return text[0] - '0';
  return -1;
}

bool read_header(const std::string& path, MztFields& out, std::string& why) {
  int error = 0;
  std::FILE* file = fopen_regular(path, &error);
  if (!file) {
    why = file_error_text(error);
    return false;
  }
  uint8_t h[kMztHeaderSize];
  const bool ok = std::fread(h, 1, sizeof h, file) == sizeof h;
  std::fclose(file);
  if (!ok) {
    why = "the file is shorter than an MZT header";
    return false;
  }
  out = fields_of(h);
  return true;
}

bool basic_body(const uint8_t* memory, uint16_t start, std::vector<uint8_t>& body,
                std::string& why) {
  // Marks each line address visited, so links that lead back to an earlier line are caught instead
  // of looping forever.
  std::vector<bool> seen(kMemorySize, false);
  body.clear();
  uint32_t line = start;
  for (;;) {
    // The link word at line and line+1 must lie inside memory.
    if (line + 2 > kMemorySize) {
      why = "the line at " + hex4(line) + " runs past FFFFh";
      return false;
    }
    const uint16_t link = get_le16(memory + line);
    if (link == 0) break;
    if (seen[line]) {
      why = "the links of the lines loop back to " + hex4(line);
      return false;
    }
    seen[line] = true;
    const uint32_t text = line + 4;
    uint32_t end = text;
    while (end < kMemorySize && end - text <= kMaxLineText && memory[end] != 0x0D) ++end;
    if (end >= kMemorySize || end - text > kMaxLineText) {
      why = "the line at " + hex4(line) + " has no end (0Dh)";
      return false;
    }
    // The line number, the text and its 0Dh, after their length counting the length word.
    const uint32_t stored = end + 1 - (line + 2);
    // Counts this line's length word and the final zero word, so a body that passes always fits
    // the header's size word.
    if (body.size() + 2 + stored + 2 > 0xFFFF) {
      why = "the program is longer than an MZT file can hold";
      return false;
    }
    push_le16(body, static_cast<uint16_t>(stored + 2));
    body.insert(body.end(), memory + line + 2, memory + end + 1);
    line = link;
  }
  push_le16(body, 0);
  return true;
}

bool relink(std::vector<uint8_t>& body, uint16_t start, uint32_t& chain_end, std::string& why) {
  uint32_t offset = 0;
  for (;;) {
    if (offset + 2 > body.size()) {
      why = "the lines run off the file's body before the end of the program";
      return false;
    }
    // Example with start 515Ch: a first length of 10 gives the link 5166h and moves offset to 10.
    const uint16_t length = get_le16(&body[offset]);
    if (length == 0) {
      chain_end = start + offset;
      return true;
    }
    const uint32_t next = start + offset + length;
    if (next > 0xFFFF) {
      why = "the lines run past FFFFh";
      return false;
    }
    // Lengths are overwritten as the walk goes, so a failure later on leaves the earlier lines
    // already linked.
    put_le16(&body[offset], static_cast<uint16_t>(next));
    offset += length;
  }
}

bool save_basic(const uint8_t* memory, uint16_t start, MztFields header, const std::string& path,
                std::string& why) {
  std::vector<uint8_t> body;
  if (!basic_body(memory, start, body, why)) return false;
  // The caller's size is replaced by the body's real length.
  header.size = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> bytes = header_bytes(header);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return write_file(path, std::move(bytes), why);
}

bool save_binary(const uint8_t* memory, const MztFields& header, const std::string& path,
                 std::string& why) {
  // The header's size word could not tell a longer block.
  if (header.size > 0xFFFF) {
    why = "the size " + std::to_string(header.size) + " does not fit an MZT header";
    return false;
  }
  if (!fits_memory(header.load, header.size, why)) return false;
  std::vector<uint8_t> bytes = header_bytes(header);
  bytes.insert(bytes.end(), memory + header.load, memory + header.load + header.size);
  return write_file(path, std::move(bytes), why);
}

bool load_binary(uint8_t* memory, uint16_t address, const std::string& path, std::string& why) {
  MztFields header;
  std::vector<uint8_t> body;
  if (!read_record(path, header, body, why) || !fits_memory(address, header.size, why))
    return false;
  // Copying comes last, after every check, so a failed load leaves memory as it was.
  std::copy(body.begin(), body.end(), memory + address);
  return true;
}

bool load_basic(uint8_t* memory, const Kind& kind, const std::string& path, std::string& why) {
  MztFields header;
  std::vector<uint8_t> body;
  uint32_t chain_end = 0;
  if (!read_record(path, header, body, why) || !fits_memory(kind.text_start, header.size, why) ||
      !relink(body, kind.text_start, chain_end, why))
    return false;
  std::copy(body.begin(), body.end(), memory + kind.text_start);
  // Pointer word i is text_end + 2i: with start 515Ch and size 20h, the words are 517Ch, 517Eh,
  // and so on.
  const uint32_t text_end = kind.text_start + header.size;
  for (int i = 0; i < kPointerWords; i++)
    put_le16(memory + kind.pointer_block + 2 * i, static_cast<uint16_t>(text_end + 2 * i));
  // Clearing starts at the zero word and stops at the end of memory even when fewer than 72 bytes
  // remain.
  const uint32_t clear_end = std::min(chain_end + kClearedBytes, kMemorySize);
  std::fill(memory + chain_end, memory + clear_end, 0);
  return true;
}

} // namespace kite::basicmgr
