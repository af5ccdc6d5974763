// The settings catalogue: every key of section "BasicSettings" bound to its field of the machine
// context, read at start-up and written back at shutdown, plus helpers for the other owners.
#pragma once

#include "config/ini_file.h"
#include "config/settings_file.h"
#include "machine/context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kite {

// The section of the emulator's own keys. Every value of it is read into this many characters:
// a value of 260 characters or more counts as absent.
inline constexpr const char* kBasicSettings = "BasicSettings";
inline constexpr int kSettingsValueSize = 260;

// Start-up: each key present with a non-empty value replaces the field's default. Numbers are
// kept in the field's width (8-bit fields keep the low 8 bits), the green-monitor colours are
// first limited to 0..255, names keep at most 259 characters. No other range checks.
// The file is read once and looked up through its index (a file above kIniFileLimit gives
// the defaults).
void settings_read_all(MachineContext& ctx, const std::string& path);
void settings_read_text(MachineContext& ctx, std::string_view file_text);
void settings_read_from(MachineContext& ctx, const SettingsFile& file);

// What start-up says about a settings file it could not use (too large, unreadable), in the
// interface language (0 English, 1 Japanese); empty when the file was read or there is none.
std::string settings_load_problem(const SettingsFile& file, int language);

// Shutdown: writes every key of the context in the catalogue's order (the file is read and
// replaced once, with the bytes that one write per key would give). Nothing without a
// context. 0 or the errno value of the failure.
int settings_write_all(const MachineContext* ctx, const std::string& path);
// The same into a batch, for a caller that adds keys of its own before writing once.
int settings_put_all(IniEdit& edit, const MachineContext& ctx);
int settings_put_all(SettingsFile& file, const MachineContext& ctx);

// At a normal exit the program writes, in this order: every key of the context, then the paste
// keys (paste_environment, paste_wait, paste_wait_cr) and then drive1_filename to
// drive4_filename. As every new key goes directly after the section's header, a file written
// for the first time starts with drive4_filename and ends with UI_Language=-1. The program puts
// them all into the settings held in memory (settings_put_all, then the owners' put calls) and
// writes the file once; one IniEdit in the same order gives the same bytes.

// One "KEY=VALUE" of section "BasicSettings" applied to the context exactly as that line in the
// file would be at start-up. 1 applied; 0 for no "=" or a key the context does not hold;
// -1 for a known key whose value the file would ignore (empty, or 260 characters or more).
int settings_apply(MachineContext& ctx, std::string_view key_equals_value);

// The text that write-all writes for `key`; false for a key the context does not hold.
bool settings_value(const MachineContext& ctx, std::string_view key, std::string& out);

// The context's keys in the order they are written at shutdown.
int settings_key_count();
const char* settings_key_name(int index);

// Keys of section "BasicSettings" kept outside the context (the drive names, the paste keys):
// read with the empty default; an absent or empty value keeps `def` or gives the empty name, and
// a name of `size` characters or more counts as absent.
int32_t settings_read_int(const std::string& path, const char* key, int32_t def);
int settings_read_name(const std::string& path, const char* key, char* dest, int size);
int settings_write_int(const std::string& path, const char* key, int32_t value);
int settings_write_name(const std::string& path, const char* key, const char* value);
int settings_put_int(IniEdit& edit, const char* key, int32_t value);
int settings_put_name(IniEdit& edit, const char* key, const char* value);
// The same on the settings held in memory.
int32_t settings_read_int(const SettingsFile& file, const char* key, int32_t def);
int settings_read_name(const SettingsFile& file, const char* key, char* dest, int size);
int settings_put_int(SettingsFile& file, const char* key, int32_t value);
int settings_put_name(SettingsFile& file, const char* key, const char* value);

} // namespace kite
