// qdboard — the Sharp MZ-1E18 Quick Disk interface, seen from its software.
//
// The drive is not modelled bit by bit. The MZ-1E18's software drives a Z80 SIO on ports D0h
// (data) to D3h; the board keeps the last control writes (at most 17) and recognises the steps
// of a Quick Disk read in them: motor on and off, wait for ready, three kinds of
// synchronisation, receive a block. It answers with the status values those steps wait for and
// delivers the blocks of the medium through D0h. The medium is built from a file of tape
// records (".q20" or ".mzt") when it is inserted, and is read-only.
//
// Optionally the board also holds the MZ-1E18's IPL ROM ("qdboard.rom" in the program
// directory) behind ports F8h/F9h, which the internal IPL's S-RAM/ROM boot reads.
//
// Threads: the port handlers run on the emulation thread; inserting, ejecting, the dialog and
// the exit on the user-interface thread with the machine held. The status line asks whether a
// medium is in and the motor runs from the timer thread: those two are atomics.
#include "board_support.h"

#include "common/byte_order.h"
#include "common/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kite::get_le16;
using kite::put_le16;

constexpr size_t kRomBytes = 0x8000;
constexpr uint32_t kRomMask = 0x7FFF;
constexpr size_t kMaxFileBytes = 65536;
// Room for the blocks of the largest file: a record of 128 + n file bytes becomes 74 + n.
constexpr size_t kImageBytes = 65604;
constexpr size_t kGroupExtra = 74; // a record's group: its body plus this much
constexpr size_t kHistorySize = 17;
constexpr size_t kEndOfList = SIZE_MAX;

constexpr uint8_t kData = 0xD0;
constexpr uint8_t kControlA = 0xD2;
constexpr uint8_t kControlB = 0xD3;
constexpr uint8_t kRomAddress = 0xF8;
constexpr uint8_t kRomData = 0xF9;

constexpr const char* kRomFile = "qdboard.rom";
constexpr const char* kLogFile = "qdboard.log";

uint8_t qd_port_in(uint8_t port);
void qd_port_out(uint8_t port, uint8_t value);

struct Write {
  uint8_t port, value;
  bool operator==(const Write&) const = default;
};

// One tape record as it went into the image.
struct Record {
  uint8_t attribute = 0;
  char name[18] = {};
  uint16_t size = 0; // body bytes in the image
  uint16_t load = 0, exec = 0;
  size_t group = 0; // offset of its group in the image
};

