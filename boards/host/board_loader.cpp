// Loading the board libraries into their slots, resetting them with the machine, and
// finalising them at exit.
#include "config/ini_file.h"
#include "host/board_host.h"
#include "host/board_ports.h"
#include "machine/machine.h"
#include "sound/sound.h"

#include <cstdio>
#include <dlfcn.h>

namespace kite {

namespace {

constexpr const char* kPluginSection = "Plugin";
constexpr int kPluginPathSize = 260; // the slot's library path: 259 characters at most

// Relative library paths name files of the program directory, or of an installed program's
// board folder (never the loader's search path, which would pick up whatever library of that
// name the system has).
std::string resolve_library_path(const Machine& m, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  if (m.program_dir.empty()) return "./" + path;
  return program_file(m, path);
}

template <typename Proc> Proc* find_export(void* library, const char* name) {
  return reinterpret_cast<Proc*>(dlsym(library, name));
}

void load_slot(Machine& m, int n) {
  BoardSlot& s = m.boards.slot[n];
  if (const auto& given = m.boards.slot_override[n]) {
    if (given->empty()) return;
    s.path = *given;
  } else {
    char key[8];
    std::snprintf(key, sizeof key, "%d", n);
    char value[kPluginPathSize] = {};
    if (m.settings.lookup(kPluginSection, key, "", value, sizeof value) <= 0) return;
    s.path = resolve_library_path(m, value);
  }
  void* library = dlopen(s.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    s.load_error = why ? why : "cannot be loaded";
    return;
  }
  auto* info_service = find_export<BoardInfomationServiceProc>(library, "BoardInfomationService");
  auto* initialize = find_export<InitializeBoardExProc>(library, "InitializeBoardEx");
  if (!info_service || !initialize) {
    s.load_error = info_service ? "no InitializeBoardEx" : "no BoardInfomationService";
    dlclose(library);
    return;
  }
  BoardInfo* info = nullptr;
  info_service(&info, n);
  if (!info) {
    // Without its record the board could not be reset, listed or saved.
    s.load_error = "no BoardInfo";
    dlclose(library);
    return;
  }
  s.info = info;
  s.library = library;
  s.initialize = initialize;
  s.reinitialize = find_export<ReIntializeBoardProc>(library, "ReIntializeBoard");
  s.report_clock = find_export<ReportCpuClockProc>(library, "ReportCpuClock");
  s.dialog = find_export<InfomationDialogProc>(library, "InfomationDialog");
  s.state_output = find_export<StateSaveOutputDataExProc>(library, "StateSaveOutputDataEx");
  s.state_input = find_export<StateSaveInputDataExProc>(library, "StateSaveInputDataEx");
  s.finalize = find_export<FinalizeBoardProc>(library, "FinalizeBoard");
  s.storage = find_export<StrageDeviceCallbackProc>(library, "StrageDeviceCallback");
  s.receive_extensions = find_export<ReceiveHostExtensionsProc>(library, "ReceiveHostExtensions");
  s.command = find_export<BoardCommandProc>(library, "BoardCommand");
  if (s.receive_extensions) s.receive_extensions(&m.boards.extensions);
  initialize(&m.boards.services);
}

} // namespace

void board_load_all(Machine& m) {
  BoardHost& host = m.boards;
  host.owner = &m;
  running_machine.store(&m);
  board_fill_services(host.services);
  board_fill_extensions(host, m.program_dir, m.shared_dirs);
  host.reported_errors = 0;
  for (BoardSlot& s : host.slot) s = BoardSlot{};
  for (int n = 0; n < BOARD_SLOT_COUNT; n++) load_slot(m, n);
  board_reset_all(m);
  board_report_clock(m);
}

void board_reset_all(Machine& m) {
  for (int n = 0; n < BOARD_SLOT_COUNT; n++) {
    BoardSlot& s = m.boards.slot[n];
    if (!s.library) continue;
    const BoardInfo& info = *s.info;
    board_install_ports(m, info.first_port, info.port_count, info.port_in, info.port_out);
    if (s.reinitialize) s.reinitialize();
  }
}

void board_report_clock(Machine& m) {
  for (BoardSlot& s : m.boards.slot)
    if (s.library && s.report_clock) s.report_clock(m.ctx.clock.nowZ80Clock);
}

void board_finalize_all(Machine& m) {
  for (int n = 0; n < BOARD_SLOT_COUNT; n++) {
    BoardSlot& s = m.boards.slot[n];
    if (!s.library) continue;
    if (s.finalize) s.finalize();
    // Nothing may call into the board once it has ended, whatever it left running.
    board_timer_set(m, n, 0, nullptr, nullptr);
    sound_source_set(m, n, nullptr, nullptr);
    if (s.finalize) dlclose(s.library);
  }
  // The unloaded boards' handlers would now point nowhere.
  board_remove_handlers(m);
  for (BoardSlot& s : m.boards.slot) s = BoardSlot{};
  Machine* expected = &m;
  running_machine.compare_exchange_strong(expected, nullptr);
  m.boards.owner = nullptr;
}

} // namespace kite
