// Intel HEX memory images and the text line reader they are read with.
#include "tape/tape_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kite {

namespace {

// Next byte of the file, or -1 at its end (or on a read error, which is kept in the reader).
int next_byte(TapeLineReader& in) {
  if (in.pos == in.len) {
    ssize_t n;
    do n = ::read(in.fd, in.buf, sizeof in.buf);
    while (n < 0 && errno == EINTR);
    if (n < 0) in.error = errno;
    if (n <= 0) return -1;
    in.pos = 0;
    in.len = static_cast<size_t>(n);
  }
  return in.buf[in.pos++];
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits at s (s is inside a zero-terminated line); -1 when they are not there.
int hex_byte(const char* s) {
  int hi = hex_digit(s[0]);
  if (hi < 0) return -1;
  int lo = hex_digit(s[1]);
  if (lo < 0) return -1;
  return hi << 4 | lo;
}

} // namespace

int read_text_line(TapeLineReader& in, char (&line)[kTapeLineSize]) {
  constexpr int kKept = kTapeLineSize - 2;
  int kept = 0;
  bool any = false;
  for (;;) {
    int c = next_byte(in);
    if (c < 0) {
      if (!any) return 0;
      break;
    }
    any = true;
    if (c == '\r') continue;
    if (c == '\n' || c == 0) break;
    // Characters past the kept ones are read and dropped, so the next line starts right.
    if (kept < kKept) line[kept++] = static_cast<char>(c);
  }
  line[kept++] = '\n';
  line[kept] = 0;
  return kept;
}

int hex_load(int fd, uint8_t* ram, size_t ram_size, char* message, size_t message_size) {
  TapeLineReader in;
  in.fd = fd;
  char line[kTapeLineSize];
  uint32_t extended = 0; // the last extended segment or linear address announced
  bool data = false;     // a data record stored a byte
  bool warned = false;   // the message holds a warning
  bool ended = false;    // the end record was reached
  int number = 1;
  for (; read_text_line(in, line) > 0; ++number) {
    if (line[0] != ':') continue;
    int field[4];
    for (int i = 0; i < 4; ++i) {
      field[i] = hex_byte(line + 1 + 2 * i);
      if (field[i] < 0) {
        std::snprintf(message, message_size, "File read error, length < 4 (line:%d)", number);
        return -1;
      }
    }
    const int count = field[0], type = field[3];
    const uint32_t address = static_cast<uint32_t>(field[1] << 8 | field[2]);
    unsigned sum = static_cast<unsigned>(field[0] + field[1] + field[2] + field[3]);
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      // Data under a non-zero extended address lies outside the memory this loader fills.
      uint64_t at = static_cast<uint64_t>(address) + static_cast<uint64_t>(i);
      if (at >= ram_size || (type == 0 && extended != 0)) {
        std::snprintf(message, message_size, "File read error, over address range (line:%d)",
                      number);
        return -1;
      }
      int byte = hex_byte(line + 9 + 2 * i);
      if (byte < 0) {
        std::snprintf(message, message_size, "File read error, no hex value found (line:%d)",
                      number);
        return -1;
      }
      if (type == 0) {
        ram[at] = static_cast<uint8_t>(byte);
        data = true;
      }
      value = (value << 8 | static_cast<uint32_t>(byte)) & 0xFFFF;
      sum += static_cast<unsigned>(byte);
    }
    int check = hex_byte(line + 9 + 2 * count);
    if (check < 0) {
      std::snprintf(message, message_size, "File read error, check sum value error (line:%d)",
                    number);
      return -1;
    }
    if (static_cast<unsigned>(check) != ((0x100 - (sum & 0xFF)) & 0xFF)) {
      std::snprintf(message, message_size, "File read error, check sum error (line:%d)", number);
      return -1;
    }
    if (type == 1) {
      ended = true;
      break;
    }
    switch (type) {
    case 0: break;
    case 2:
    case 4: extended = value; break;
    default:
      std::snprintf(message, message_size, "File read warning, skip unknown type %d (line:%d)",
                    type, number);
      warned = true;
      break;
    }
  }
  if (in.error) {
    std::snprintf(message, message_size, "File read error, %s (line:%d)", std::strerror(in.error),
                  number);
    return -1;
  }
  // Nothing to run: an empty file, plain text or random bytes are no program.
  if (!data) {
    std::snprintf(message, message_size, "File read error, no data record found");
    return -1;
  }
  // What was read loads, but a file without its end record may have been cut short.
  if (!ended) {
    const size_t used = warned ? std::strlen(message) : 0;
    std::snprintf(message + used, message_size - used, "%sFile read warning, no end record found",
                  warned ? "\n" : "");
  }
  return 0;
}

} // namespace kite
