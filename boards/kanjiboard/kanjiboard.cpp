// kanjiboard — the Sharp MZ-1R13 Kanji ROM board: a 128 KB Kanji pattern ROM and a 16 KB
// dictionary ROM read 16 bits at a time through ports B8h-BBh.
//
// A is a word address (byte offset 2A), M selects the ROM (1 Kanji, 0 dictionary, whose
// offsets are taken modulo 16 KB). B8h/B9h read the even/odd byte of the word, BAh/BBh the
// same bytes with their bit order reversed; reading the odd byte steps the low byte of A,
// which wraps inside its 256-word block without carrying into the high byte. OUT B8h sets the
// low byte of A, B9h the high byte, BAh the ROM select (bit 0).
//
// The images come from "kanjiboard_kan.rom" (else "kanjiboard_kan25.rom") and
// "kanjiboard_dic.rom" of the program directory; what a file does not cover reads FFh. The
// files are never written. Threads: the port handlers run on the emulation thread; start-up
// and the state chunk on the user-interface thread with the machine held.
#include "board_support.h"

#include "common/file_io.h"

#include <cstring>
#include <unistd.h>

namespace {

using kite::get_le32;
using kite::put_le32;

constexpr uint32_t kKanjiBytes = 0x20000;
constexpr uint32_t kDictionaryBytes = 0x4000;
constexpr uint8_t kFirstPort = 0xB8;
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateSize = 8;

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct Kanji {
  BoardInfo info =
      kite::board::make_info("4F499AF5-B66D-44a6-9459-2C6F3EA87264", "MZ-1R13 by SHARP",
                             "Kanji Rom Board", port_in, port_out, kFirstPort, 4, 0);
  kite::board::HostLink host;
  uint8_t kanji[kKanjiBytes];
  uint8_t dictionary[kDictionaryBytes];
  uint16_t a = 0; // word address
  uint8_t m = 1;  // 1 Kanji ROM, 0 dictionary ROM
  uint8_t chunk[kStateSize] = {};
};

Kanji board;

uint8_t reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

uint8_t rom_byte(bool odd) {
  const uint32_t offset = 2u * board.a;
  if (board.m) return board.kanji[offset + odd];
  return board.dictionary[(offset & (kDictionaryBytes - 1)) + odd];
}

void step_low_byte() {
  board.a = static_cast<uint16_t>((board.a & 0xFF00) | ((board.a + 1) & 0xFF));
}

uint8_t port_in(uint8_t port) {
  const int reg = (port - kFirstPort) & 0xFF;
  if (reg > 3) return 0xFF;
  const bool odd = reg & 1;
  uint8_t value = rom_byte(odd);
  if (reg >= 2) value = reversed(value);
  if (odd) step_low_byte();
  return value;
}

void port_out(uint8_t port, uint8_t value) {
  switch ((port - kFirstPort) & 0xFF) {
  case 0: board.a = static_cast<uint16_t>((board.a & 0xFF00) | value); break;
  case 1: board.a = static_cast<uint16_t>((board.a & 0x00FF) | value << 8); break;
  case 2: board.m = value & 1; break;
  default: break;
  }
}

void start_up() {
  std::memset(board.kanji, 0xFF, sizeof board.kanji);
  std::memset(board.dictionary, 0xFF, sizeof board.dictionary);
  // The second name only when the first cannot be opened at all.
  std::string kanji = board.host.find_file("kanjiboard_kan.rom");
  const kite::ReadOpen probe = kite::open_regular_for_read(kanji);
  if (probe.fd >= 0)
    ::close(probe.fd);
  else
    kanji = board.host.find_file("kanjiboard_kan25.rom");
  kite::board::read_image(kanji, board.kanji, kKanjiBytes);
  kite::board::read_image(board.host.find_file("kanjiboard_dic.rom"), board.dictionary,
                          kDictionaryBytes);
  board.info.first_port = kFirstPort;
  board.a = 0;
  board.m = 1;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  board.a = 0;
  board.m = 1;
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {}
BOARD_EXPORT void InfomationDialog(void*) {}

BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  put_le32(board.chunk, board.a);
  put_le32(board.chunk + 4, board.m);
  *version = kStateVersion;
  *size = kStateSize;
  *data = board.chunk;
  return 1;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t version, uint32_t size, const void* data) {
  if (version > kStateVersion || size != kStateSize || !data) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  board.a = static_cast<uint16_t>(get_le32(bytes));
  board.m = bytes[4] & 1;
  return 1;
}

} // extern "C"