struct Qd {
  BoardInfo info = kite::board::make_info("ADD40C64-535F-49a3-9DA8-4BFE5F640449",
                                          "MZ-1E18 by SHARP", "Quick Disk I/F Board", qd_port_in,
                                          qd_port_out, kData, 4, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;

  uint8_t rom[kRomBytes] = {};
  bool rom_present = false;
  uint32_t rom_address = 0;

  std::string file_name; // "FileName"
  std::atomic<int> inserted{0};
  std::atomic<int> motor{0};
  bool ready_armed = false;
  bool sync_mode3 = false;
  uint8_t status_port = 0; // the control port whose read gives status_value (0: none)
  uint8_t status_value = 0;
  Write history[kHistorySize] = {};
  size_t history_count = 0;

  std::vector<uint8_t> image = std::vector<uint8_t>(kImageBytes);
  std::vector<size_t> blocks; // block offsets in delivery order, then kEndOfList
  std::vector<Record> records;
  size_t list_position = 0;
  size_t pointer = 0;     // next byte of the image through D0h
  uint32_t delivered = 0; // reads of D0h since the block started

  int sound_enabled = 1; // "EnableSound"
  FILE* log = nullptr;   // open while "Debug" is set
  std::mutex log_lock;

  std::string label; // the dialog's file line
};

Qd board;

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) {
  if (!board.log) return;
  std::lock_guard g(board.log_lock);
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::fprintf(board.log, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  va_list args;
  va_start(args, format);
  std::vfprintf(board.log, format, args);
  va_end(args);
  std::fputc('\n', board.log);
  std::fflush(board.log);
}

void play(const char* file_name) {
  if (board.sound_enabled) board.host.play_sound(file_name);
}

// --- The medium ------------------------------------------------------------------------------

// Reads the whole file (at most kMaxFileBytes); false, after telling the user, when it is no
// usable image.
bool read_medium(const std::string& path, std::vector<uint8_t>& bytes) {
  kite::ReadOpen file = kite::open_regular_for_read(path);
  if (file.fd < 0) {
    board.host.report("Cannot read the Quick Disk image " + path + " (" +
                      kite::file_error_text(file.error) + "); the drive stays empty.");
    return false;
  }
  bytes.resize(kMaxFileBytes + 1);
  size_t have = 0;
  bool failed = false;
  while (have < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(file.fd);
  bytes.resize(have);
  const char* why = nullptr;
  if (failed)
    why = "could not be read";
  else if (have == 0)
    why = "is empty";
  else if (have > kMaxFileBytes)
    why = "is larger than 65,536 bytes";
  if (!why) return true;
  board.host.report("The Quick Disk image " + path + " " + why + "; the drive stays empty.");
  return false;
}

// Turns the tape records of the file into the medium's blocks. Each record (a 128-byte header
// and its body) becomes one group of 74 + size bytes:
//   +0 08h for the first group, else 00h;  +1 header block: 00h, 0040h, attribute, name (17),
//   0 (2), size, load address, execution address, 0 (38);  +68 data block: 05h (attribute 01h
//   or 02h) or 07h, size, the body;  then 3 zero bytes.
// A header that claims more than the file holds gives a record as long as the file goes, and
// its size fields say so (the software reads no more than they say). A header cut by the end
// of the file reads as zeros where the file ends.
void convert_records(const std::vector<uint8_t>& file) {
  size_t at = 0;    // in the file
  size_t group = 0; // in the image
  board.blocks.push_back(0);
  do {
    uint8_t header[128] = {};
    std::memcpy(header, file.data() + at, std::min<size_t>(128, file.size() - at));
    const size_t claimed = get_le16(header + 0x12);
    const size_t body_at = at + 128;
    const size_t available = body_at < file.size() ? file.size() - body_at : 0;
    const size_t size = std::min(claimed, available);
    if (group + kGroupExtra + size > kImageBytes) break; // cannot happen for 64 KB; never past it

    uint8_t* g = board.image.data() + group;
    g[0] = group == 0 ? 0x08 : 0x00;
    g[1] = 0x00;
    put_le16(g + 2, 0x0040);
    std::memcpy(g + 4, header, 18); // attribute and name
    put_le16(g + 24, static_cast<uint16_t>(size));
    std::memcpy(g + 26, header + 0x14, 4); // load and execution address
    g[68] = header[0] == 0x01 || header[0] == 0x02 ? 0x05 : 0x07;
    put_le16(g + 69, static_cast<uint16_t>(size));
    if (size) std::memcpy(g + 71, file.data() + body_at, size);

    Record r;
    r.attribute = header[0];
    // The name ends at its first 0Dh, as the machine writes it.
    for (int i = 0; i < 17 && header[1 + i] != 0x0D && header[1 + i] != 0; i++)
      r.name[i] = static_cast<char>(header[1 + i]);
    r.size = static_cast<uint16_t>(size);
    r.load = get_le16(header + 0x14);
    r.exec = get_le16(header + 0x16);
    r.group = group;
    board.records.push_back(r);
    board.blocks.push_back(group + 1);
    board.blocks.push_back(group + 68);
    log_line("File=%s (Size=%04x,StartAdr=%04x,JumpAdr=%04x)", r.name, r.size, r.load, r.exec);

    group += kGroupExtra + size;
    at = body_at + claimed;
  } while (at < file.size());
  board.blocks.push_back(kEndOfList);
}

void qd_load_image(const std::string& path) {
  std::fill(board.image.begin(), board.image.end(), 0);
  board.blocks.clear();
  board.records.clear();
  board.list_position = 0;
  board.pointer = 0;
  board.delivered = 0;
  board.inserted = 0;
  std::vector<uint8_t> file;
  if (!read_medium(path, file)) return;
  convert_records(file);
  board.inserted = 1;
}

// Copies the first record into main memory from address 0 when it is a machine-code program
// that loads and starts at 0. True when copied.
bool exec_image() {
  log_line("ExecQdImage");
  if (!board.inserted || board.records.empty() || !board.host.services) return false;
  uint8_t* ram = board.host.services->GetMainRam(board.host.slot);
  const Record& r = board.records.front();
  if (!ram || r.attribute != 0x01 || r.load != 0 || r.exec != 0) return false;
  log_line("CopyToMainMemory %s", r.name);
  std::memcpy(ram, board.image.data() + r.group + 71, r.size);
  return true;
}

// --- The serial controller -------------------------------------------------------------------

void clear_history() { board.history_count = 0; }

void set_status(uint8_t port, uint8_t value) {
  board.status_port = port;
  board.status_value = value;
}

// The history holds exactly `before` and then the current write.
bool history_is(std::initializer_list<Write> before) {
  if (board.history_count != before.size() + 1) return false;
  size_t i = 0;
  for (const Write& w : before)
    if (!(board.history[i++] == w)) return false;
  return true;
}

bool matched(std::initializer_list<Write> before, const char* name) {
  if (!history_is(before)) return false;
  log_line("%s", name);
  return true;
}

// The next block: the start of the medium right after a ready, then the header block and the
// data block of each record in turn, and after the last the same order again.
void start_next_block() {
  const size_t entry =
      board.list_position < board.blocks.size() ? board.blocks[board.list_position] : kEndOfList;
  if (entry == kEndOfList) {
    board.pointer = 0;
    board.list_position = 1;
    board.sync_mode3 = false;
  } else {
    board.pointer = entry;
    board.list_position++;
  }
  board.delivered = 0;
}

void control_a(uint8_t value) {
  constexpr uint8_t A = kControlA, B = kControlB;
  switch (value) {
  case 0x01:
    clear_history();
    set_status(A, 0x08);
    break;
  case 0x10:
    if (board.ready_armed) {
      set_status(A, board.inserted ? 0x08 : 0x00);
      board.ready_armed = false;
      clear_history();
      board.list_position = 0;
      board.pointer = 0;
    } else if (matched({{B, 0x05}, {B, 0x82}, {A, 0x03}, {A, 0xD3}}, "SYNCL1")) {
      set_status(A, 0x08);
      clear_history();
    } else if (matched({{A, 0x03}, {A, 0xC3}}, "SYNCL2")) {
      set_status(A, 0x01);
      clear_history();
      board.sync_mode3 = false;
    } else if (matched({{A, 0x03}, {A, 0xC9}}, "SYNCL3")) {
      set_status(A, 0x08);
      clear_history();
      board.sync_mode3 = true;
    } else if (matched({{B, 0x05}, {B, 0x80}}, "MTON")) {
      set_status(A, 0x08);
      clear_history();
      play("qdseek.wav");
      board.motor = 1;
    } else if (board.sync_mode3) {
      set_status(A, 0x08);
      clear_history();
    }
    break;
  case 0x16:
    if (matched({{A, 0x06}, {A, 0x16}, {A, 0x07}}, "Rx8Bit")) {
      clear_history();
      start_next_block();
    }
    break;
  case 0xD0:
    if (matched({{A, 0x58}, {A, 0x04}, {A, 0x10}, {A, 0x05}, {A, 0x04}, {A, 0x03}}, "SIOLD"))
      clear_history();
    break;
  default: board.sync_mode3 = false; break;
  }
}

void control_b(uint8_t value) {
  constexpr uint8_t A = kControlA, B = kControlB;
  switch (value) {
  case 0x02:
    if (matched({{B, 0x02}, {B, 0x81}}, "QDRDY")) {
      set_status(B, 0x80);
      board.ready_armed = true;
      clear_history();
    }
    break;
  case 0x05:
    if (matched({{A, 0x05}, {A, 0x60}}, "MTOFF")) {
      board.motor = 0;
      clear_history();
    }
    break;
  case 0x00: clear_history(); break;
  case 0x10:
    log_line("RDCRC");
    set_status(B, 0x08);
    clear_history();
    break;
  case 0x80:
    if (matched({{A, 0x58}, {B, 0x05}}, "LSINT")) clear_history();
    break;
  default: break;
  }
}

void qd_port_out(uint8_t port, uint8_t value) {
  // A full history starts again empty, without the write.
  if (board.history_count >= kHistorySize)
    clear_history();
  else
    board.history[board.history_count++] = {port, value};
  if (port == kControlA) control_a(value);
  if (port == kControlB) control_b(value);
}

uint8_t qd_port_in(uint8_t port) {
  if (port == kData) {
    if (board.delivered == 0) {
      board.delivered = 1;
      return 0x08;
    }
    // Reading runs on past the end of a block into the next bytes of the medium, as far as its
    // buffer goes; past that the port reads 00h and stays there.
    if (board.pointer >= board.image.size()) return 0x00;
    const uint8_t value = board.image[board.pointer++];
    log_line("  $%02X - %04X", value, board.delivered);
    board.delivered++;
    return value;
  }
  if (board.status_port != 0 && port == board.status_port) {
    const uint8_t value = board.status_value;
    if (board.sync_mode3) set_status(kControlA, 0x01);
    return value;
  }
  return 0x00;
}

// --- The IPL ROM -----------------------------------------------------------------------------

uint8_t qd_rom_in(uint8_t port) {
  if (port == kRomAddress) {
    board.rom_address = 0;
    return 0x00;
  }
  if (port == kRomData) {
    const uint8_t value = board.rom[board.rom_address];
    board.rom_address = (board.rom_address + 1) & kRomMask;
    return value;
  }
  return 0x00;
}

void qd_rom_out(uint8_t port, uint8_t value) {
  if (port == kRomAddress) board.rom_address = (value & 0x7Fu) << 8 | (board.rom_address & 0xFF);
  if (port == kRomData) board.rom_address = (board.rom_address & 0x7F00) | value;
}

// --- Start-up and the dialog -----------------------------------------------------------------

void start_up() {
  if (board.host.get_int("Debug") != 0 && !board.log) {
    const std::string path = board.host.file_path(kLogFile);
    board.log = std::fopen(path.c_str(), "a");
    if (!board.log)
      board.host.report("Cannot open the log " + path + " (" + std::strerror(errno) + ").");
  }
  log_line("IntializeBoard");
  board.file_name = board.host.get_string("FileName");
  if (!board.host.get_string("EnableSound").empty())
    board.sound_enabled = board.host.get_int("EnableSound");
  std::memset(board.rom, 0, sizeof board.rom);
  board.rom_present =
      kite::board::read_image(board.host.find_file(kRomFile), board.rom, kRomBytes) > 0;
  board.rom_address = 0;
}

const char* dialog_label() {
  board.label = board.inserted ? board.file_name : std::string("<Eject>");
  return board.label.c_str();
}

enum { kLabel = 1, kOpen = 2, kEject = 3 };

int32_t dialog_command(BoardDialog* dialog, int32_t control, void* window) {
  if (control == kOpen) {
    std::string path;
    const int32_t chosen = board.host.choose_file(window, "Select QD File", "MZ QD (*.q20)\n*.q20",
                                                  board.file_name, false, path);
    if (chosen == -2) board.host.report("The chosen file name is too long.");
    if (chosen != 1) return BOARD_COMMAND_STAY;
    board.file_name = path;
    qd_load_image(path);
  } else if (control == kEject) {
    board.inserted = 0;
    board.host.show_message(window, "MZ-1E18", "Eject QD File.");
  }
  dialog->controls[kLabel].text = dialog_label();
  return BOARD_COMMAND_STAY;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  log_line("ReIntializeBoard");
  if (board.rom_present && board.host.services) {
    log_line("Enable IPL Rom Ports");
    const BoardPortRange range = {qd_rom_in, qd_rom_out, kRomAddress, 2};
    board.host.services->RegisterPorts(board.host.slot, &range);
  }
  clear_history();
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  log_line("FinalizeBoard");
  board.host.write_int("EnableSound", board.sound_enabled);
  board.host.write_string("FileName", board.file_name);
  if (board.log) std::fclose(board.log);
  board.log = nullptr;
}

// The board keeps nothing in state files.
BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  *version = 0;
  *size = 0;
  *data = nullptr;
  return 1;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t, uint32_t, const void*) { return 1; }

BOARD_EXPORT void InfomationDialog(void* owner) {
  BoardDialogControl c[] = {
      {BOARD_CONTROL_GROUP, 0, "QD File", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, dialog_label(), 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_BUTTON, 0, "Open", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_BUTTON, BOARD_CONTROL_SAME_ROW, "Eject", 0, 0, 0, nullptr, 0},
  };
  BoardDialog dialog = {sizeof dialog,          "MZ-1E18 Custom Setting", "OK",   "Cancel", c,
                        sizeof c / sizeof c[0], dialog_command,           nullptr};
  // Open and Eject act at once; OK and Cancel only close the dialog.
  board.host.run_dialog(owner, dialog);
}

BOARD_EXPORT int32_t StrageDeviceCallback(int32_t device, int32_t, int32_t command, int32_t,
                                          int32_t, int32_t, void* arg4) {
  if (device != BOARD_DEVICE_QUICK_DISK) return 0;
  auto* answer = static_cast<int32_t*>(arg4);
  auto reply = [answer](int32_t value) {
    if (answer) *answer = value;
    return 1;
  };
  switch (command) {
  case BOARD_STORAGE_PRESENT: return reply(1);
  case BOARD_STORAGE_INSERTED: return reply(board.inserted);
  case BOARD_STORAGE_WRITABLE: return reply(0);
  case BOARD_STORAGE_ACCESS:
  case BOARD_STORAGE_RUNNING: return reply(board.motor);
  case BOARD_STORAGE_EJECT:
    if (board.inserted) play("qdeject.wav");
    board.inserted = 0;
    return 1;
  case BOARD_STORAGE_INSERT:
    // Quick Disk images and tape files alike are files of tape records.
    board.file_name = arg4 ? static_cast<const char*>(arg4) : "";
    qd_load_image(board.file_name);
    play("qdset.wav");
    return 1;
  case BOARD_STORAGE_EXECUTE: return reply(exec_image() ? 1 : 0);
  default: return 0;
  }
}

} // extern "C"
