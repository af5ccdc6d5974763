// The host's side of the boards' storage devices: the Quick Disk drive a board may provide,
// as the QD menu, the status line, the information screen and the quit question use it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kite {

struct Machine;

// Sends a command for the Quick Disk drive to the boards, slot 0 first, until one handles
// it. 1 when a board handled it, 0 when none did.
int board_storage_command(Machine& m, int command, int32_t arg1, int32_t arg2, int32_t arg3,
                          void* arg4);
// A query command's answer; 0 when no board handled it.
uint32_t board_storage_query(Machine& m, int command);

// A board provides a Quick Disk drive (the QD menu, status line and information screen show
// it only then).
bool board_qd_present(Machine& m);
// A medium is in the drive (enables the QD menu's Eject).
bool board_qd_inserted(Machine& m);

// The status line's field " QD:%c%c " ('-' empty, '+' inserted, '*' accessed; 'r' for a
// read-only medium), or empty without a drive. Called from the timer thread.
std::string board_qd_status_field(Machine& m);
// The information screen's line "QD: " with the file name or "<Eject>", or empty without a
// drive.
std::string board_qd_info_line(Machine& m);

// The quit question while the drive runs. 1: quitting may go on; 0: keep the program running.
int board_qd_confirm_quit(Machine& m);

// The QD menu's commands, run by the user-interface thread with emulation paused.
// Eject: 1 when a board took the command.
int board_qd_eject(Machine& m);

// What the "Change..." file chooser shows.
struct QdFileDialog {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters; // (label, pattern)
  int filter_index = 1;                                     // 1-based, preselected
  std::string default_extension;                            // empty: none
  std::string initial_path;                                 // the current Quick Disk file
};

// "Change...", first half: tells the board the medium is about to change. 1 when a board
// handled it: then show the chooser described by `dialog`; 0: nothing more to do.
int board_qd_change_begin(Machine& m, QdFileDialog& dialog);

// "Change...", second half, with the chosen file: 1 inserted; 0 the board did not take the
// change; -1 the extension is neither q20 nor mzt, -2 there is none, -3 the path does not fit
// the Quick Disk file name (each of these three after a message).
int board_qd_change_end(Machine& m, const std::string& path);

// A dropped Quick Disk image: stored as the Quick Disk file name and inserted as a Quick Disk
// image. 1 inserted, 0 no board took it, -3 as above.
int board_qd_insert_dropped(Machine& m, const std::string& path);

// A Quick Disk image given by name (the headless runner's --qd): stored as the Quick Disk file
// name and inserted, as a tape image when its extension is "mzt", else as a Quick Disk image.
// 1 when a board took it (whether the medium went in, board_qd_inserted tells), 0 no board
// took it, -3 as above.
int board_qd_insert(Machine& m, const std::string& path);

// The extension of the file name's last component after its last ".", or empty.
std::string board_file_extension(const std::string& path);

} // namespace kite
