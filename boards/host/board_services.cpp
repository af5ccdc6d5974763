// The host service table handed to every board. Boards call without a context, so each
// service finds the machine through running_machine; the slot number names the board.
#include "config/ini_file.h"
#include "display/composer.h"
#include "host/board_host.h"
#include "host/board_ports.h"
#include "machine/machine.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace kite {

namespace {

// Null until board_load_all stores the machine and again after board_finalize_all clears it, so
// every service checks for it.
Machine* machine() { return running_machine.load(std::memory_order_acquire); }

// The settings section of the board in `slot`: its identifier. Null for an empty slot.
const BoardInfo* board_in_slot(const Machine* m, int32_t slot) {
  // Occupancy is checked before the slot array is indexed.
  if (!m || !board_slot_occupied(*m, slot)) return nullptr;
  return m->boards.slot[slot].info;
}

uint16_t GetMachineMode(int32_t) {
  Machine* m = machine();
  // 0xFFFF without a machine; otherwise 1 when mzmode is nonzero and 0 when it is zero.
  if (!m) return 0xFFFF;
  return m->ctx.run.mzmode.load(std::memory_order_relaxed) ? 1 : 0;
}

int32_t GetCpuClock(int32_t) {
  Machine* m = machine();
  return m ? m->ctx.clock.nowZ80Clock : -1;
}

uint8_t* GetMainRam(int32_t) {
  Machine* m = machine();
  return m ? m->ctx.blocks.main_ram : nullptr;
}

uint8_t* GetTextVram(int32_t) {
  Machine* m = machine();
  return m ? m->ctx.blocks.text_vram : nullptr;
}

int32_t GetGraphicsPlanes(int32_t, uint8_t** plane1, uint8_t** plane2, uint8_t** plane3) {
  Machine* m = machine();
  if (!m) return 0;
  // A null out-pointer is skipped; the result is still 1.
  uint8_t** out[3] = {plane1, plane2, plane3};
  for (int i = 0; i < 3; i++)
    if (out[i]) *out[i] = m->ctx.blocks.gram_plane[i];
  return 1;
}

// A board may have written video memory directly, past the composer: everything is drawn
// again, text and graphics, at the next paint.
int32_t UpdateScreen(int32_t) {
  Machine* m = machine();
  // Without a machine there is nothing to redraw, yet 1 is returned.
  if (!m) return 1;
  m->disp.gram_changed = 1;
  m->disp.planes_changed = 1;
  // The 2000 plane flag is raised only while mzmode is 0.
  if (m->ctx.run.mzmode.load(std::memory_order_relaxed) == 0) m->disp.planes_changed_2000 = 1;
  disp_redraw_text(m->disp);
  return 1;
}

int32_t Reserved6(int32_t, intptr_t, intptr_t) { return 0; }

int32_t RequestInterrupt(int32_t, int32_t vector) {
  Machine* m = machine();
  if (!m) return 0;
  // The vector is cut to its low byte: 0x1FF becomes 0xFF.
  return z80_request_interrupt(m->cpu, static_cast<uint8_t>(vector));
}

int32_t PortIn(int32_t, int32_t port) {
  Machine* m = machine();
  // Only the low byte of the port is used (0x1234 reads port 0x34); 0xFF when no machine runs.
  return m ? z80_in(m->cpu, static_cast<unsigned>(port) & 0xFF) : 0xFF;
}

int32_t PortOut(int32_t, int32_t port, int32_t value) {
  Machine* m = machine();
  if (m) z80_out(m->cpu, static_cast<unsigned>(port) & 0xFF, static_cast<uint8_t>(value));
  return 0;
}

// A board's key into the settings, and the settings file written at once: 1, or 0 when the
// key is refused or the file cannot be written (the key is written with the rest at exit).
int32_t write_profile(Machine& m, const std::string& section, const char* key, const char* text) {
  if (m.settings.set(section.c_str(), key, text) != 0) return 0;
  // A refused store still leaves the key set in memory.
  return m.settings.store() == 0 ? 1 : 0;
}

int32_t BoardGetProfileInt(int32_t slot, const char* key) {
  Machine* m = machine();
  const BoardInfo* info = board_in_slot(m, slot);
  if (!info || !key) return 0;
  // Read into 32 characters (at most 31 taken) and converted; 0 when absent.
  char value[32];
  // The board's identifier is its settings section; the empty default makes lookup report 0 when
  // the key is absent.
  if (m->settings.lookup(board_text(info->identifier).c_str(), key, "", value, sizeof value) == 0)
    return 0;
  return ini_decimal(value);
}

int32_t BoardGetProfileString(int32_t slot, const char* key, char* buffer, int32_t size) {
  Machine* m = machine();
  const BoardInfo* info = board_in_slot(m, slot);
  if (!info || !key || !buffer || size <= 0) return 0;
  // size must be positive; the lookup's own count is returned.
  return m->settings.lookup(board_text(info->identifier).c_str(), key, "", buffer, size);
}

int32_t BoardWriteProfileInt(int32_t slot, const char* key, int32_t value) {
  Machine* m = machine();
  const BoardInfo* info = board_in_slot(m, slot);
  // While keep_settings_file is set, writes are refused with 0.
  if (!info || !key || m->boards.keep_settings_file) return 0;
  // The value is stored as decimal text: -5 becomes "-5".
  return write_profile(*m, board_text(info->identifier), key, std::to_string(value).c_str());
}

int32_t BoardWriteProfileString(int32_t slot, const char* key, const char* text) {
  Machine* m = machine();
  const BoardInfo* info = board_in_slot(m, slot);
  if (!info || !key || !text || m->boards.keep_settings_file) return 0;
  return write_profile(*m, board_text(info->identifier), key, text);
}

int32_t GetMemoryPage(int32_t, BoardPageEntry* entry) {
  Machine* m = machine();
  if (!m || !entry) return 0;
  return board_get_page(*m, *entry);
}

int32_t SetMemoryPage(int32_t, const BoardPageEntry* entry) {
  Machine* m = machine();
  if (!m || !entry) return 0;
  return board_set_page(*m, *entry);
}

int32_t Reserved(int32_t, intptr_t) { return 0; }

// 9 while a machine runs, -1 otherwise.
int32_t GetHostVersion(int32_t) { return machine() ? 9 : -1; }

int32_t RegisterPorts(int32_t, const BoardPortRange* range) {
  Machine* m = machine();
  if (!m || !range) return 0;
  board_install_ports(*m, range->first, range->count, range->in, range->out);
  // Returns the count as given, so an empty range returns 0.
  return range->count;
}

// Extensions (board_extensions.h).

void ReportError(int32_t slot, const char* text) {
  Machine* m = machine();
  const BoardInfo* info = board_in_slot(m, slot);
  // The name falls back to "Board" when the slot is empty or the board's name is empty.
  std::string name = info ? board_text(info->name) : std::string("Board");
  if (name.empty()) name = "Board";
  const std::string line = text ? text : "";
  // The message goes to stderr even when no machine runs.
  std::fprintf(stderr, "kite2000: %s: %s\n", name.c_str(), line.c_str());
  std::fflush(stderr);
  if (!m) return;
  m->boards.reported_errors++;
  // Each error is counted, but a box is shown only with show_errors set and a frontend present.
  if (m->boards.show_errors && m->frontend)
    m->frontend->message_box(line, name, MsgButtons::Ok, MsgIcon::Warning);
}

int32_t RunDialog(int32_t slot, void* owner, BoardDialog* dialog) {
  Machine* m = machine();
  // -1 for an empty slot or a missing dialog runner.
  if (!m || !board_in_slot(m, slot) || !dialog || !m->boards.dialog_runner) return -1;
  return m->boards.dialog_runner(owner, dialog);
}

int32_t ChooseFile(int32_t slot, void* owner, BoardFileChooser* chooser) {
  Machine* m = machine();
  // The chooser must be large enough to include answer_size. The size test comes before answer and
  // answer_size in the condition, so those fields are read only when present.
  constexpr size_t kFirstSize = offsetof(BoardFileChooser, answer_size) + sizeof(int32_t);
  if (!m || !board_in_slot(m, slot) || !chooser || chooser->size < kFirstSize || !chooser->answer ||
      chooser->answer_size <= 0 || !m->boards.file_chooser)
    return -1;
  return m->boards.file_chooser(owner, chooser);
}

void ShowMessage(int32_t slot, void*, const char* title, const char* text) {
  Machine* m = machine();
  // Without show_errors or a frontend, the message is dropped with no trace.
  if (!m || !board_in_slot(m, slot) || !m->boards.show_errors || !m->frontend) return;
  m->frontend->message_box(text ? text : "", title ? title : "", MsgButtons::Ok,
                           MsgIcon::Information);
}

int32_t PlaySound(int32_t slot, const char* file_name) {
  Machine* m = machine();
  if (!m || !board_in_slot(m, slot) || !file_name) return -1;
  const std::optional<SoundEffect> effect = sound_board_effect(file_name);
  // -1 when the name maps to no known effect.
  return effect ? sound_effect_play(*m, *effect) : -1;
}

int32_t SetTimer(int32_t slot, int32_t period_ms, void (*tick)(void*), void* context) {
  Machine* m = machine();
  if (!m || !board_in_slot(m, slot)) return 0;
  // board_finalize_all calls board_timer_set with period 0 and a null tick to stop a board's
  // timer.
  return board_timer_set(*m, slot, period_ms, tick, context);
}

int32_t SetAudioSource(int32_t slot, void (*render)(void*, int16_t*, int32_t, int32_t),
                       void* context) {
  Machine* m = machine();
  if (!m || !board_in_slot(m, slot)) return 0;
  return sound_source_set(*m, slot, render, context);
}

} // namespace

