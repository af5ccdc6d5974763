// board_support.h — what the board libraries of this project share: what the host handed a
// board (services, extensions, slot), the board's files in the program directory, and memory
// images read as far as they go and written through a replacement that keeps the old file.
//
// Not a board itself: a static library linked into each board library (position-independent).
#pragma once

#include "board_extensions.h"
#include "board_interface.h"
#include "common/byte_order.h"
#include "common/periodic_timer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kite::board {
// IntializeBoard's answer for a board's start-up: 1, or 0 when a start-up that answers says no.
template <class StartUp> int32_t run_start_up(StartUp start_up) {
  if constexpr (std::is_void_v<decltype(start_up())>) {
    start_up();
    return 1;
  } else {
    return start_up() ? 1 : 0;
  }
}
} // namespace kite::board

// The exports every board writes alike, for a board whose record `board` holds its BoardInfo
// `info` and its HostLink `host`, and whose `start_up()` reads its settings and files (and
// may answer whether the board can work: false makes IntializeBoard return 0):
// BoardInfomationService, ReceiveHostExtensions, IntializeBoard, InitializeBoardEx and
// ReportCpuClock (the boards have no use for the clock). Once per board, at file scope.
#define KITE_BOARD_COMMON_EXPORTS(board, start_up)                                                 \
  extern "C" {                                                                                     \
  BOARD_EXPORT int32_t BoardInfomationService(BoardInfo** info, int32_t slot) {                    \
    *info = &(board).info;                                                                         \
    (board).host.slot = slot;                                                                      \
    return 1;                                                                                      \
  }                                                                                                \
  BOARD_EXPORT void ReceiveHostExtensions(const BoardHostExtensions* extensions) {                 \
    (board).host.extensions = extensions;                                                          \
  }                                                                                                \
  BOARD_EXPORT int32_t IntializeBoard(void) { return kite::board::run_start_up(start_up); }        \
  BOARD_EXPORT int32_t InitializeBoardEx(const BoardHostServices* services) {                      \
    (board).host.services = services;                                                              \
    return IntializeBoard();                                                                       \
  }                                                                                                \
  BOARD_EXPORT void ReportCpuClock(int32_t) {}                                                     \
  }

namespace kite::board {

// What the host handed one board. Each board library keeps one; everything works, with the
// documented fallbacks, when the host gave no services or no extensions.
struct HostLink {
  int32_t slot = 0;
  const BoardHostServices* services = nullptr;
  const BoardHostExtensions* extensions = nullptr;

  // The board's file `name`: in the program directory when the host told where it is, else
  // the bare name (the current folder).
  std::string file_path(const char* name) const;
  // A file the board only reads (a font, a table, a ROM image): the one in the program
  // directory, else the first of an installed program's read-only folders that has it, else
  // file_path(name).
  std::string find_file(const char* name) const;
  // Those read-only folders, in the order they are searched (none for a build).
  std::vector<std::string> shared_directories() const;

  // The board's settings (its section of the settings file): 0 for a missing key or without
  // services; writes are best effort.
  int32_t get_int(const char* key) const;
  void write_int(const char* key, int32_t value) const;
  std::string get_string(const char* key) const; // up to 1023 bytes
  void write_string(const char* key, const std::string& text) const;

  // Tells the user about a failure: through the host (stderr, and a message box where there
  // is a window), or on stderr when the host offers no way.
  void report(const std::string& text) const;

  // Runs a settings dialog: 1 OK, 0 cancelled, -1 when the host cannot show one.
  int32_t run_dialog(void* owner, BoardDialog& dialog) const;

  // Asks the user for a file: 1 with the path in `path`, 0 cancelled, -1 no chooser can be
  // shown, -2 the path is too long for the host's answer.
  int32_t choose_file(void* owner, const char* title, const char* filters,
                      const std::string& initial, bool save, std::string& path) const;

  // A message that is no failure, where the program has a window.
  void show_message(void* owner, const char* title, const char* text) const;

  // Plays one of the program's board sounds by its file name: 0, or -1 when the host has none.
  int32_t play_sound(const char* file_name) const;

  // Calls tick(context) every period_ms through the host's timer (on the machine's time where
  // the host keeps it), or on a timer thread of the board's own on a host without one. A period
  // of 0 or less stops it; no tick runs once that call has returned.
  void set_timer(int32_t period_ms, void (*tick)(void*), void* context);

  // Adds the board's sound to the program's output (SetAudioSource): the output's rate, or 0
  // when there is none or the host cannot mix a board's sound. A null render removes it.
  int32_t set_audio_source(void (*render)(void*, int16_t*, int32_t, int32_t), void* context) const;

  std::unique_ptr<kite::PeriodicTimer> own_timer; // set_timer on a host without timers
};

// A BoardInfo with the texts copied in (cut to their fields) and every other field 0.
BoardInfo make_info(const char* identifier, const char* name, const char* description,
                    BoardPortInHandler in, BoardPortOutHandler out, uint8_t first_port,
                    uint8_t port_count, uint32_t flags);

// Reads up to `size` bytes of the file at `path` into `data`; bytes past the file's end stay
// as they were, bytes of the file past `size` are not read. A missing, unreadable or
// non-regular file reads nothing. Returns the number of bytes read.
size_t read_image(const std::string& path, uint8_t* data, size_t size);

// Writes `size` bytes as the file at `path`, through a temporary file renamed over the old one.
// On failure the old file stays as it was; 0 or an error code (kite::file_error_text).
int replace_image(const std::string& path, const void* data, size_t size);

// The same, and a failure is reported through `host`; false then.
bool write_image(const HostLink& host, const std::string& path, const void* data, size_t size);

// The report of a failed write: "Could not write PATH (REASON); the previous file is kept."
std::string write_failure_text(const std::string& path, int error);

} // namespace kite::board
