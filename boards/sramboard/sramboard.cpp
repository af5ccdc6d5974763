// sramboard — the Sharp MZ-1R12, 32 KB of battery-backed static RAM behind three ports.
//
// B + 0: OUT sets the address high byte (7 bits), IN clears the address and reads 0;
// B + 1: OUT sets the address low byte, IN reads the byte at the address and steps it;
// B + 2: OUT writes the byte at the address and steps it, IN reads 0.
// The address wraps from 7FFFh to 0. The base B is F8h or 04h (setting "BaseAddress"); the
// handlers answer on both port sets, but only the configured one is installed. The internal
// IPL boots from this board through F8h and F9h (the "/" key).
//
// The battery is the file "sramboard.mem" of the program directory: read at start-up,
// written at exit through a replacement that keeps the old file on failure.
// Threads: the port handlers run on the emulation thread; start-up, the dialog, the state chunk
// and the exit on the user-interface thread with the machine held.
#include "board_support.h"

#include <cstring>

namespace {

using kite::get_le32;
using kite::put_le32;

constexpr uint32_t kBytes = 0x8000;
constexpr uint32_t kAddressMask = 0x7FFF;
constexpr int kHighBase = 248; // F8h
constexpr int kLowBase = 4;
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateSize = 8;
constexpr const char* kMemoryFile = "sramboard.mem";

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct Sram {
  BoardInfo info = kite::board::make_info("31DD2499-F757-481b-9BCA-F0C60733368B",
                                          "MZ-1R12 by SHARP", "32KByte S-RAM Extend Board", port_in,
                                          port_out, kHighBase, 3, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;
  int base_setting = kHighBase; // "BaseAddress", as the dialog left it
  uint8_t memory[kBytes] = {};
  uint32_t counter = 0;
  uint8_t chunk[kStateSize] = {};
};

Sram board;

int normalised_base(int value) { return value == kLowBase ? kLowBase : kHighBase; }

// The register of a port of either set: 0, 1, 2, or -1 for another port.
int reg_of(uint8_t port) {
  if (port >= kHighBase && port < kHighBase + 3) return port - kHighBase;
  if (port >= kLowBase && port < kLowBase + 3) return port - kLowBase;
  return -1;
}

uint8_t port_in(uint8_t port) {
  switch (reg_of(port)) {
  case 0: board.counter = 0; return 0;
  case 1: {
    const uint8_t value = board.memory[board.counter];
    board.counter = (board.counter + 1) & kAddressMask;
    return value;
  }
  default: return 0;
  }
}

void port_out(uint8_t port, uint8_t value) {
  switch (reg_of(port)) {
  case 0: board.counter = (value & 0x7Fu) << 8 | (board.counter & 0xFF); break;
  case 1: board.counter = (board.counter & 0x7F00) | value; break;
  case 2:
    board.memory[board.counter] = value;
    board.counter = (board.counter + 1) & kAddressMask;
    break;
  default: break;
  }
}

void start_up() {
  std::memset(board.memory, 0, sizeof board.memory);
  kite::board::read_image(board.host.file_path(kMemoryFile), board.memory, kBytes);
  board.base_setting = normalised_base(board.host.get_int("BaseAddress"));
  board.info.first_port = static_cast<uint8_t>(board.base_setting);
  board.counter = 0;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  board.counter = 0;
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  kite::board::write_image(board.host, board.host.file_path(kMemoryFile), board.memory, kBytes);
  board.host.write_int("BaseAddress", board.base_setting);
}

BOARD_EXPORT void InfomationDialog(void* owner) {
  BoardDialogControl c[] = {
      {BOARD_CONTROL_GROUP, 0, "Base I/O Address", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "$04 - $06", board.base_setting == kLowBase, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "$F8 - $FA", board.base_setting != kLowBase, 0, 0, nullptr, 0},
  };
  BoardDialog dialog = {
      sizeof dialog, "MZ-1R12 Custom Setting", "OK", "CANCEL", c, sizeof c / sizeof c[0], nullptr,
      nullptr};
  // A changed base is written at exit and installed at the next start.
  if (board.host.run_dialog(owner, dialog) == 1)
    board.base_setting = c[1].value ? kLowBase : kHighBase;
}

// The chunk carries the base the board answers on: a state saved with the board on the other
// port set is refused, and the counter stays as it is.
BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  put_le32(board.chunk, board.counter);
  put_le32(board.chunk + 4, board.info.first_port);
  *version = kStateVersion;
  *size = kStateSize;
  *data = board.chunk;
  return 1;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t version, uint32_t size, const void* data) {
  if (version > kStateVersion || size != kStateSize || !data) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (get_le32(bytes + 4) != board.info.first_port) return 0;
  board.counter = get_le32(bytes) & kAddressMask;
  return 1;
}

} // extern "C"
