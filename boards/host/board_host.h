// The board host: sixteen slots for extension board libraries, loaded from section "Plugin"
// of the settings file, with their ports installed at every machine reset.
#pragma once

#include "board_extensions.h"
#include "board_interface.h"
#include "common/periodic_timer.h"
#include "cpu/z80.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kite {

struct Machine;

// One slot; occupied while `library` is set. The exports are looked up once at load time.
struct BoardSlot {
  void* library = nullptr;
  BoardInfo* info = nullptr;
  InitializeBoardExProc* initialize = nullptr;
  ReIntializeBoardProc* reinitialize = nullptr;
  ReportCpuClockProc* report_clock = nullptr;
  InfomationDialogProc* dialog = nullptr;
  StateSaveOutputDataExProc* state_output = nullptr;
  StateSaveInputDataExProc* state_input = nullptr;
  FinalizeBoardProc* finalize = nullptr;
  StrageDeviceCallbackProc* storage = nullptr;
  ReceiveHostExtensionsProc* receive_extensions = nullptr;
  BoardCommandProc* command = nullptr;
  std::string path;       // the library as loaded
  std::string load_error; // why the slot's library was not taken (empty key: empty)
};

// Board handlers take no context, the processor's handlers do: the host installs its own
// trampolines with one of these records as context.
struct BoardPortBinding {
  BoardPortInHandler in = nullptr;
  BoardPortOutHandler out = nullptr;
};
struct BoardPageBinding {
  BoardPageReadHandler read = nullptr;
  BoardPageWriteHandler write = nullptr;
};
// A page handler of the machine handed to a board by GetMemoryPage, reached through a plain
// function of a fixed pool (the board cannot pass a context back).
struct NativePageRead {
  ReadHandler fn = nullptr;
  void* ctx = nullptr;
};
struct NativePageWrite {
  WriteHandler fn = nullptr;
  void* ctx = nullptr;
};

// Draws a board's settings dialog (board_extensions.h): 1 OK, 0 cancelled, -1 none shown. The
// front end that has windows sets one; without it boards learn that no dialog can be shown.
using BoardDialogRunner = int (*)(void* owner, BoardDialog* dialog);
// Shows a board's file chooser (board_extensions.h): 1 chosen, 0 cancelled, -2 the path does
// not fit the answer. Without it boards learn that no chooser can be shown.
using BoardFileChooserRunner = int (*)(void* owner, BoardFileChooser* chooser);

// A board's timer (SetTimer in board_extensions.h).
struct BoardTimer {
  void (*tick)(void* context) = nullptr; // null: no timer
  void* context = nullptr;
  int period_ms = 0;
  int64_t due_ms = 0;                  // on the machine's clock: the next tick
  std::unique_ptr<PeriodicTimer> wall; // on the wall clock: the thread that ticks
};

// What the boards' timers follow: a thread each on the wall clock (the desktop program), or the
// emulated clock, driven by the stepped driver (board_timers_fire).
enum class BoardTimerClock { Wall, Machine };

constexpr int kBoardPageBindings = 64;
constexpr int kNativePageHandlers = 32;

struct BoardHost {
  BoardSlot slot[BOARD_SLOT_COUNT];
  BoardHostServices services{};

  BoardPortBinding port_binding[256];                // indexed by port
  BoardPageBinding page_binding[kBoardPageBindings]; // one per distinct handler pair
  int page_bindings = 0;
  NativePageRead native_read[kNativePageHandlers];
  NativePageWrite native_write[kNativePageHandlers];
  int native_reads = 0;
  int native_writes = 0;

  Machine* owner = nullptr; // the machine the boards were loaded into

