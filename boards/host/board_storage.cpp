/*
 * Forwards the host's Quick Disk requests to the board slots' storage entry points and turns their
 * answers into results for the menu, the status line, the information screen and the quit
 * question. Queries pass a uint32_t through arg4 for the handling board to fill. A disk change
 * takes two calls. board_qd_change_begin announces it and fills the chooser. board_qd_change_end
 * announces the choice, checks its extension, keeps the path in m.ctx.disk.qd_filename and inserts
 * it. That stored name is what the information line and the next chooser show.
 */
#include "host/board_storage.h"

#include "host/board_host.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstring>

namespace kite {

namespace {

constexpr const char* kTitle = "Kite-2000";

// ASCII-only lowering makes the extension checks case-blind, e.g. "GAME.Q20" gives "q20".
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void warn(Machine& m, const char* text) {
  if (m.frontend) m.frontend->message_box(text, kTitle, MsgButtons::Ok, MsgIcon::Warning);
}

// The status field treats only the answers 1 and 2 as inserted, whereas board_qd_inserted accepts
// any nonzero answer.
bool inserted_answer(uint32_t answer) { return answer == 1 || answer == 2; }

// Stores `path` as the Quick Disk file name; false (after a message) when it does not fit,
// since a cut name would later name another file.
bool store_qd_filename(Machine& m, const std::string& path) {
  // The buffer must also hold the terminator, so a buffer of N bytes takes at most N-1 characters.
  if (path.size() >= sizeof m.ctx.disk.qd_filename) {
    warn(m, "The file name is too long.");
    return false;
  }
  // Copying size()+1 bytes brings c_str()'s terminating zero along.
  std::memcpy(m.ctx.disk.qd_filename, path.c_str(), path.size() + 1);
  return true;
}

// The command's arg4 is void*, hence the const_cast; the path goes as arg4 and the medium kind as
// arg2.
int insert(Machine& m, const std::string& path, int kind) {
  return board_storage_command(m, BOARD_STORAGE_INSERT, 0, kind, 0,
                               const_cast<char*>(path.c_str()));
}

} // namespace

int board_storage_command(Machine& m, int command, int32_t arg1, int32_t arg2, int32_t arg3,
                          void* arg4) {
  // Slots are tried in array order and skipped without a library or storage entry; only a return
  // of exactly 1 stops the search, so any other value counts as not handled.
  for (const BoardSlot& s : m.boards.slot) {
    if (!s.library || !s.storage) continue;
    if (s.storage(BOARD_DEVICE_QUICK_DISK, 0, command, arg1, arg2, arg3, arg4) == 1) return 1;
  }
  return 0;
}

uint32_t board_storage_query(Machine& m, int command) {
  uint32_t answer = 0;
  // A board that handles the query but writes nothing still yields 0, since answer starts at 0.
  if (!board_storage_command(m, command, 0, 0, 0, &answer)) return 0;
  return answer;
}

bool board_qd_present(Machine& m) { return board_storage_query(m, BOARD_STORAGE_PRESENT) == 1; }

bool board_qd_inserted(Machine& m) {
  return board_qd_present(m) && board_storage_query(m, BOARD_STORAGE_INSERTED) != 0;
}

std::string board_qd_status_field(Machine& m) {
  if (!board_qd_present(m)) return {};
  bool writable = board_storage_query(m, BOARD_STORAGE_WRITABLE) != 0;
  bool inserted = inserted_answer(board_storage_query(m, BOARD_STORAGE_INSERTED));
  char state = '-';
  // Example: an inserted, read-only medium being accessed gives " QD:*r "; an empty drive gives "
  // QD:-  ".
  if (inserted) state = board_storage_query(m, BOARD_STORAGE_ACCESS) ? '*' : '+';
  char protect = inserted && !writable ? 'r' : ' ';
  return std::string(" QD:") + state + protect + ' ';
}

std::string board_qd_info_line(Machine& m) {
  if (!board_qd_present(m)) return {};
  // Here only 0 counts as ejected, unlike the status field's 1-or-2 test.
  if (board_storage_query(m, BOARD_STORAGE_INSERTED) == 0) return "QD: <Eject>";
  return std::string("QD: ") + board_text(m.ctx.disk.qd_filename);
}

int board_qd_confirm_quit(Machine& m) {
  if (!board_qd_present(m) || !board_storage_query(m, BOARD_STORAGE_RUNNING)) return 1;
  if (!m.frontend) return 1; // nobody to ask; the drive holds nothing that could be lost
  int answer = m.frontend->message_box("Now a quick disk drive is running. Quit OK ?", kTitle,
                                       MsgButtons::YesNoCancel, MsgIcon::Question);
  // No, Cancel or a closed box all give 0.
  return answer == kIdYes ? 1 : 0;
}

int board_qd_eject(Machine& m) {
  return board_storage_command(m, BOARD_STORAGE_EJECT, BOARD_EJECT_COMMAND, 0, 0, nullptr);
}

int board_qd_change_begin(Machine& m, QdFileDialog& dialog) {
  if (!board_storage_command(m, BOARD_STORAGE_EJECT, BOARD_EJECT_BEFORE_CHOOSE, 0, 0, nullptr))
    return 0;
  dialog.title = "Select a quick disk image file";
  dialog.filters = {{"MZ quick disk images (*.q20)", "*.q20"},
                    {"MZ Tape (*.mzt)", "*.mzt"},
                    {"All Files (*.*)", "*.*"}};
  dialog.initial_path = board_text(m.ctx.disk.qd_filename);
  // Example: an initial path "games/a.MZT" gives "mzt" and preselects filter 2; no extension or
  // "q20" preselects filter 1, matching the 1-based order above.
  std::string ext = lower(board_file_extension(dialog.initial_path));
  if (ext.empty() || ext == "q20") {
    dialog.filter_index = 1;
    dialog.default_extension = "q20";
  } else if (ext == "mzt") {
    dialog.filter_index = 2;
    dialog.default_extension = "mzt";
  } else {
    dialog.filter_index = 3;
    dialog.default_extension.clear();
  }
  return 1;
}

int board_qd_change_end(Machine& m, const std::string& path) {
  // The after-choose notice reaches the board before the path is checked, so it is sent even when
  // the file is then refused.
  if (!board_storage_command(m, BOARD_STORAGE_EJECT, BOARD_EJECT_AFTER_CHOOSE, 0, 0, nullptr))
    return 0;
  std::string ext = lower(board_file_extension(path));
  // Example: "disk" returns -2, "disk.d88" returns -1.
  if (ext.empty()) {
    warn(m, "A no extentions filename found");
    return -2;
  }
  if (ext != "q20" && ext != "mzt") {
    warn(m, "A unknown type filename extentions found.");
    return -1;
  }
  // The name is stored before the insert, so it changes even when no board takes the insert.
  if (!store_qd_filename(m, path)) return -3;
  return insert(m, path, ext == "mzt" ? BOARD_MEDIUM_TAPE : BOARD_MEDIUM_QUICK_DISK);
}

int board_qd_insert_dropped(Machine& m, const std::string& path) {
  if (!store_qd_filename(m, path)) return -3;
  // No extension check: a dropped file always goes in as a Quick Disk image.
  return insert(m, path, BOARD_MEDIUM_QUICK_DISK);
}

int board_qd_insert(Machine& m, const std::string& path) {
  if (!store_qd_filename(m, path)) return -3;
  const bool tape = lower(board_file_extension(path)) == "mzt";
  return insert(m, path, tape ? BOARD_MEDIUM_TAPE : BOARD_MEDIUM_QUICK_DISK);
}

std::string board_file_extension(const std::string& path) {
  size_t name = path.find_last_of('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  // Only '/' separates components. "dir.v2/image" gives empty because the dot lies before the
  // name, "file." gives empty, and ".hidden" gives "hidden".
  if (dot == std::string::npos || dot < name) return {};
  return path.substr(dot + 1);
}

} // namespace kite
