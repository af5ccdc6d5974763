// The paste engine: key words and environments, the steps of each character with the mode
// alignment and waits, the ending; the paste settings; copying the text screen.
#include "input/paste.h"

#include "config/ini_file.h"
#include "config/settings.h"
#include "input/charcode.h"
#include "input/paste_settings.h"
#include "machine/emulation.h"
#include "machine/machine.h"

#include <algorithm>
#include <utility>

namespace kite {

int charcode_load_file(Machine& m) {
  charcode_init(m.charcode);
  const std::string path = program_file(m, kCharcodeFileName);
  const int result = charcode_load(m.charcode, path);
  if (result == kCharcodeOk || !m.frontend) return result;
  const std::string text = result == kCharcodeOpenError
                               ? std::string(kCharcodeOpenFailed)
                               : kCharcodeReadFailed + std::to_string(-result) + ")";
  m.frontend->message_box(text, kCharcodeTitle, MsgButtons::Ok, MsgIcon::Warning);
  return result;
}

namespace {

// The keyboard's word of each MZ code.
constexpr uint16_t kKeyWords[256] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 00h
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0032, 0x0000, 0x0000, // 08h
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 10h
    0x0000, 0x0000, 0x0030, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 18h
    0x0031, 0x8081, 0x8082, 0x8083, 0x8084, 0x8085, 0x8086, 0x8087, // 20h
    0x8090, 0x8091, 0x8092, 0x8093, 0x0077, 0x0094, 0x0076, 0x0040, // 28h
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, // 30h
    0x0090, 0x0091, 0x0092, 0x0093, 0x8077, 0x8094, 0x8076, 0x0075, // 38h
    0x0095, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 48h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 50h
    0x0070, 0x0071, 0x0072, 0x0096, 0x0074, 0x00A0, 0x0073, 0x8080, // 58h
    0x8095, 0x8041, 0x8042, 0x8043, 0x8044, 0x8045, 0x8046, 0x8047, // 60h
    0x8050, 0x8051, 0x8052, 0x8053, 0x8054, 0x8055, 0x8056, 0x8057, // 68h
    0x8060, 0x8061, 0x8062, 0x8063, 0x8064, 0x8065, 0x8066, 0x8067, // 70h
    0x8070, 0x8071, 0x8072, 0x8096, 0x8074, 0x80A0, 0x8073, 0x0100, // 78h
    0x4050, 0x4075, 0x8075, 0x4040, 0x8040, 0x4070, 0x4043, 0x4066, // 80h
    0x4042, 0x4051, 0x4065, 0x4060, 0x4057, 0x4053, 0x4072, 0x4054, // 88h
    0x4052, 0x4055, 0xC065, 0x0000, 0x4056, 0x4067, 0x4063, 0x4061, // 90h
    0x4041, 0x4047, 0x4044, 0x4046, 0x4064, 0x4071, 0x4045, 0x4062, // 98h
    0xC066, 0xA076, 0xA096, 0xA0A0, 0xC067, 0xC070, 0x2074, 0xA083, // A0h
    0xA045, 0xA084, 0xA085, 0xA086, 0xA087, 0xA090, 0xA091, 0xA072, // A8h
    0xC071, 0x2083, 0x2045, 0x2084, 0x2085, 0x2086, 0x2064, 0x2047, // B0h
    0x2050, 0x2092, 0x2042, 0x2070, 0x2044, 0x2062, 0x2060, 0x2043, // B8h
    0x2061, 0x2041, 0x2072, 0x2067, 0x2063, 0x2065, 0x2051, 0x2081, // C0h
    0x2077, 0x2053, 0x2046, 0x2066, 0x2082, 0x2073, 0x2094, 0x2052, // C8h
    0x2056, 0x20A0, 0x2040, 0x2055, 0x2087, 0x2090, 0x2091, 0x2057, // D0h
    0x2054, 0x2076, 0x2093, 0x2075, 0x2080, 0x2071, 0x2095, 0x2096, // D8h
    0xC072, 0xC041, 0xC042, 0xC043, 0xC044, 0xC045, 0xC046, 0xC047, // E0h
    0xC050, 0xC051, 0xC052, 0xC053, 0xC054, 0xC055, 0xC056, 0xC057, // E8h
    0xC080, 0xC081, 0xC082, 0xC083, 0xC084, 0xC085, 0xC086, 0xC087, // F0h
    0xC090, 0xC091, 0xC060, 0xC061, 0xC062, 0xC063, 0xC064, 0x4077, // F8h
};

struct Override {
  uint8_t code;
  uint16_t word;
};
// The cursor and editing codes each program expects on other keys.
constexpr Override kMonitorWords[] = {{0x01, 0x4034}, {0x02, 0x4033}, {0x03, 0x4036},
                                      {0x04, 0x4035}, {0x05, 0x40A2}, {0x06, 0xC0A2},
                                      {0x1E, 0x4076}, {0x1F, 0xC076}, {0x93, 0xC073}};
constexpr Override kPxWords[] = {{0x01, 0xC034}, {0x02, 0xC033}, {0x03, 0xC036}, {0x04, 0xC035},
                                 {0x05, 0x40A2}, {0x06, 0xC0A2}, {0x1E, 0x4073}, {0x1F, 0x4074},
                                 {0x7F, 0x4081}, {0x93, 0x4080}};
constexpr Override kHuWords[] = {{0x7F, 0x4076}, {0x93, 0x4073}};
constexpr Override kDbWords[] = {{0x7F, 0x0000}};

struct OverrideList {
  const Override* list;
  size_t count;
};
template <size_t N> constexpr OverrideList of(const Override (&a)[N]) { return {a, N}; }
constexpr OverrideList kOverrides[kPasteEnvironments] = {
    {nullptr, 0}, of(kMonitorWords), of(kPxWords), of(kHuWords), of(kDbWords)};

constexpr int kEnvironmentHu = 3; // mode keys go with CTRL
constexpr int kEnvironmentDb = 4;

// The mode keys, bits of row 11.
constexpr int kModeRow = 11;
constexpr uint8_t kGrphBit = 1u << 0, kCtrlBit = 1u << 1, kShiftBit = 1u << 2, kKanaBit = 1u << 3;
constexpr uint8_t kCrKey = 0x32; // the word's low byte for row 3 bit 2

enum Step : int {
  kIdle,
  kFetch,
  kShiftOff,     // SHIFT held but the modes are about to change
  kGrphOff,      // GRPH on and kana needed
  kKanaOff,      // kana on and GRPH needed
  kKanaToggle,   // kana to what the word needs
  kGrphToggle,   // GRPH to what the word needs
  kShiftToggle,  // SHIFT to what the word needs
  kType,         // the key goes down
  kReleaseKey,   // and up
  kReleaseModes, // the mode keys of a mode step go up, then the next step
  kEndShift,
  kEndGrph,
  kEndKana,
  kEndDone,
};

enum Outcome { kActed, kActedCr, kGoOn, kStop };

struct Run {
  Machine& m;
  PasteEngine& p;

