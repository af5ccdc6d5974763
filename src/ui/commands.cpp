// The menu commands, the Alt-key table, the keyboard-menu characters, the file choosers and
// the routing of dropped files.
#include "ui/commands.h"

#include "cpu/z80.h"
#include "disk/disk.h"
#include "display/composer.h"
#include "display/font.h"
#include "display/overlay.h"
#include "host/board_storage.h"
#include "input/paste.h"
#include "machine/emulation.h"
#include "machine/fdc.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "state/state_commands.h"
#include "tape/tape.h"
#include "tape/tape_image.h"
#include "ui/presentation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace kite {

namespace {

// Virtual-key codes of the Alt-key table.
constexpr int kVkReturn = 0x0D;
constexpr int kVkF1 = 0x70;
// vk_f(n) is the code of function key Fn, e.g. vk_f(12) = 0x70 + 11 = 0x7B. It is constexpr so it
// can label switch cases in alt_key.
constexpr int vk_f(int n) { return kVkF1 + n - 1; }

// Expects the lower-cased extension without its dot, as file_extension_lower returns it.
bool is_disk_extension(const std::string& ext) {
  return ext == "d88" || ext == "d20" || ext == "d77" || ext == "dsk" || ext == "2d";
}

// Every tape image the deck reads.
constexpr const char* kTapeExtensions[] = {"mzt", "mzf", "mtw", "mti", "dat", "wav", "hex"};

// The drives' Change and Writeback items (Eject is cmd::kDiskEject1 + drive).
constexpr int kDiskChange[kDriveCount] = {cmd::kDiskChange1, cmd::kDiskChange2, cmd::kDiskChange3,
                                          cmd::kDiskChange4};
constexpr int kDiskWriteback[kDriveCount] = {cmd::kDiskWriteback1, cmd::kDiskWriteback2,
                                             cmd::kDiskWriteback3, cmd::kDiskWriteback4};

// Finds the drive whose table entry holds id, or returns -1 when none does, so command can try
// each table in turn.
int drive_of(const int (&ids)[kDriveCount], int id) {
  for (int d = 0; d < kDriveCount; ++d)
    if (ids[d] == id) return d;
  return -1;
}

// Any non-zero value becomes 0 and 0 becomes 1, so a setting stored as 2 flips to 0, not 3.
template <typename T> void toggle(T& v) { v = v ? 0 : 1; }

// The settings a command only toggles.
template <typename T> struct ToggleEntry {
  int id;
  // Returns a reference into the context, so one entry serves both for reading the setting and for
  // flipping it in place.
  T& (*field)(MachineContext&);
};
constexpr ToggleEntry<int32_t> kToggles32[] = {
    {cmd::kTapeDropAutoIpl, [](MachineContext& c) -> auto& {return c.tape.dropautoipltape;
} // namespace
} // namespace kite
, {cmd::kFdDropAutoIpl, [](MachineContext& c) -> auto& {return c.disk.dropautoipl;
}
}
, {cmd::kForceReadOnly, [](MachineContext& c) -> auto& {return c.disk.forcereadonly;
}
}
,
}
;
// Read by the emulation thread while it runs: relaxed atomics.
constexpr ToggleEntry<Relaxed<int32_t>> kTogglesShared[] = {
    {cmd::kTapeSpeaker, [](MachineContext& c) -> auto& {return c.tape.tapespeaker;
}
}
, {cmd::kVBlankSpecial, [](MachineContext& c) -> auto& {return c.display.vblankspecial;
}
}
, {cmd::kFdInterface, [](MachineContext& c) -> auto& {return c.disk.enable_fddif;
}
}
,
}
;
constexpr ToggleEntry<int8_t> kToggles8[] = {
    {cmd::kDropToFd2, [](MachineContext& c) -> auto& {return c.disk.droptofd2;
}
}
, {cmd::kAutoInitIo, [](MachineContext& c) -> auto& {return c.memory.enable_autoinitio_reset;
}
}
, {cmd::kIplMemoryInit, [](MachineContext& c) -> auto& {return c.memory.iplmemclr;
}
}
, {cmd::kIplMemoryZero, [](MachineContext& c) -> auto& {return c.memory.iplmemzclr;
}
}
,
}
;

} // namespace

