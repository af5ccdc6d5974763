// The settings file reader and writer on arbitrary file contents: no crash, no hang, no read
// outside the file's bytes, a key just written always reads back as written, and the settings
// held in memory (read once, looked up through their index) answer exactly as the reader over
// the bytes does.
#include "config/ini_file.h"
#include "config/settings.h"
#include "config/settings_file.h"

#include <cstring>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Takes a length byte and that many bytes (as far as there are any) from the front of `in`.
std::string take(std::string_view& in, size_t max) {
  if (in.empty()) return {};
  size_t n = static_cast<uint8_t>(in[0]) % (max + 1);
  in.remove_prefix(1);
  if (n > in.size()) n = in.size();
  std::string out(in.substr(0, n));
  in.remove_prefix(n);
  // Names and values reach the writer as C strings.
  return out.substr(0, out.find('\0'));
}

// Lines of 1023 characters or more are read in pieces, where reader and writer may see
// different line starts; the read-back promise holds for every shorter line.
bool has_long_line(std::string_view text) {
  size_t run = 0;
  for (char c : text) {
    run = c == '\n' ? 0 : run + 1;
    if (run >= 1000) return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string section = take(in, 16);
  const std::string key = take(in, 16);
  const std::string value = take(in, 64);
  const std::string_view file(in); // read in place: any overread hits the fuzzer's buffer edge

  char dest[260], indexed[260];
  kite::SettingsFile held;
  held.assign(std::string(file));
  for (int n : {1, 2, 32, 260}) {
    const int a = kite::ini_lookup(file, section.c_str(), key.c_str(), "default", dest, n);
    const int b = held.lookup(section.c_str(), key.c_str(), "default", indexed, n);
    if (a != b || std::strcmp(dest, indexed) != 0) std::abort();
  }
  kite::MachineContext ctx;
  kite::settings_read_text(ctx, file);
  kite::settings_apply(ctx, file.substr(0, 300));

  std::string text(file);
  const std::string before = text;
  if (kite::ini_compose(text, section.c_str(), key.c_str(), value.c_str()) != 0) {
    if (text != before) std::abort(); // a refused write changes nothing
    return 0;
  }
  held.set(section.c_str(), key.c_str(), value.c_str());
  if (held.text() != text) std::abort(); // the same bytes as the writer's
  const int a = kite::ini_lookup(text, section.c_str(), key.c_str(), "", dest, sizeof dest);
  const int b = held.lookup(section.c_str(), key.c_str(), "", indexed, sizeof indexed);
  if (a != b || std::strcmp(dest, indexed) != 0) std::abort();
  if (!has_long_line(before) && value != dest) std::abort();
  return 0;
}
