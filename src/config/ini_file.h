// The settings file: "[section]" headers, "key=value" lines, "#" comments. A reader that finds
// one key of one section, and a writer that changes one key and replaces the file safely.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kite {

// The reader handles lines in pieces of this many characters (longer lines are cut).
inline constexpr int kIniPieceLength = 1023;
// A settings file larger than this is not read (and so never replaced by a writer).
inline constexpr uint64_t kIniFileLimit = 1024 * 1024;

// --- Reading -------------------------------------------------------------------------------
//
// Cuts the next line piece out of `text` from `pos`, as a text-mode line read would see it:
// CR LF becomes LF, at most kIniPieceLength characters, the LF kept; a NUL ends the string.
// The piece lives in `buf`.
std::string_view ini_next_piece(std::string_view text, size_t& pos,
                                char (&buf)[kIniPieceLength + 1]);

// Copies `def` into `dest` (at most size - 1 characters and a terminator), then looks for `key`
// in the first section named `section`; a value of 1 to size - 1 characters replaces the default.
// Returns the length of what `dest` holds. Callers give the empty default and read 0 as "absent".
// Keys and section names are compared exactly (case and spaces count); the first occurrence of a
// key wins; an empty value, or one of `size` characters or more, counts as absent.
int ini_lookup(std::string_view text, const char* section, const char* key, const char* def,
               char* dest, int size);

// The same over a file; a file that cannot be read gives the default.
int ini_read_string(const char* section, const char* key, const char* def, char* dest, int size,
                    const std::string& path);

// The decimal conversion of every numeric setting: leading white space, an optional sign, the
// digits up to the first other character; 0 without digits; out-of-range values saturate.
int32_t ini_decimal(const char* text);

// --- Writing -------------------------------------------------------------------------------
//
// Puts key=value into `text` (the whole file's bytes): a present key's line is replaced in
// place, a missing key goes directly after its section's header line, a missing section is
// appended after one empty line. Every other byte is kept. Lines are written with CR LF.
// Returns 0, or EINVAL (text unchanged) for a name or value that would break the file's lines:
// a line break in any of them, "=" in the key or "]" in the section name, or a key that starts
// with "#" (its line would be a comment).
int ini_compose(std::string& text, const char* section, const char* key, const char* value);

// The whole file as bytes: 0, ENOENT (with `out` empty), kFileTooLarge above kIniFileLimit,
// or another errno value.
int ini_load(const std::string& path, std::string& out);

// Replaces the file by `bytes` through a temporary file "Ini..." in the same folder that is
// renamed over it: on any failure the old file stays as it was. 0 or an errno value.
int ini_store(const std::string& path, std::string_view bytes);

// One key written to the file: 0, or an errno value when the file could not be read or
// replaced (nothing changed then).
int ini_write_string(const char* section, const char* key, const char* value,
                     const std::string& path);
int ini_write_int(const char* section, const char* key, int32_t value, const std::string& path);

// Several keys written at once. The file ends up byte for byte as the same single-key writes
// in the same order would leave it, but it is read and replaced only once.
struct IniEdit {
  std::string path;
  std::string text;
  int error = 0; // first failure: the old file unreadable, or a refused key
  bool readable = false;
};

// Loads the file (a missing file is an empty one); 0 or the errno value of the failed read.
int ini_edit_begin(IniEdit& edit, const std::string& path);
int ini_edit_set(IniEdit& edit, const char* section, const char* key, const char* value);
int ini_edit_set_int(IniEdit& edit, const char* section, const char* key, int32_t value);
// Writes the file once. Returns 0 or the first failure (an unreadable old file is never
// replaced; a refused key leaves the other keys written).
int ini_edit_commit(IniEdit& edit);

// --- The settings services offered to boards, in the section named by the board's identifier.
//
// The value read into 32 characters (at most 31 taken) and converted; 0 when absent.
int32_t GetProfileInt(const std::string& path, const char* section, const char* key);
// Copies the value, or the empty text when absent (nothing without a buffer); its length.
int GetProfileString(const std::string& path, const char* section, const char* key, char* buffer,
                     int size);
// 1 on success, 0 on failure.
int WriteProfileInt(const std::string& path, const char* section, const char* key, int32_t value);
int WriteProfileString(const std::string& path, const char* section, const char* key,
                       const char* text);

} // namespace kite