// Lower-cases through unsigned char so bytes above 127 never reach tolower as negative values.
// "GAME.D88" gives "d88".
std::string file_extension_lower(const std::string& path) {
  std::string ext = board_file_extension(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Tested in order: no extension, disk, q20, state, then the tape list. Anything else is Unknown,
// which drop_files still hands to the tape deck.
FileKind file_kind(const std::string& path) {
  const std::string ext = file_extension_lower(path);
  if (ext.empty()) return FileKind::NoExtension;
  if (is_disk_extension(ext)) return FileKind::Disk;
  if (ext == "q20") return FileKind::QuickDisk;
  if (ext == "mze" || ext == "kite") return FileKind::State;
  for (const char* tape : kTapeExtensions)
    if (ext == tape) return FileKind::Tape;
  return FileKind::Unknown;
}

// filter_index is 1-based into filters: 1 is all tape images, 2 to 8 are one kind each in
// kTapeExtensions order, and 9 is all files.
FileChooserRequest tape_file_chooser(const std::string& current) {
  FileChooserRequest s;
  s.title = "Select a tape image file";
  s.filters = {{"All tape images", "*.mzt;*.mzf;*.mtw;*.mti;*.dat;*.wav;*.hex"},
               {"MZ Tape (*.mzt)", "*.mzt"},
               {"MZ tape for Foreign emulators (*.mzf)", "*.mzf"},
               {"MZ tape with Waves (*.mtw)", "*.mtw"},
               {"MZ tape wave Images (*.mti)", "*.mti"},
               {"MZ memory DATa (*.dat)", "*.dat"},
               {"Windows WAV (*.wav)", "*.wav"},
               {"Intel Hex (*.hex)", "*.hex"},
               {"All Files (*.*)", "*.*"}};
  s.initial_path = current;
  const std::string ext = file_extension_lower(current);
  // No name yet: every tape image; a tape image's own kind; anything else: every file.
  s.filter_index = 9;
  if (ext.empty()) {
    s.filter_index = 1;
    s.default_extension = "mzt";
  }
  // For "game.wav", "wav" is index 5 in kTapeExtensions, so the filter is 7 ("Windows WAV") and
  // the default extension is wav.
  for (int i = 0; i < 7; ++i)
    if (ext == kTapeExtensions[i]) {
      s.filter_index = i + 2;
      s.default_extension = kTapeExtensions[i];
    }
  return s;
}

// Same scheme as the tape chooser. d88, d20 and d77 share filter 2, while 2d and dsk each have
// their own. An unknown extension falls to All Files with no default extension.
FileChooserRequest disk_file_chooser(int drive, const std::string& current) {
  FileChooserRequest s;
  s.title = "Select a disk image file for drives " + std::to_string(drive + 1);
  s.filters = {{"All disk images", "*.d88;*.d20;*.d77;*.2d;*.dsk"},
               {"Disk images D88 (*.d88 *.d20 *.d77)", "*.d88;*.d20;*.d77"},
               {"Disk images 2D (*.2d)", "*.2d"},
               {"Disk images DSK (*.dsk)", "*.dsk"},
               {"All Files (*.*)", "*.*"}};
  s.initial_path = current;
  const std::string ext = file_extension_lower(current);
  if (ext.empty()) {
    s.filter_index = 1;
    s.default_extension = "d88";
  } else if (ext == "d88" || ext == "d20" || ext == "d77") {
    s.filter_index = 2;
    s.default_extension = ext;
  } else if (ext == "2d" || ext == "dsk") {
    s.filter_index = ext == "2d" ? 3 : 4;
    s.default_extension = ext;
  } else {
    s.filter_index = 5;
  }
  return s;
}

// The chooser keeps the host's address, and own_states_ gets that chooser, so state dialogs reach
// the host's file chooser.
Commands::Commands(Machine& m, Presentation& p, CommandHost& host) : m_(m), p_(p), host_(host) {
  chooser_.host = &host;
  own_states_.chooser = &chooser_;
}

// From here, state commands use files, and files' dialogs go through the same chooser. Only the
// address is kept, so files must outlive this object.
void Commands::share_state_files(StateFiles& files) {
  files.chooser = &chooser_;
  states_ = &files;
}

// Copies the state dialog's fields into a host request with no read-only box. Returns false when
// the user cancels, leaving path untouched.
bool Commands::StateChooser::choose(const StateFileDialog& dialog, std::string& path) {
  FileChooserRequest asked;
  asked.title = dialog.title;
  asked.filters = dialog.filters;
  asked.filter_index = dialog.filter_index;
  asked.default_extension = dialog.default_extension;
  asked.initial_path = dialog.initial_path;
  asked.read_only_box = false;
  asked.save = dialog.save;
  FileChoice choice;
  if (!host->choose_file(asked, choice)) return false;
  path = choice.path;
  return true;
}

// hold(1) stops the emulation thread and hold(0) releases it. On failure it warns kMsgMachineStuck
// and returns false, and callers then skip both their work and the matching hold(0).
bool Commands::hold(int on) {
  if (hold_emulation(m_, on)) return true;
  warn(kMsgMachineStuck);
  return false;
}

// Acts only in full screen: posts a repaint and requests new presentation passes.
void Commands::repaint_fullscreen() {
  if (!p_.fullscreen) return;
  host_.post_paint();
  request_passes(p_);
}

void Commands::warn(const std::string& text) {
  if (m_.frontend) m_.frontend->message_box(text, kCommandsTitle, MsgButtons::Ok, MsgIcon::Warning);
}

// Refuses a path of kNameLength characters or more, so the copy plus its terminating zero always
// fits the field.
bool Commands::store_name(char* field, const std::string& path) {
  if (path.size() >= static_cast<size_t>(kNameLength)) {
    warn(kMsgNameTooLong);
    return false;
  }
  std::memcpy(field, path.c_str(), path.size() + 1);
  return true;
}

// Keeps the context's clock and the CPU's clock in step. The unit is kHz, so 4000 means 4 MHz.
void Commands::set_clock(int khz) {
  m_.ctx.clock.nowZ80Clock = khz;
  z80_set_clock(m_.cpu, khz);
}

// Steps down by 1000 kHz with a floor of 1000: 4000 gives 3000, and 1500 gives 1000.
void Commands::clock_down() {
  const int now = m_.ctx.clock.nowZ80Clock;
  set_clock(now >= 2000 ? now - 1000 : 1000);
}

void Commands::clock_up() {
  // Steps up by 1000 kHz, capped at z80MaxClock; e.g. 8000 with a maximum of 8500 gives 8500.
  set_clock(std::min(m_.ctx.clock.nowZ80Clock + 1000, m_.ctx.clock.z80MaxClock));
}

void Commands::toggle_keydef(int bit) {
  // The requested bit is flipped first; the exclusions below then clear its partner.
  uint8_t mode = m_.ctx.ui.keyboard_mode ^ static_cast<uint8_t>(1u << bit);
  // The two cursor layouts exclude each other whatever the toggle did; the TAB swaps only
  // when one is set.
  if (bit == kKeyCursor2468) mode &= static_cast<uint8_t>(~(1u << kKeyCursor00135));
  if (bit == kKeyCursor00135) mode &= static_cast<uint8_t>(~(1u << kKeyCursor2468));
  // Turning ZX TAB/space on clears GRPH TAB and the reverse. Turning either one off leaves the
  // other alone.
  if (bit == kKeyZxTabSpace && (mode & (1u << bit)))
    mode &= static_cast<uint8_t>(~(1u << kKeyGrphTab));
  if (bit == kKeyGrphTab && (mode & (1u << bit)))
    mode &= static_cast<uint8_t>(~(1u << kKeyZxTabSpace));
  // The key tables are read on the emulation thread: rebuilt while held.
  if (!hold(1)) return;
  m_.ctx.ui.keyboard_mode = mode;
  key_apply_definitions(m_);
  hold(0);
}

// Hands the clock and exact-timing settings, as a dialog may have left them, to the CPU.
void Commands::apply_speed_settings() {
  z80_set_clock(m_.cpu, m_.ctx.clock.nowZ80Clock);
  z80_set_exact(m_.cpu, m_.ctx.clock.Z80Exact != 0);
}

// The keyboard hook is removed while the dialog runs and installed again afterwards. The machine
// stays held the whole time, and a result of 1 applies speed or sound changes before the release.
void Commands::dialog(DialogKind kind) {
  if (!hold(1)) return;
  host_.remove_hook();
  const int ok = host_.run_dialog(kind);
  host_.install_hook();
  request_passes(p_);
  if (ok == 1 && kind == DialogKind::HardwareSpeed) apply_speed_settings();
  if (ok == 1 && kind == DialogKind::DeviceConfig) {
    // Sound is reconfigured while present_lock is held.
    std::lock_guard present(p_.present_lock);
    sound_reconfigure(m_);
  }
  hold(0);
}

// The chosen name is stored first, and a name too long leaves the tape as it was. A result below
// -1 means the extension is not a tape kind.
void Commands::tape_change_dialog() {
  if (!hold(1)) return;
  FileChoice choice;
  if (host_.choose_file(tape_file_chooser(m_.ctx.tape.tape_filename), choice) &&
      store_name(m_.ctx.tape.tape_filename, choice.path)) {
    // Forced read-only overrides an unticked read-only box.
    const int read_only = m_.ctx.disk.forcereadonly || choice.read_only;
    if (emu_tape_change(m_, choice.path.c_str(), read_only) < -1) warn(kMsgUnknownTapeExtension);
  }
  request_passes(p_);
  hold(0);
}

void Commands::disk_change_dialog(int drive) {
  if (!hold(1)) return;
  FileChoice choice;
  // disk_eject with 1 must succeed before the chooser opens. disk_eject with 2 runs only after
  // disk_check_file accepts the new file, just before disk_change.
  if (disk_eject(m_, drive, 1) &&
      host_.choose_file(disk_file_chooser(drive, disk_dialog_file_name(m_, drive)), choice)) {
    const std::string ext = file_extension_lower(choice.path);
    const int read_only = m_.ctx.disk.forcereadonly || choice.read_only;
    // A file that cannot be loaded leaves the old disk in the drive.
    if (ext.empty()) {
      warn(kMsgNoDiskExtension);
    } else if (!is_disk_extension(ext)) {
      warn(kMsgUnknownDiskExtension);
    } else if (disk_check_file(m_, choice.path, ext == "2d" ? 0 : 1)) {
      disk_eject(m_, drive, 2);
      disk_change(m_, drive, choice.path, ext == "2d" ? 0 : 1, 1, read_only);
    }
  }
  request_passes(p_);
  hold(0);
}

void Commands::quick_disk_change_dialog() {
  // Without the board there is nothing to change, and the machine is not held.
  if (!board_qd_present(m_)) return;
  if (!hold(1)) return;
  QdFileDialog qd;
  // Only a begin result of 1 opens the chooser. A cancelled choice never calls
  // board_qd_change_end, but the hold is still released.
  if (board_qd_change_begin(m_, qd) == 1) {
    FileChooserRequest asked;
    asked.title = qd.title;
    asked.filters = qd.filters;
    asked.filter_index = qd.filter_index;
    asked.default_extension = qd.default_extension;
    asked.initial_path = qd.initial_path;
    // The board's Quick Disk media are read-only whatever is chosen: no box to offer.
    asked.read_only_box = false;
    FileChoice choice;
    if (host_.choose_file(asked, choice)) board_qd_change_end(m_, choice.path);
  }
  hold(0);
}

// Dispatch goes through the toggle tables, then the drives' Change, Writeback and Eject ids, then
// the switch. An unknown id does nothing.
void Commands::command(int id) {
  MachineContext& c = m_.ctx;
  for (const auto& t : kToggles32)
    if (t.id == id) return toggle(t.field(c));
  for (const auto& t : kToggles8)
    if (t.id == id) return toggle(t.field(c));
  for (const auto& t : kTogglesShared)
    if (t.id == id) return toggle(t.field(c));
  if (int d = drive_of(kDiskChange, id); d >= 0) return disk_change_dialog(d);
  if (int d = drive_of(kDiskWriteback, id); d >= 0) {
    if (!hold(1)) return;
    disk_write_back(m_, d);
    request_passes(p_);
    hold(0);
    return;
  }
  // Eject ids are consecutive from kDiskEject1, so the drive is the offset. These ejects pass mode
  // 0.
  if (id >= cmd::kDiskEject1 && id < cmd::kDiskEject1 + kDriveCount) {
    if (!hold(1)) return;
    disk_eject(m_, id - cmd::kDiskEject1, 0);
    request_passes(p_);
    hold(0);
    return;
  }

  switch (id) {
  case cmd::kPause:
    if (!hold(1)) break;
    c.run.paused = c.run.paused ? 0 : 1;
    request_passes(p_);
    hold(0);
    break;
  // Reset only sets the request and breaks the CPU's current slice; the machine is not held.
  case cmd::kReset:
    c.run.reset_request = 1;
    z80_break_slice(m_.cpu);
    break;
  case cmd::kIplReset:
    // Posts the model command for the current mzmode, and that command sets ipl_request.
    host_.post_command(c.run.mzmode == 0 ? cmd::kModel2000 : cmd::kModel80B);
    break;
  case cmd::kModel2000:
  case cmd::kModel80B:
    c.run.mzmode = id == cmd::kModel2000 ? 0 : 1;
    c.run.ipl_request = 1;
    z80_break_slice(m_.cpu);
    break;
  case cmd::kLanguageAuto:
  case cmd::kLanguageEnglish:
  case cmd::kLanguageJapanese:
    // Automatic is stored as -1, which is 0xFF as a byte, the bit-7 value ui_choose_language
    // treats as automatic. The change shows only after a restart.
    c.ui.UI_Language = id == cmd::kLanguageAuto ? -1 : id == cmd::kLanguageEnglish ? 0 : 1;
    warn(kMsgRestart);
    break;
  case cmd::kExit: host_.post_close(); break;

  case cmd::kStatesLoad:
    state_load(m_, *states_, true);
    repaint_fullscreen();
    break;
  case cmd::kStatesSave:
  case cmd::kStatesSaveAs:
    state_save(m_, *states_, id == cmd::kStatesSaveAs);
    request_passes(p_);
    break;
  case cmd::kCopy:
  case cmd::kPaste:
  case cmd::kPasteStop:
    // Copy, Paste and Stop are ignored while the paste feature is off.
    if (!features.paste) break;
    if (!hold(1)) break;
    if (id == cmd::kCopy) host_.clipboard_copy();
    if (id == cmd::kPaste) host_.clipboard_paste();
    if (id == cmd::kPasteStop) paste_command_stop(m_);
    hold(0);
    break;
  case cmd::kPasteSettings:
    if (features.paste) dialog(DialogKind::PasteSettings);
    break;

  case cmd::kTapeChange: tape_change_dialog(); break;
  case cmd::kTapeEject:
  case cmd::kTapeStop:
  case cmd::kTapeRewind:
  case cmd::kTapeFastForward:
  case cmd::kTapeRewindToHead:
    if (!hold(1)) break;
    // Each id matches one test only, so exactly one tape operation runs inside the hold.
    if (id == cmd::kTapeEject) tape_eject(m_, 1);
    if (id == cmd::kTapeStop) tape_stop(m_);
    if (id == cmd::kTapeRewind) tape_rewind(m_);
    if (id == cmd::kTapeFastForward) tape_fast_forward(m_);
    if (id == cmd::kTapeRewindToHead) tape_rewind_to_head(m_);
    hold(0);
    break;
  case cmd::kTapeSettings: dialog(DialogKind::TapeSettings); break;
  // Counter modes 0 to 3 are, in order: 2000, 2500, kilobytes and bytes.
  case cmd::kCounter2000: c.tape.tapecounter_mode = 0; break;
  case cmd::kCounter2500: c.tape.tapecounter_mode = 1; break;
  case cmd::kCounterKbytes: c.tape.tapecounter_mode = 2; break;
  case cmd::kCounterBytes: c.tape.tapecounter_mode = 3; break;
  case cmd::kTapeSounds:
    // The sound buffers are cleared after every sound toggle.
    toggle(c.sound.enable_soundtape);
    sound_clear(m_);
    break;
  case cmd::kFdSounds:
    toggle(c.sound.enable_soundfdd);
    sound_clear(m_);
    break;
  case cmd::kFdFast:
  case cmd::kFdIgnoreCrc:
  case cmd::kFdErase17:
    // The controller reads its options on the emulation thread: changed while held.
    if (!hold(1)) break;
    if (id == cmd::kFdFast) toggle(c.disk.fd_exec_fast);
    if (id == cmd::kFdIgnoreCrc) toggle(c.disk.fd_ignore_crc);
    if (id == cmd::kFdErase17) toggle(c.disk.fd_erase_sct17crc);
    // All three options are passed together after any one of them changes.
    fdc_set_options(m_, c.disk.fd_exec_fast, c.disk.fd_ignore_crc, c.disk.fd_erase_sct17crc);
    hold(0);
    break;

  case cmd::kQdChange: quick_disk_change_dialog(); break;
  case cmd::kQdEject:
    if (!hold(1)) break;
    board_qd_eject(m_);
    request_passes(p_);
    hold(0);
    break;

  case cmd::kPlugins:
    if (features.plugins) dialog(DialogKind::Plugins);
    break;
  case cmd::kDebugger: host_.show_debugger(); break;
  case cmd::kKeyCursor2468: toggle_keydef(kKeyCursor2468); break;
  case cmd::kKeyCursor00135: toggle_keydef(kKeyCursor00135); break;
  case cmd::kKeyTen0Is00: toggle_keydef(kKeyTen0Is00); break;
  case cmd::kKeyZxTabSpace: toggle_keydef(kKeyZxTabSpace); break;
  case cmd::kKeyGrphTab: toggle_keydef(kKeyGrphTab); break;
  case cmd::kKeyTen123: toggle_keydef(kKeyTen123Is00Dot); break;
  case cmd::kGreen:
  case cmd::kColor:
    // Color is monitor 1 and green is 0.
    disp_set_monitor(m_.disp, id == cmd::kColor ? 1 : 0);
    repaint_fullscreen();
    break;
  case cmd::k15KHz:
    // The 8x16 font is left before the resolution drops to 0.
    font_leave_8x16_for_15khz(m_.disp);
    disp_set_highreso(m_.disp, 0);
    repaint_fullscreen();
    break;
  case cmd::k24KHz:
    disp_set_highreso(m_.disp, 1);
    repaint_fullscreen();
    break;
  case cmd::kEnglishFont:
    disp_set_english(m_.disp, c.display.font_english ? 0 : 1);
    repaint_fullscreen();
    break;
  case cmd::kFont8x16:
    font_toggle_8x16(m_.disp);
    // Reapplies the stored screen_highreso after the font toggle.
    disp_set_highreso(m_.disp, c.display.screen_highreso);
    repaint_fullscreen();
    break;
  case cmd::kClock4: set_clock(4000); break;
  case cmd::kClock6: set_clock(6000); break;
  case cmd::kClock8: set_clock(8000); break;
  case cmd::kClock400: set_clock(400000); break;
  case cmd::kHardwareSpeed: dialog(DialogKind::HardwareSpeed); break;
  case cmd::kReverseBlank:
    toggle(c.display.consoler_cblank);
    disp_video_polarity_changed(m_.disp);
    break;
  case cmd::kDeviceConfig: dialog(DialogKind::DeviceConfig); break;
  case cmd::kSound:
    toggle(c.sound.soundmode);
    sound_clear(m_);
    break;
  case cmd::kSoundInterpolation: {
    // The clock is read before the toggle and set again after it, so the slice budget is
    // recomputed for the new option. A clock of 0 or less is left alone.
    const int clock = z80_get_clock(m_.cpu);
    toggle(c.sound.enable_soundtminterpolations);
    // The slice budget counts the frame clocks only while the option is on.
    if (clock > 0) z80_set_clock(m_.cpu, clock);
    sound_clear(m_);
    break;
  }

  case cmd::kWindowX1: host_.set_picture_size(640, 400); break;
  case cmd::kWindowX15: host_.set_picture_size(960, 600); break;
  case cmd::kWindowX2: host_.set_picture_size(1280, 800); break;
  case cmd::kFullScreen:
    // Ignored while restore_countdown is still positive.
    if (p_.restore_countdown <= 0) host_.fullscreen_toggle();
    break;
  case cmd::kAbout: dialog(DialogKind::About); break;
  case cmd::kGettingStarted: dialog(DialogKind::GettingStarted); break;
  case cmd::kKeyboardMap: dialog(DialogKind::KeyboardMap); break;
  // The Alt keys' commands, reached from the View menu too (Alt+F4 is the window manager's
  // close key on most desktops).
  case cmd::kInfoScreen: alt_key(vk_f(2), 1); break;
  case cmd::kMonitorToggle: alt_key(vk_f(4), 1); break;
  case cmd::kClockDown: clock_down(); break;
  case cmd::kClockUp: clock_up(); break;
  default: break;
  }
}

// Only key-down is handled; a release returns 0. Most keys post a command that later runs through
// command, while S/F3, F2, F9 and F10 act at once.
int Commands::alt_key(int vk, int down) {
  if (!down) return 0;
  MachineContext& c = m_.ctx;
  static constexpr int kDigits[6] = {cmd::kKeyCursor2468, cmd::kKeyCursor00135, cmd::kKeyTen0Is00,
                                     cmd::kKeyZxTabSpace, cmd::kKeyGrphTab,     cmd::kKeyTen123};
  // Alt+1 to Alt+6 post the keyboard-definition toggles in kDigits order, e.g. '3' gives
  // kKeyTen0Is00.
  if (vk >= '1' && vk <= '6') {
    host_.post_command(kDigits[vk - '1']);
    return 1;
  }
  switch (vk) {
  case kVkReturn:
    if (p_.restore_countdown <= 0) host_.fullscreen_toggle();
    return 1;
  case 'B': host_.post_command(cmd::k24KHz); return 1;
  case 'C': host_.post_command(cmd::kColor); return 1;
  case 'D': host_.post_command(cmd::kDebugger); return 1;
  case 'G': host_.post_command(cmd::kGreen); return 1;
  case 'N': host_.post_command(cmd::k15KHz); return 1;
  case 'P':
  case vk_f(1): host_.post_command(cmd::kPause); return 1;
  case 'S':
  case vk_f(3):
    toggle(c.sound.soundmode);
    sound_clear(m_);
    return 1;
  case vk_f(2):
    overlay_toggle(m_.disp);
    request_passes(p_);
    return 1;
  // F4 flips the monitor: a non-zero displaymode posts Green, and zero posts Color.
  case vk_f(4): host_.post_command(c.display.displaymode ? cmd::kGreen : cmd::kColor); return 1;
  case vk_f(8): host_.post_command(cmd::kStatesSave); return 1;
  case vk_f(9): clock_down(); return 1;
  case vk_f(10): clock_up(); return 1;
  case vk_f(11): host_.post_command(cmd::kReset); return 1;
  case vk_f(12): host_.post_command(cmd::kIplReset); return 1;
  // F5 to F7 return 1 with no action, so they count as taken.
  case vk_f(5):
  case vk_f(6):
  case vk_f(7): return 1;
  default: return 0;
  }
}

// Tape moves need a loaded tape and an unlocked deck; eject needs only the deck unlocked. Each
// listed character returns 1 even when it does nothing.
int Commands::menu_character(int ch) {
  const bool locked = tape_is_locked(m_) != 0;
  const bool movable = tape_is_loaded(m_) != 0 && !locked;
  switch (ch) {
  case ',':
    if (movable) host_.post_command(cmd::kTapeRewind);
    return 1;
  case '.':
    if (movable) host_.post_command(cmd::kTapeFastForward);
    return 1;
  case '/':
    if (movable) host_.post_command(cmd::kTapeStop);
    return 1;
  case '\\':
    if (!locked) host_.post_command(cmd::kTapeEject);
    return 1;
  case ']': set_clock(4000); return 1;
  case ':': clock_up(); return 1;
  case ';': clock_down(); return 1;
  default: return 0;
  }
}

// Only the first dropped path is used, and everything runs while the machine is held.
void Commands::drop_files(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  MachineContext& c = m_.ctx;
  if (!hold(1)) return;
  const std::string& path = paths.front();
  switch (file_kind(path)) {
  case FileKind::NoExtension: warn(kMsgNoDropExtension); break;
  case FileKind::Disk: {
    // droptofd2 sends the disk to drive 2 (index 1). In that case no IPL reset follows, whatever
    // dropautoipl says.
    const int drive = c.disk.droptofd2 ? 1 : 0;
    // A file that cannot be loaded (its message shown) leaves the drive and the running
    // program alone.
    if (disk_change(m_, drive, path, file_extension_lower(path) == "2d" ? 0 : 1, 0,
                    c.disk.forcereadonly) == 1 &&
        c.disk.dropautoipl && !c.disk.droptofd2) {
      c.run.ipl_request = 1;
      z80_break_slice(m_.cpu);
    }
    break;
  }
  case FileKind::QuickDisk:
    if (!board_qd_present(m_))
      warn(kMsgNoQuickDisk);
    else
      board_qd_insert_dropped(m_, path);
    break;
  case FileKind::State: state_load_file(m_, *states_, path); break;
  // Unknown extensions go to the tape deck too, which warns when its result is below -1.
  case FileKind::Tape:
  case FileKind::Unknown:
    if (store_name(c.tape.tape_filename, path)) {
      const int kind = emu_tape_change(m_, path.c_str(), c.disk.forcereadonly);
      if (kind < -1) warn(kMsgUnknownTapeExtension);
      // Only the wave kinds (MTI and WAV) start an IPL reset, and only with dropautoipltape on and
      // either the disk interface off or run_state 0.
      if ((kind == kTapeMti || kind == kTapeWav) && c.tape.dropautoipltape &&
          (!c.disk.enable_fddif || c.run.run_state == 0)) {
        c.run.ipl_request = 1;
        z80_break_slice(m_.cpu);
      }
    }
    break;
  }
  request_passes(p_);
  hold(0);
}

void Commands::set_command_line_file(const std::string& path) { m_.startup_file = path; }

// Called repeatedly at start-up. A state file goes to state_load_startup on every call. Other
// kinds wait until the machine has started, then the name is cleared so the file opens only once.
StartupLoad Commands::open_command_line_file() {
  const std::string path = m_.startup_file;
  if (path.empty()) return StartupLoad::None;
  const FileKind kind = file_kind(path);
  if (kind == FileKind::State) return state_load_startup(m_, *states_);
  if (!state_machine_started(m_)) return StartupLoad::Waiting;
  m_.startup_file.clear();

  MachineContext& c = m_.ctx;
  if (!hold(1)) return StartupLoad::Failed;
  bool loaded = false;
  switch (kind) {
  case FileKind::NoExtension: warn(kMsgNoDropExtension); break;
  case FileKind::Unknown: warn(kMsgUnknownTapeExtension); break;
  case FileKind::State: break; // loaded above
  case FileKind::QuickDisk:
    if (!board_qd_present(m_))
      warn(kMsgNoQuickDisk);
    else
      loaded = board_qd_insert_dropped(m_, path) == 1;
    break;
  case FileKind::Disk:
    // The IPL looks for a disk only with the interface on; its ports follow the setting from
    // the IPL reset on.
    loaded = disk_change(m_, 0, path, file_extension_lower(path) == "2d" ? 0 : 1, 0,
                         c.disk.forcereadonly) == 1;
    // Unlike a drop, a start-up disk always goes to drive 1, turns the interface on and starts an
    // IPL reset.
    if (loaded) {
      c.disk.enable_fddif = 1;
      c.run.ipl_request = 1;
      z80_break_slice(m_.cpu);
    }
    break;
  case FileKind::Tape:
    if (store_name(c.tape.tape_filename, path)) {
      const int tape = emu_tape_change(m_, path.c_str(), c.disk.forcereadonly);
      loaded = tape >= 0;
      if (tape < -1) warn(kMsgUnknownTapeExtension);
      // A wave tape is read by the IPL: it starts again to boot it.
      if ((tape == kTapeMti || tape == kTapeWav) &&
          (!c.disk.enable_fddif || c.run.run_state == 0)) {
        c.run.ipl_request = 1;
        z80_break_slice(m_.cpu);
      }
    }
    break;
  }
  request_passes(p_);
  hold(0);
  // Failed covers a refused or unloadable file, every warning case and a failed hold.
  return loaded ? StartupLoad::Loaded : StartupLoad::Failed;
}

// Gathers what the menus need to draw. The host is asked for clipboard text only when paste is on.
MenuFacts Commands::menu_facts() {
  MenuFacts f;
  f.fullscreen = p_.fullscreen != 0;
  f.picture_w = p_.picture_w;
  f.picture_h = p_.picture_h;
  f.paste = features.paste;
  f.plugins = features.plugins;
  f.clipboard_text = features.paste && host_.clipboard_has_text();
  return f;
}

// The machine is held for the whole menu loop; menu_loop_end releases it and repaints in full
// screen.
void Commands::menu_loop_begin() { hold(1); }

void Commands::menu_loop_end() {
  hold(0);
  repaint_fullscreen();
}

} // namespace kite
