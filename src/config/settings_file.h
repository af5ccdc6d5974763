// The settings file held in memory: read once at start-up, looked up through an index of
// section and key, changed in memory and written back through the shared replacement.
//
// Lookups give exactly what ini_lookup gives over the same bytes (the first section of a
// name, the first occurrence of a key in it, lines cut into 1023-character pieces), and
// changes leave the bytes that ini_compose leaves, so the file is written as before; the
// index only saves scanning the whole file for every key.
//
// A file above kIniFileLimit is not read: every lookup gives the default, and the file
// is never written (a later write would lose what the user put into it).
//
// Any thread may use one object; a lock guards it.
#pragma once

#include "common/file_io.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kite {

class SettingsFile {
public:
  // Reads `path` (at most kIniFileLimit bytes). 0; ENOENT for no file (an empty one);
  // kFileTooLarge for a file above the limit, which is then left alone; or an errno value
  // (an unreadable file, also left alone). Every case leaves a usable object.
  int load(const std::string& path);
  // Takes `text` as the file's bytes (for tests and tools); nothing is written anywhere.
  void assign(std::string text);

  // The value of `key` in `section` into `dest`, with ini_lookup's rules and result.
  int lookup(const char* section, const char* key, const char* def, char* dest, int size) const;

  // Puts key=value into the bytes in memory (ini_compose's rules); 0 or EINVAL.
  int set(const char* section, const char* key, const char* value);
  // Writes the bytes to the file. 0; kFileTooLarge when the file was refused at load (it is
  // kept as it is); the read error of a file that could not be read; or the replacement's
  // error code with its step in `step`.
  int store(FileStep* step = nullptr);

  const std::string& path() const { return path_; }
  // The load's result, as load() returned it.
  int load_error() const { return load_error_; }
  // Whether store() may write the file: it was read, or there was none.
  bool writable() const { return load_error_ == 0 || load_error_ == ENOENT; }
  std::string text() const;

private:
  struct Occurrence {
    uint32_t piece; // the line piece the key is on
    std::string value;
  };
  struct Section {
    uint32_t start; // its header's piece
    uint32_t end;   // the piece that ends it (a header line without "="), or past the last
  };

  void index() const;

  mutable std::mutex lock_;
  std::string path_, text_;
  int load_error_ = ENOENT;
  // The index of text_, built again after a change when it is next needed.
  mutable bool stale_ = false;
  mutable std::unordered_map<std::string, Section> sections_;
  mutable std::unordered_map<std::string, std::vector<Occurrence>> keys_; // in file order
};

} // namespace kite