  int environment() const { return p.settings.paste_environment; }

  void set_modes(uint8_t bits, bool down) {
    for (int bit = 0; bit < 8; ++bit)
      if (bits & (1u << bit)) key_set(m, kModeRow, bit, down);
  }

  // GRPH and kana are toggles: one press (with CTRL where the program wants it), released at
  // the next step, after which `then` follows.
  Outcome press_mode(uint8_t bit, int then) {
    p.pending = bit | (environment() == kEnvironmentHu ? kCtrlBit : 0);
    set_modes(p.pending, true);
    p.after = then;
    p.step = kReleaseModes;
    return kActed;
  }

  // A mode step: acts when `needed`, else moves on to `next` within the same tick.
  Outcome toggle_if(bool needed, bool& mode, bool value, uint8_t bit, int next) {
    if (needed) {
      mode = value;
      return press_mode(bit, next);
    }
    p.step = next;
    return kGoOn;
  }

  void set_shift(bool down) {
    key_set(m, kModeRow, 2, down);
    p.shift = down;
  }

  void set_key(bool down) {
    if (p.word == kKeyWordGrphCtrl)
      set_modes(kGrphBit | kCtrlBit, down);
    else
      key_set(m, (p.word >> 4) & 15, p.word & 15, down);
  }

  Outcome fetch() {
    const std::string& t = p.text;
    if (p.pos >= t.size()) {
      p.step = kEndShift;
      return kGoOn;
    }
    const auto first = static_cast<uint8_t>(t[p.pos++]);
    uint8_t second = 0;
    if (charcode_lead_byte(first)) {
      if (p.pos >= t.size() || t[p.pos] == '\0') { // half a character ends the text
        p.pos = t.size();
        p.step = kEndShift;
        return kGoOn;
      }
      second = static_cast<uint8_t>(t[p.pos++]);
    }
    const int code = charcode_to_mz(m.charcode, first, second);
    if (code < 0) return kStop; // skipped; the next character comes at the next tick
    p.word = paste_key_word(environment(), static_cast<uint8_t>(code));
    if (p.word != 0) p.step = kShiftOff;
    return kGoOn;
  }

