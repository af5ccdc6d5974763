// ramext — the I-O DATA 320 KB extension RAM board, up to four of them.
//
// A port-addressed memory, not mapped into the Z80's address space: board k answers on ports
// base + 4k .. base + 4k + 3. The first three load a 19-bit address pointer (bits 0-7, 8-15,
// 16-18); the fourth reads or writes the byte at the pointer, which then steps, wrapping from
// 7FFFFh to 0. Only 320 KB (0 .. 4FFFFh) exist: beyond them reads give FFh and writes are lost,
// and the pointer still steps.
//
// The memory of each board is kept between runs in "ramextEMM0.MEM" .. "ramextEMM3.MEM" of the
// program directory, written at exit through a replacement that keeps the old file on failure.
// Threads: the port handlers run on the emulation thread; start-up, the dialog, the state chunk
// and the exit on the user-interface thread with the machine held.
#include "board_support.h"

#include <cstdio>
#include <cstring>

namespace {

using kite::get_le32;
using kite::put_le32;

constexpr int kMaxBoards = 4;
constexpr uint32_t kBoardBytes = 0x50000; // 320 KB
constexpr uint32_t kPointerMask = 0x7FFFF;
constexpr int kSaveAtExit = 1;
constexpr int kNoSave = 2;
constexpr int kDefaultBase = 0xA0;
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateSize = 4 * kMaxBoards;

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct Ramext {
  BoardInfo info = kite::board::make_info("F69F0E1A-DB72-45e2-B698-77BEC81843E8",
                                          "ramext by I-O DATA", "320KB Extension RAM Board",
                                          port_in, port_out, 0, 0, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;

  // Settings: ramextRamSave, ramextBaseAddress, ramextMaisuu.
  int save = kSaveAtExit;
  int base = kDefaultBase;
  int boards = kMaxBoards;

  uint8_t memory[kMaxBoards][kBoardBytes];
  uint32_t pointer[kMaxBoards] = {};
  uint8_t chunk[kStateSize] = {};
};

Ramext board;

std::string memory_file(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "ramextEMM%1.1d.MEM", k);
  return board.host.file_path(name);
}

void read_settings() {
  board.save = board.host.get_int("ramextRamSave");
  if (board.save != kSaveAtExit && board.save != kNoSave) {
    board.save = kSaveAtExit;
    board.base = kDefaultBase;
    board.boards = kMaxBoards;
    return;
  }
  board.base = board.host.get_int("ramextBaseAddress") & 0xFC;
  const int boards = board.host.get_int("ramextMaisuu");
  board.boards = boards < 1 ? 1 : boards > kMaxBoards ? kMaxBoards : boards;
}

void start_up() {
  read_settings();
  board.info.first_port = static_cast<uint8_t>(board.base);
  board.info.port_count = static_cast<uint8_t>(4 * board.boards);
  std::memset(board.pointer, 0, sizeof board.pointer);
  std::memset(board.memory, 0, sizeof board.memory);
  for (int k = 0; k < board.boards; k++)
    kite::board::read_image(memory_file(k), board.memory[k], kBoardBytes);
}

// The board and register a port decodes to, from the installed base; false for a board that
// the current setting does not fit (the dialog may have lowered it since the start).
bool decode(uint8_t port, int& k, int& reg) {
  const int offset = (port - board.info.first_port) & 0xFF;
  k = offset >> 2;
  reg = offset & 3;
  return k < board.boards;
}

uint8_t port_in(uint8_t port) {
  int k, reg;
  if (!decode(port, k, reg)) return 0;
  if (reg != 3) return 0xFF;
  uint32_t& p = board.pointer[k];
  const uint8_t value = p < kBoardBytes ? board.memory[k][p] : 0xFF;
  p = (p + 1) & kPointerMask;
  return value;
}

void port_out(uint8_t port, uint8_t value) {
  int k, reg;
  if (!decode(port, k, reg)) return;
  uint32_t& p = board.pointer[k];
  switch (reg) {
  case 0: p = (p & 0x7FF00) | value; break;
  case 1: p = (p & 0x700FF) | static_cast<uint32_t>(value) << 8; break;
  case 2: p = (p & 0x0FFFF) | static_cast<uint32_t>(value & 7) << 16; break;
  case 3:
    if (p < kBoardBytes) board.memory[k][p] = value;
    p = (p + 1) & kPointerMask;
    break;
  }
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  std::memset(board.pointer, 0, sizeof board.pointer);
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  if (board.save == kSaveAtExit) {
    // One report for all the files that failed (usually all of them, for the same reason).
    std::string failed;
    for (int k = 0; k < board.boards; k++) {
      const std::string path = memory_file(k);
      const int error = kite::board::replace_image(path, board.memory[k], kBoardBytes);
      if (error == 0) continue;
      if (!failed.empty()) failed += ' ';
      failed += kite::board::write_failure_text(path, error);
    }
    if (!failed.empty()) board.host.report(failed);
  }
  board.host.write_int("ramextRamSave", board.save);
  board.host.write_int("ramextBaseAddress", board.base);
  board.host.write_int("ramextMaisuu", board.boards);
}

BOARD_EXPORT void InfomationDialog(void* owner) {
  enum { kHigh = 2, kLow, kCount = 5, kSave = 8, kNoSaveButton };
  BoardDialogControl c[] = {
      {BOARD_CONTROL_GROUP, 0, "ベースアドレス", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, "＄", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHOICE, BOARD_CONTROL_SAME_ROW,
       "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\nA\nB\nC\nD\nE\nF", board.base >> 4, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHOICE, BOARD_CONTROL_SAME_ROW, "0\n4\n8\nC", (board.base & 0xF) >> 2, 0, 0,
       nullptr, 0},
      {BOARD_CONTROL_GROUP, 0, "サポート枚数", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHOICE, 0, "1\n2\n3\n4", board.boards - 1, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, BOARD_CONTROL_SAME_ROW, "枚", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_GROUP, 0, "RAMデータ保存・復元", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "行う", board.save == kSaveAtExit, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, BOARD_CONTROL_SAME_ROW, "行わない", board.save == kNoSave, 0, 0,
       nullptr, 0},
  };
  BoardDialog dialog = {sizeof dialog,          "RAMEXT設定", "OK",   "ｷｬﾝｾﾙ", c,
                        sizeof c / sizeof c[0], nullptr,      nullptr};
  if (board.host.run_dialog(owner, dialog) != 1) return;
  // The settings are written at exit; the installed ports move at the next start.
  board.base = (c[kHigh].value & 0xF) << 4 | (c[kLow].value & 3) << 2;
  board.boards = c[kCount].value < 0             ? 1
                 : c[kCount].value >= kMaxBoards ? kMaxBoards
                                                 : c[kCount].value + 1;
  board.save = c[kSave].value ? kSaveAtExit : kNoSave;
}

BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  for (int k = 0; k < kMaxBoards; k++) put_le32(board.chunk + 4 * k, board.pointer[k]);
  *version = kStateVersion;
  *size = kStateSize;
  *data = board.chunk;
  return 1;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t version, uint32_t size, const void* data) {
  if (version > kStateVersion || size != kStateSize || !data) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int k = 0; k < kMaxBoards; k++) board.pointer[k] = get_le32(bytes + 4 * k) & kPointerMask;
  return 1;
}

} // extern "C"
