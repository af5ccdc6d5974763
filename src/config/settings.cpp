/*
 * Binds each key of section BasicSettings to its field of MachineContext through the table kKeys.
 * Each entry holds the key's name and an accessor that returns a typed pointer to the field. store
 * turns a value read from the file into the field's type, and format turns the field back into
 * text, both by visiting that pointer. At start-up every key is looked up in a SettingsFile; at
 * shutdown every key is put, in the table's order, into an IniEdit or a SettingsFile.
 * settings_apply feeds one "KEY=VALUE" through the same reader, and further helpers read and write
 * keys of the same section that are kept outside the context.
 */
#include "config/settings.h"

#include "common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <type_traits>
#include <variant>

namespace kite {

namespace {

using C = MachineContext;
using NameField = char (*)[kNameLength];
using Field = std::variant<int32_t*, std::atomic<int32_t>*, int8_t*, uint8_t*, Relaxed<int32_t>*,
                           Relaxed<int8_t>*, NameField>;

// One table entry. The name used in the file is the field's own identifier, turned into text by
// the macros below.
struct Key {
  const char* name;
  // A capture-free lambda, so it converts to this plain function pointer; it returns the field's
  // address in whichever context it is given.
  Field (*field)(C&);      // the key's field in a context (in the record of its group)
  bool clamp_byte = false; // limited to 0..255 before it is stored (the green-monitor colours)
};

// clang-format off
#define KEY(group, f) Key{#f, [](C& c) -> Field { return &c.group.f; }}
// GREEN differs from KEY only in setting clamp_byte.
#define GREEN(group, f) Key{#f, [](C& c) -> Field { return &c.group.f; }, true}
// clang-format on

// In the order of the writes at shutdown.
const Key kKeys[] = {
    KEY(ui, UI_Language),
    KEY(run, mzmode),
    KEY(clock, nowZ80Clock),
    KEY(clock, z80MaxClock),
    KEY(sound, soundmode),
    KEY(sound, enable_soundtminterpolations),
    KEY(sound, enable_soundtape),
    KEY(sound, enable_soundfdd),
    KEY(sound, sound_bit),
    KEY(sound, sound_freq),
    KEY(sound, sound_playbuffer_ms),
    KEY(sound, sound_delaytime_ms),
    KEY(sound, sound_volume1),
    KEY(sound, sound_volume2),
    KEY(display, displaymode),
    KEY(display, screen_highreso),
    KEY(display, vblankspecial),
    KEY(tape, tapespeaker),
    KEY(disk, enable_fddif),
    KEY(disk, fd_exec_fast),
    KEY(disk, fd_ignore_crc),
    KEY(disk, fd_erase_sct17crc),
    KEY(disk, forcereadonly),
    KEY(disk, droptofd2),
    KEY(disk, dropautoipl),
    KEY(tape, dropautoipltape),
    KEY(memory, enable_autoinitio_reset),
    KEY(memory, iplmemclr),
    KEY(memory, iplmemzclr),
    KEY(display, font_select),
    KEY(display, font_english),
    KEY(display, consoler_cblank),
    KEY(ui, keyboard_mode),
    KEY(display, fullscreen_device),
    KEY(display, fullscreen_resolution),
    KEY(display, fullscreen_bpp),
    GREEN(display, greencolor_normal_foreground_red),
    GREEN(display, greencolor_normal_foreground_green),
    GREEN(display, greencolor_normal_foreground_blue),
    GREEN(display, greencolor_normal_background_red),
    GREEN(display, greencolor_normal_background_green),
    GREEN(display, greencolor_normal_background_blue),
    GREEN(display, greencolor_reverse_foreground_red),
    GREEN(display, greencolor_reverse_foreground_green),
    GREEN(display, greencolor_reverse_foreground_blue),
    GREEN(display, greencolor_reverse_background_red),
    GREEN(display, greencolor_reverse_background_green),
    GREEN(display, greencolor_reverse_background_blue),
    KEY(sound, frameclock_alpha),
    KEY(memory, memory_waittvramclock_r),
    KEY(memory, memory_waittvramclock_w),
    KEY(memory, memory_waitgramclock_r),
    KEY(memory, memory_waitgramclock_w),
    KEY(memory, memory_waitgram80bclock_r),
    KEY(memory, memory_waitgram80bclock_w),
    KEY(ui, state_filename),
    KEY(tape, tapePitch),
    KEY(tape, tapeThreshold),
    KEY(tape, amplitudeRange),
    KEY(tape, writeThreshold),
    KEY(tape, tapemode_reverse),
    KEY(tape, tapewrite_interpolation),
    KEY(tape, tapeff_ignore),
    KEY(tape, tape_filename),
    KEY(tape, tapecounter_mode),
    KEY(tape, tape_countspeed_2000),
    KEY(tape, tape_countspeed_80B),
    KEY(tape, tape_countspeed_2500),
    KEY(disk, qd_filename),
    KEY(clock, Z80Exact),
};

#undef KEY
#undef GREEN

// Counted from the table itself, so an added entry also changes settings_key_count and the index
// range of settings_key_name.
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// A linear search with exact, case-sensitive comparison: the first entry with the name is
// returned, or nullptr when there is none.
const Key* find_key(std::string_view name) {
  for (const Key& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

// Stores a value as read from the file (1 to 259 characters).
void store(C& ctx, const Key& key, const char* value) {
  const Field field = key.field(ctx);
  // Name fields take the text itself, cut to kNameLength - 1 characters and terminated by
  // snprintf.
  if (const auto* name = std::get_if<NameField>(&field)) {
    std::snprintf(**name, kNameLength, "%s", value);
    return;
  }
  // Non-numeric text gives 0, and out-of-range values saturate to int32 before any narrowing.
  int32_t number = ini_decimal(value);
  // For the colour keys, "300" becomes 255 and "-5" becomes 0.
  if (key.clamp_byte) number = number < 0 ? 0 : number > 255 ? 255 : number;
  // The 8-bit fields keep the low 8 bits, two's complement for the signed ones.
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        // The branch for each variant alternative is chosen at compile time. For example, 200 in
        // an int8 field becomes the byte 0xC8, read back as -56, and 300 in a uint8 field becomes
        // 44.
        if constexpr (std::is_same_v<M, int32_t*>)
          *member = number;
        else if constexpr (std::is_same_v<M, std::atomic<int32_t>*>)
          member->store(number);
        else if constexpr (std::is_same_v<M, Relaxed<int32_t>*>)
          *member = number;
        else if constexpr (std::is_same_v<M, int8_t*> || std::is_same_v<M, Relaxed<int8_t>*>)
          *member = static_cast<int8_t>(static_cast<uint8_t>(number & 0xFF));
        else if constexpr (std::is_same_v<M, uint8_t*>)
          *member = static_cast<uint8_t>(number & 0xFF);
      },
      field);
}

std::string format(const C& ctx, const Key& key) {
  // The accessor takes a writable context; nothing is written through it here.
  return std::visit(
      [&](auto member) -> std::string {
        using M = decltype(member);
        // The cast to int makes the 8-bit fields print as numbers: -56 is written "-56" and reads
        // back through store as the same byte.
        if constexpr (std::is_same_v<M, NameField>)
          return std::string(*member);
        else if constexpr (std::is_same_v<M, std::atomic<int32_t>*>)
          return std::to_string(member->load());
        else
          return std::to_string(static_cast<int>(*member));
      },
      key.field(const_cast<C&>(ctx)));
}

} // namespace

void settings_read_from(MachineContext& ctx, const SettingsFile& file) {
  char value[kSettingsValueSize];
  for (const Key& key : kKeys) {
    // A count above 0 means a non-empty value under 260 characters; otherwise the field keeps what
    // it already holds.
    if (file.lookup(kBasicSettings, key.name, "", value, sizeof value) > 0) store(ctx, key, value);
  }
}

void settings_read_text(MachineContext& ctx, std::string_view file_text) {
  SettingsFile file;
  // The text is copied into a SettingsFile, so this path and start-up share one lookup.
  file.assign(std::string(file_text));
  settings_read_from(ctx, file);
}

void settings_read_all(MachineContext& ctx, const std::string& path) {
  SettingsFile file;
  file.load(path); // no file, or one that cannot be used: every default stays
  settings_read_from(ctx, file);
}

std::string settings_load_problem(const SettingsFile& file, int language) {
  const int error = file.load_error();
  // A file that was read, or one that does not exist, gives no message.
  if (error == 0 || error == ENOENT) return {};
  const std::string name = "'" + file.path() + "'";
  // Language 1 selects Japanese; any other value gives English.
  if (error == kFileTooLarge)
    return language == 1
               ? "設定ファイル " + name +
                     " は 1 MiB を超えているため読み込みませんでした。既定の設定で起動します。"
                     "このファイルは書き換えません。"
               : "The settings file " + name +
                     " is larger than 1 MiB and was not read: the emulator starts with the "
                     "default settings and will not write over the file.";
  // Any other errno value is described by file_error_text inside the message.
  const std::string why = file_error_text(error);
  return language == 1 ? "設定ファイル " + name + " を読み込めませんでした (" + why +
                             ")。既定の設定で起動します。このファイルは書き換えません。"
                       : "The settings file " + name + " could not be read (" + why +
                             "): the emulator starts with the default settings and will not "
                             "write over the file.";
}

int settings_put_all(IniEdit& edit, const MachineContext& ctx) {
  int first = 0;
  for (const Key& key : kKeys) {
    // Every key is attempted, even after a refusal. The formatted string lives until the end of
    // the full expression, so its c_str stays valid while ini_edit_set reads it.
    int err = ini_edit_set(edit, kBasicSettings, key.name, format(ctx, key).c_str());
    // Only the first failure is returned.
    if (err != 0 && first == 0) first = err;
  }
  return first;
}

int settings_put_all(SettingsFile& file, const MachineContext& ctx) {
  int first = 0;
  for (const Key& key : kKeys) {
    int err = file.set(kBasicSettings, key.name, format(ctx, key).c_str());
    if (err != 0 && first == 0) first = err;
  }
  return first;
}

int settings_write_all(const MachineContext* ctx, const std::string& path) {
  // With no context, the file is neither read nor written.
  if (ctx == nullptr) return 0;
  IniEdit edit;
  // An unreadable file ends the write here, before anything is set or written.
  if (int err = ini_edit_begin(edit, path)) return err;
  // The result can be ignored here: ini_edit_set keeps the first refusal in the edit, and commit
  // returns it.
  settings_put_all(edit, *ctx);
  return ini_edit_commit(edit);
}

int settings_apply(MachineContext& ctx, std::string_view key_equals_value) {
  // The key is the text before the first "="; the value is everything after it, further "=" signs
  // included.
  const size_t eq = key_equals_value.find('=');
  if (eq == std::string_view::npos) return 0;
  const Key* key = find_key(key_equals_value.substr(0, eq));
  if (key == nullptr) return 0;
  // Read back through the file reader itself, so the value is cut and judged as a line is.
  std::string text;
  // A one-section text "[BasicSettings]\nKEY=VALUE\n", so ini_lookup applies its own rules to the
  // value.
  text.append("[").append(kBasicSettings).append("]\n").append(key_equals_value);
  text += '\n';
  char value[kSettingsValueSize];
  // "sound_freq=" gives -1 and leaves the field as it was; "sound_freq=44100" is stored and gives
  // 1.
  if (ini_lookup(text, kBasicSettings, key->name, "", value, sizeof value) == 0) return -1;
  store(ctx, *key, value);
  return 1;
}

bool settings_value(const MachineContext& ctx, std::string_view key, std::string& out) {
  const Key* k = find_key(key);
  if (k == nullptr) return false;
  // The same text that write-all would write for this key.
  out = format(ctx, *k);
  return true;
}

int settings_key_count() { return kKeyCount; }

const char* settings_key_name(int index) {
  // Any index outside 0 to count - 1 gives nullptr.
  return index >= 0 && index < kKeyCount ? kKeys[index].name : nullptr;
}

int32_t settings_read_int(const std::string& path, const char* key, int32_t def) {
  char value[kSettingsValueSize];
  // Only an absent or unusable value keeps def; a present value without digits gives 0.
  if (ini_read_string(kBasicSettings, key, "", value, sizeof value, path) == 0) return def;
  return ini_decimal(value);
}

int settings_read_name(const std::string& path, const char* key, char* dest, int size) {
  // dest holds the empty text when the key is absent; returns the length copied.
  return ini_read_string(kBasicSettings, key, "", dest, size, path);
}

int settings_write_int(const std::string& path, const char* key, int32_t value) {
  return ini_write_int(kBasicSettings, key, value, path);
}

int settings_write_name(const std::string& path, const char* key, const char* value) {
  // A null value is written as the empty text.
  return ini_write_string(kBasicSettings, key, value ? value : "", path);
}

int settings_put_int(IniEdit& edit, const char* key, int32_t value) {
  return ini_edit_set_int(edit, kBasicSettings, key, value);
}

int settings_put_name(IniEdit& edit, const char* key, const char* value) {
  return ini_edit_set(edit, kBasicSettings, key, value ? value : "");
}

int32_t settings_read_int(const SettingsFile& file, const char* key, int32_t def) {
  char value[kSettingsValueSize];
  // As with the file version, def is kept only when the lookup finds nothing usable.
  if (file.lookup(kBasicSettings, key, "", value, sizeof value) == 0) return def;
  return ini_decimal(value);
}

int settings_read_name(const SettingsFile& file, const char* key, char* dest, int size) {
  return file.lookup(kBasicSettings, key, "", dest, size);
}

int settings_put_int(SettingsFile& file, const char* key, int32_t value) {
  // std::to_string gives the same decimal text as the snprintf used by ini_edit_set_int.
  return file.set(kBasicSettings, key, std::to_string(value).c_str());
}

int settings_put_name(SettingsFile& file, const char* key, const char* value) {
  return file.set(kBasicSettings, key, value ? value : "");
}

} // namespace kite