  Outcome step() {
    const bool s = p.word & kKeyWordShift;
    const bool g = p.word & kKeyWordGrph;
    const bool k = p.word & kKeyWordKana;
    switch (p.step) {
    case kFetch: return fetch();
    case kShiftOff:
      p.step = kGrphOff;
      if (p.shift && (g != p.grph || k != p.kana)) {
        set_shift(false);
        return kActed;
      }
      return kGoOn;
    case kGrphOff: return toggle_if(p.grph && k, p.grph, false, kGrphBit, kKanaOff);
    case kKanaOff: return toggle_if(p.kana && g, p.kana, false, kKanaBit, kKanaToggle);
    case kKanaToggle: return toggle_if(p.kana != k, p.kana, k, kKanaBit, kGrphToggle);
    case kGrphToggle: return toggle_if(p.grph != g, p.grph, g, kGrphBit, kShiftToggle);
    case kShiftToggle:
      p.step = kType;
      if (p.shift != s) {
        set_shift(s);
        return kActed;
      }
      return kGoOn;
    case kType:
      set_key(true);
      p.step = kReleaseKey;
      return kActed;
    case kReleaseKey:
      set_key(false);
      p.step = p.stopping ? kEndShift : kFetch;
      if ((p.word & 0xFF) != kCrKey) return kActed;
      // After CR most programs start a new line in their plain input mode.
      if (environment() != kEnvironmentHu && environment() != kEnvironmentDb)
        p.shift = p.grph = p.kana = false;
      return kActedCr;
    case kReleaseModes:
      set_modes(p.pending, false);
      p.pending = 0;
      p.step = p.stopping && p.after < kEndShift ? kEndShift : p.after;
      return kActed;
    case kEndShift:
      p.step = kEndGrph;
      if (p.shift) {
        set_shift(false);
        return kActed;
      }
      return kGoOn;
    case kEndGrph: return toggle_if(p.grph, p.grph, false, kGrphBit, kEndKana);
    case kEndKana: return toggle_if(p.kana, p.kana, false, kKanaBit, kEndDone);
    case kEndDone: go_idle(); return kStop;
    default: return kStop;
    }
  }

  void go_idle() {
    key_release_all(m);
    p.step = kIdle;
    p.text = std::string();
    p.pos = 0;
    p.pending = 0;
    p.stopping = false;
    m.keys.paste_running.store(0, std::memory_order_relaxed);
  }
};

// A wait as the ticks count it: the settings dialog's range at most, so that a value written
// into the settings file by hand cannot keep a paste (and Paste stop, and the keyboard it
// holds) going for hours; below 0 counts as 0.
int32_t tick_wait(int32_t setting) { return std::clamp<int32_t>(setting, 0, kPasteWaitMax); }

bool valid_environment(int environment) {
  return environment >= 0 && environment < kPasteEnvironments;
}

} // namespace

uint16_t paste_key_word(int environment, uint8_t code) {
  uint16_t word = kKeyWords[code];
  if (!valid_environment(environment)) return word;
  const OverrideList& o = kOverrides[environment];
  for (size_t i = 0; i < o.count; ++i)
    if (o.list[i].code == code) word = o.list[i].word;
  return word;
}

void paste_read_settings(Machine& m) {
  PasteSettings s;
  s.paste_environment = settings_read_int(m.settings, kPasteEnvironmentKey, s.paste_environment);
  s.paste_wait = settings_read_int(m.settings, kPasteWaitKey, s.paste_wait);
  s.paste_wait_cr = settings_read_int(m.settings, kPasteWaitCrKey, s.paste_wait_cr);
  paste_set_settings(m, s);
}

int paste_write_settings(Machine& m) {
  paste_put_settings(m.settings, paste_get_settings(m)); // numbers: never refused
  return m.settings.store();
}

template <class Settings> static int put_settings(Settings& to, const PasteSettings& s) {
  int first = settings_put_int(to, kPasteEnvironmentKey, s.paste_environment);
  const int wait = settings_put_int(to, kPasteWaitKey, s.paste_wait);
  if (!first) first = wait;
  const int cr = settings_put_int(to, kPasteWaitCrKey, s.paste_wait_cr);
  return first ? first : cr;
}

int paste_put_settings(IniEdit& edit, const PasteSettings& s) { return put_settings(edit, s); }

int paste_put_settings(SettingsFile& file, const PasteSettings& s) { return put_settings(file, s); }

int paste_apply_setting(PasteSettings& s, std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return 0;
  const std::string_view key = line.substr(0, eq);
  int32_t* field = key == kPasteEnvironmentKey ? &s.paste_environment
                   : key == kPasteWaitKey      ? &s.paste_wait
                   : key == kPasteWaitCrKey    ? &s.paste_wait_cr
                                               : nullptr;
  if (!field) return 0;
  const std::string value(line.substr(eq + 1));
  if (value.empty() || value.size() >= static_cast<size_t>(kSettingsValueSize)) return -1;
  *field = ini_decimal(value.c_str());
  return 1;
}

