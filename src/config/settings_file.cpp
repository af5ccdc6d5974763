#include "config/settings_file.h"

#include "config/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kite {

int SettingsFile::load(const std::string& path) {
  std::string text;
  int error = path.empty() ? ENOENT : read_regular_file(path, text, kIniFileLimit);
  if (error != 0) text.clear();
  std::lock_guard hold(lock_);
  path_ = path;
  text_ = std::move(text);
  load_error_ = error;
  index();
  return error;
}

void SettingsFile::assign(std::string text) {
  std::lock_guard hold(lock_);
  path_.clear();
  text_ = std::move(text);
  load_error_ = 0;
  index();
}

std::string SettingsFile::text() const {
  std::lock_guard hold(lock_);
  return text_;
}

// One pass over the pieces, as ini_lookup reads them for any one section and key: a section
// starts at the first piece that names it ("[name]..."; a "#" piece is never anything) and
// ends at the next piece that starts with "[" and holds no "="; every piece with "=" in it
// is a key of each section that is open there.
void SettingsFile::index() const {
  stale_ = false;
  sections_.clear();
  keys_.clear();
  std::vector<uint32_t> closers;
  char buf[kIniPieceLength + 1];
  size_t pos = 0;
  uint32_t piece = 0;
  for (; pos < text_.size(); ++piece) {
    const std::string_view line = ini_next_piece(text_, pos, buf);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos)
        sections_.try_emplace(std::string(line.substr(1, close - 1)), Section{piece, 0});
      if (eq == std::string_view::npos) closers.push_back(piece);
    }
    if (eq == std::string_view::npos) continue;
    std::string_view value = line.substr(eq + 1);
    value = value.substr(0, value.find('\n'));
    keys_[std::string(line.substr(0, eq))].push_back({piece, std::string(value)});
  }
  for (auto& [name, section] : sections_) {
    const auto next = std::upper_bound(closers.begin(), closers.end(), section.start);
    section.end = next == closers.end() ? piece : *next;
  }
}

int SettingsFile::lookup(const char* section, const char* key, const char* def, char* dest,
                         int size) const {
  // The default first, exactly as ini_lookup copies it.
  const int result = ini_lookup({}, section, key, def, dest, size);
  if (dest == nullptr || size <= 0 || section == nullptr || key == nullptr) return result;
  std::lock_guard hold(lock_);
  if (stale_) index();
  const auto s = sections_.find(section);
  const auto k = keys_.find(key);
  if (s == sections_.end() || k == keys_.end()) return result;
  const std::vector<Occurrence>& list = k->second;
  const auto first =
      std::upper_bound(list.begin(), list.end(), s->second.start,
                       [](uint32_t start, const Occurrence& o) { return start < o.piece; });
  if (first == list.end() || first->piece >= s->second.end) return result;
  const std::string& value = first->value;
  if (value.empty() || value.size() >= static_cast<size_t>(size)) return result;
  std::memcpy(dest, value.data(), value.size());
  dest[value.size()] = '\0';
  return static_cast<int>(value.size());
}

int SettingsFile::set(const char* section, const char* key, const char* value) {
  std::lock_guard hold(lock_);
  const int error = ini_compose(text_, section, key, value);
  if (error == 0) stale_ = true; // indexed again at the next lookup: exit writes many keys
  return error;
}

int SettingsFile::store(FileStep* step) {
  if (step) *step = FileStep::None;
  std::string bytes;
  {
    std::lock_guard hold(lock_);
    if (!writable()) return load_error_;
    if (path_.empty()) return ENOENT;
    bytes = text_;
  }
  return replace_file(path_, bytes, step);
}

} // namespace kite