  // What the boards get beyond the service table (board_extensions.h).
  BoardHostExtensions extensions{};
  std::string program_directory; // the text extensions.program_directory points at
  // The texts of extensions.shared_directories, and its list of them ended by a null pointer.
  std::vector<std::string> shared_directories;
  std::vector<const char*> shared_directory_list;
  BoardDialogRunner dialog_runner = nullptr;
  BoardFileChooserRunner file_chooser = nullptr;
  // ReportError also shows a message box through the machine's front end (the desktop
  // program); it always writes the line to stderr.
  bool show_errors = false;
  std::atomic<int> reported_errors{
      0}; // failures the boards reported through ReportError (from any thread)

  // Set before board_load_all by a front end that fills slots for one run: a path used in
  // place of the slot's key of "Plugin" (relative to the current folder, as typed); an empty
  // one leaves the slot empty.
  std::optional<std::string> slot_override[BOARD_SLOT_COUNT];
  // The boards' settings writes are refused (0) and the settings file stays as it is (the
  // headless runner never writes it).
  bool keep_settings_file = false;

  // Chosen by the front end before board_load_all.
  BoardTimerClock timer_clock = BoardTimerClock::Wall;
  std::mutex timer_lock; // guards timer[] and timer_now_ms
  BoardTimer timer[BOARD_SLOT_COUNT];
  int64_t timer_now_ms = 0; // the machine's clock as the last board_timers_fire saw it

  BoardHost() = default;
  BoardHost(const BoardHost&) = delete;
  BoardHost& operator=(const BoardHost&) = delete;
  ~BoardHost();
};

// Start-up, once: makes `m` the running machine (running_machine, which the services use to
// find it), fills the service table, loads the library
// named by each key "0" to "15" of section "Plugin" (relative paths against the program
// directory) or by the slot's override, hands boards that ask for it the extension table,
// resets every board and reports the clock. A library that cannot be loaded or lacks
// BoardInfomationService or InitializeBoardEx leaves its slot empty, silently (the reason
// stays in the slot's load_error).
void board_load_all(Machine& m);

// Every machine reset, after the built-in devices installed their ports: installs each
// board's port range (a higher slot wins a shared port) and calls ReIntializeBoard.
void board_reset_all(Machine& m);

// Calls ReportCpuClock of every board with the configured clock.
void board_report_clock(Machine& m);

// Program exit, with emulation stopped: FinalizeBoard and unload, slot by slot; the board
// handlers are taken out of the port table and page map and the slot table is cleared.
void board_finalize_all(Machine& m);

// Offers a board command (BoardCommand in board_extensions.h) to the boards, slot 0 first:
// 1 done, 0 failed (the board reported why), -1 no loaded board knows the command. The caller
// holds the machine.
int board_command(Machine& m, const char* command, const std::string& argument);

// A board's timer (SetTimer): replaced, or stopped by a period of 0 or less or a null tick; no
// tick of the old timer runs once this returns. 1 running, 0 stopped.
int board_timer_set(Machine& m, int slot, int period_ms, void (*tick)(void*), void* context);

// The machine's clock (BoardTimerClock::Machine), for the driver: when the next board tick is
// due (INT64_MAX: none), and the ticks due at `now_ms` or before, each timer once, in slot
// order. The clock is `now_ms` from then on; a timer set later counts its period from it.
int64_t board_timers_next_due(Machine& m);
void board_timers_fire(Machine& m, int64_t now_ms);

// Slot queries; slot numbers outside 0..15 count as empty.
bool board_slot_occupied(const Machine& m, int slot);
int board_count(const Machine& m);

// A BoardInfo text field as the host reads it: up to its first NUL, never past its end.
std::string board_text(const char* field, size_t size);
template <size_t N> std::string board_text(const char (&field)[N]) { return board_text(field, N); }

// Builds the host service table (done by board_load_all).
void board_fill_services(BoardHostServices& services);
// Builds the extension table for the machine's program directory and an installed program's
// read-only folders (done by board_load_all).
void board_fill_extensions(BoardHost& host, const std::string& program_dir,
                           const std::vector<std::string>& shared_dirs = {});

} // namespace kite