void board_fill_extensions(BoardHost& host, const std::string& program_dir,
                           const std::vector<std::string>& shared_dirs) {
  std::error_code ec;
  // Without a program directory, the current directory is used; the path is then made absolute and
  // normalised.
  std::filesystem::path dir =
      program_dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(program_dir);
  dir = std::filesystem::absolute(dir, ec).lexically_normal();
  host.program_directory = dir.string();
  // Trailing slashes go, except a lone root: "/opt/kite/" becomes "/opt/kite", and "/" stays.
  while (host.program_directory.size() > 1 && host.program_directory.back() == '/')
    host.program_directory.pop_back();
  host.extensions.size = sizeof(BoardHostExtensions);
  // Points into host.program_directory, so the board's pointer stays valid while that string is
  // unchanged.
  host.extensions.program_directory = host.program_directory.c_str();
  host.extensions.ReportError = ReportError;
  host.extensions.RunDialog = RunDialog;
  host.extensions.ChooseFile = ChooseFile;
  host.extensions.ShowMessage = ShowMessage;
  host.extensions.PlaySound = PlaySound;
  // The host keeps its own copies, so the pointers in the list live as long as the host.
  host.shared_directories = shared_dirs;
  host.shared_directory_list.clear();
  for (const std::string& dir : host.shared_directories)
    host.shared_directory_list.push_back(dir.c_str());
  // The null entry ends the list, so a board needs no count.
  host.shared_directory_list.push_back(nullptr);
  host.extensions.shared_directories = host.shared_directory_list.data();
  host.extensions.SetTimer = SetTimer;
  host.extensions.SetAudioSource = SetAudioSource;
}

void board_fill_services(BoardHostServices& s) {
  s.GetMachineMode = GetMachineMode;
  s.GetCpuClock = GetCpuClock;
  s.GetMainRam = GetMainRam;
  s.GetTextVram = GetTextVram;
  s.GetGraphicsPlanes = GetGraphicsPlanes;
  s.UpdateScreen = UpdateScreen;
  s.Reserved6 = Reserved6;
  s.RequestInterrupt = RequestInterrupt;
  s.PortIn = PortIn;
  s.PortOut = PortOut;
  s.GetProfileInt = BoardGetProfileInt;
  s.GetProfileString = BoardGetProfileString;
  s.WriteProfileInt = BoardWriteProfileInt;
  s.WriteProfileString = BoardWriteProfileString;
  s.GetMemoryPage = GetMemoryPage;
  s.SetMemoryPage = SetMemoryPage;
  // The three reserved entries share one function that returns 0.
  s.Reserved16 = Reserved;
  s.Reserved17 = Reserved;
  s.Reserved18 = Reserved;
  s.GetHostVersion = GetHostVersion;
  s.RegisterPorts = RegisterPorts;
}

} // namespace kite
