// Clipboard copy and paste: the text screen as host text, and the paste engine that types host
// text on the emulated keyboard one key step per timer tick, shifting GRPH and kana as needed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kite {

struct Machine;

// At start-up: the initial table, then the file of the program directory; a failure is shown in
// a warning box titled kCharcodeTitle and what was read so far stays.
int charcode_load_file(Machine& m);
struct IniEdit;
class SettingsFile;

// Settings keys of section "BasicSettings".
inline constexpr const char* kPasteEnvironmentKey = "paste_environment";
inline constexpr const char* kPasteWaitKey = "paste_wait";
inline constexpr const char* kPasteWaitCrKey = "paste_wait_cr";

struct PasteSettings {
  int32_t paste_environment = 0; // 0-4, see kPasteEnvironmentNames
  int32_t paste_wait = 1;        // ticks after each key step
  int32_t paste_wait_cr = 59;    // ticks after the release of CR
};

// The software the text is typed into; each adapts a few control codes and the mode keys.
inline constexpr int kPasteEnvironments = 5;
inline constexpr const char* kPasteEnvironmentNames[kPasteEnvironments] = {
    "Normal", "Power Up Monitor", "PX-1000/PX-2000/PY-2000", "Hu-BASIC/Hu-Monitor",
    "dB-BASIC/Mask Monitor"};

// Key words: bits 0-3 the bit of the key matrix, bits 4-7 the row, and the modes it needs.
inline constexpr uint16_t kKeyWordShift = 0x8000;
inline constexpr uint16_t kKeyWordGrph = 0x4000;
inline constexpr uint16_t kKeyWordKana = 0x2000;
inline constexpr uint16_t kKeyWordGrphCtrl = 0x0100; // GRPH and CTRL pressed together

// The word that types `code` in an environment: the keyboard's word, then the environment's
// own. 0 when the code cannot be typed. An environment outside 0-4 types as "Normal".
uint16_t paste_key_word(int environment, uint8_t code);

// The engine. Its steps run on the timer thread and its commands on the user-interface
// thread; the lock keeps a command from meeting a tick halfway.
struct PasteEngine {
  std::mutex lock;
  PasteSettings settings;

  std::string text; // the host text being typed (CP932)
  size_t pos = 0;   // the next byte to read
  int step = 0;     // where the engine is (idle, fetch, a mode step, a key step, the ending)
  uint16_t word = 0;
  uint8_t pending = 0; // the mode keys (row 11 bits) to release at the next step
  int after = 0;       // the step that follows their release
  bool shift = false;  // SHIFT held, GRPH mode on, kana mode on: as the engine believes
  bool grph = false;
  bool kana = false;
  bool stopping = false; // Paste stop: the ending follows the key release in progress
  int32_t wait = 0;      // ticks still to wait
};

// At main-window creation: the engine idle, the three settings read from the settings file,
// and the character code table loaded (its failures shown).
void paste_init(Machine& m);

// Reads the three settings (absent keys keep the defaults) from the machine's settings into
// the engine.
void paste_read_settings(Machine& m);
// Writes the three settings into the settings file. 0 or the error code of the failure.
int paste_write_settings(Machine& m);
// The same into a batch of settings writes, or into the settings held in memory.
int paste_put_settings(IniEdit& edit, const PasteSettings& s);
int paste_put_settings(SettingsFile& file, const PasteSettings& s);

// One "KEY=VALUE" of the three settings, read as the settings file would give it. 1 applied,
// 0 for another key, -1 for an empty value.
int paste_apply_setting(PasteSettings& s, std::string_view key_equals_value);

PasteSettings paste_get_settings(Machine& m);
void paste_set_settings(Machine& m, const PasteSettings& s);

// Paste: types `text` (CP932 bytes, up to its first NUL). Releases every key, drops a paste
// in progress and starts from the first character with no mode on.
void paste_start(Machine& m, std::string_view text);

// Paste stop: drops the rest of the text and ends the paste (SHIFT released, the modes turned
// off, every key released) in the steps that follow. Nothing when no paste runs.
void paste_stop(Machine& m);

// At shutdown: idle at once.
void paste_end(Machine& m);

// True from the start of a paste until its ending is done; host key events are ignored then.
bool paste_running(const Machine& m);

// The 10 ms timer's paste work, while the machine is neither stopped nor paused.
void paste_tick(Machine& m);

// The text screen as host text (CP932): 25 rows of 40 or 80 columns, each without its
// trailing 00h cells and ended by CR LF, at most kClipboardTextLimit bytes.
inline constexpr size_t kClipboardTextLimit = 8191;
std::string clipboard_copy_text(const Machine& m);

// One row of the text screen as host text, without its trailing 00h cells.
std::string clipboard_screen_row(const Machine& m, int row);

// The menu commands, each with the machine held stopped around it unless the caller holds it
// already (the front end converts between its clipboard's text and CP932):
// "Copy to Clipboard": the text screen as host text (CP932).
std::string paste_command_copy(Machine& m);
// "Paste": types the clipboard's text (CP932). Nothing while a paste runs.
void paste_command_paste(Machine& m, std::string_view cp932);
// "Paste Stop".
void paste_command_stop(Machine& m);

} // namespace kite