PasteSettings paste_get_settings(Machine& m) {
  std::lock_guard hold(m.paste.lock);
  return m.paste.settings;
}

void paste_set_settings(Machine& m, const PasteSettings& s) {
  std::lock_guard hold(m.paste.lock);
  m.paste.settings = s;
}

void paste_init(Machine& m) {
  paste_end(m);
  paste_read_settings(m);
  charcode_load_file(m);
}

void paste_start(Machine& m, std::string_view text) {
  PasteEngine& p = m.paste;
  std::lock_guard hold(p.lock);
  p.text.assign(text.substr(0, text.find('\0')));
  key_release_all(m);
  p.pos = 0;
  p.shift = p.grph = p.kana = false;
  p.pending = 0;
  p.stopping = false;
  p.wait = 0;
  p.step = kFetch;
  m.keys.paste_running.store(1, std::memory_order_relaxed);
}

void paste_stop(Machine& m) {
  PasteEngine& p = m.paste;
  std::lock_guard hold(p.lock);
  if (p.step == kIdle || p.step >= kEndShift) return;
  p.text = std::string();
  p.pos = 0;
  // A key that is down goes up first, so that the machine sees whole key strokes.
  if (p.step == kReleaseKey || p.step == kReleaseModes)
    p.stopping = true;
  else
    p.step = kEndShift;
}

void paste_end(Machine& m) {
  PasteEngine& p = m.paste;
  std::lock_guard hold(p.lock);
  p.step = kIdle;
  p.text = std::string();
  p.pos = 0;
  p.pending = 0;
  p.stopping = false;
  p.wait = 0;
  m.keys.paste_running.store(0, std::memory_order_relaxed);
}

bool paste_running(const Machine& m) {
  return m.keys.paste_running.load(std::memory_order_relaxed) != 0;
}

void paste_tick(Machine& m) {
  if (!paste_running(m)) return;
  PasteEngine& p = m.paste;
  std::lock_guard hold(p.lock);
  if (p.step == kIdle) return;
  if (p.wait > 0) {
    --p.wait;
    return;
  }
  Run run{m, p};
  for (;;) {
    switch (run.step()) {
    case kActed: p.wait = tick_wait(p.settings.paste_wait); return;
    case kActedCr: p.wait = tick_wait(p.settings.paste_wait_cr); return;
    case kStop: return;
    case kGoOn: break;
    }
  }
}

std::string clipboard_screen_row(const Machine& m, int row) {
  std::string out;
  if (!m.ctx.blocks.text_vram || row < 0 || row >= 25) return out;
  const int columns = (m.io.pio_a & 0x20) ? 80 : 40;
  const uint8_t* cells = m.ctx.blocks.text_vram + row * columns;
  int end = columns;
  while (end > 0 && cells[end - 1] == 0x00) --end;
  for (int i = 0; i < end; ++i) charcode_append(m.charcode, cells[i], out);
  return out;
}

std::string clipboard_copy_text(const Machine& m) {
  std::string text;
  for (int row = 0; row < 25; ++row) {
    text += clipboard_screen_row(m, row);
    text += "\r\n";
  }
  if (text.size() <= kClipboardTextLimit) return text;
  // Whole characters only: a double-byte character is kept or dropped as one.
  size_t keep = 0;
  while (keep < text.size()) {
    const size_t length = charcode_lead_byte(static_cast<uint8_t>(text[keep])) ? 2 : 1;
    if (keep + length > kClipboardTextLimit) break;
    keep += length;
  }
  text.resize(keep);
  return text;
}

namespace {

// Holds the machine stopped for a command, unless its caller already does (the caller's hold
// then stays until the caller lets go).
class CommandHold {
public:
  explicit CommandHold(Machine& m) : m_(m), mine_(m.ctx.run.stopped == 0) {
    if (mine_) hold_emulation(m_, 1);
  }
  ~CommandHold() {
    if (mine_) hold_emulation(m_, 0);
  }
  CommandHold(const CommandHold&) = delete;
  CommandHold& operator=(const CommandHold&) = delete;

private:
  Machine& m_;
  bool mine_;
};

} // namespace

std::string paste_command_copy(Machine& m) {
  CommandHold hold(m);
  return clipboard_copy_text(m);
}

void paste_command_paste(Machine& m, std::string_view cp932) {
  // The menu offers Paste only while none runs; a second start would forget the modes the
  // first one has turned on in the machine.
  if (paste_running(m)) return;
  CommandHold hold(m);
  paste_start(m, cp932);
}

void paste_command_stop(Machine& m) {
  CommandHold hold(m);
  paste_stop(m);
}

} // namespace kite
