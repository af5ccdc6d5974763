/*
 * Reads and edits a settings text of "[section]" headers and "key=value" lines, held whole in a
 * string. The reader cuts the text into line pieces with ini_next_piece, and ini_lookup walks them
 * to the first section of the wanted name and the first line of the wanted key; ini_read_string
 * loads the file first. The writer rewrites the string one key per ini_compose call. An IniEdit
 * carries the path, the text, the first error and the readable flag from ini_edit_begin, through
 * any number of set calls, to one ini_edit_commit that replaces the file. The single-key writes
 * and the Profile services are built on that same sequence.
 */
#include "config/ini_file.h"

#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kite {

namespace {

constexpr const char* kCrLf = "\r\n";

// Copies at most size - 1 characters of `src` and terminates; returns the count copied.
int copy_text(char* dest, int size, std::string_view src) {
  if (dest == nullptr || size <= 0) return 0;
  // The smaller of the source length and size - 1, which leaves room for the terminator: with size
  // 4, "hello" gives n 3 and dest "hel".
  size_t n =
      src.size() < static_cast<size_t>(size - 1) ? src.size() : static_cast<size_t>(size - 1);
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
  return static_cast<int>(n);
}

bool has_any(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// Where the section's header line "[section]" starts, or npos. Only a header at the start of a
// line counts, as for the reader: "[name]" inside a value or a comment is not a header.
size_t find_header(std::string_view text, std::string_view header) {
  for (size_t pos = text.find(header); pos != std::string_view::npos;
       pos = text.find(header, pos + 1)) {
    // Matches inside a line are passed over, and the search resumes one byte further on.
    if (pos == 0 || text[pos - 1] == '\n') return pos;
  }
  return std::string_view::npos;
}

} // namespace

std::string_view ini_next_piece(std::string_view text, size_t& pos,
                                char (&buf)[kIniPieceLength + 1]) {
  size_t len = 0;
  // pos moves past every byte consumed, so the next call resumes where this piece ended. A line
  // longer than kIniPieceLength comes back over several calls, and its rest is read as a piece of
  // its own.
  while (pos < text.size() && len < static_cast<size_t>(kIniPieceLength)) {
    char c = text[pos++];
    // Only a CR directly before a LF is dropped; a lone CR stays as an ordinary character.
    if (c == '\r' && pos < text.size() && text[pos] == '\n') continue;
    buf[len++] = c;
    if (c == '\n') break;
  }
  std::string_view line(buf, len);
  // Everything from the first NUL to the piece's end is left out of the result, though pos has
  // already moved past it.
  size_t nul = line.find('\0');
  return nul == std::string_view::npos ? line : line.substr(0, nul);
}

int ini_lookup(std::string_view text, const char* section, const char* key, const char* def,
               char* dest, int size) {
  // The default goes in first, so dest holds a terminated string on every return below, including
  // when no usable value is found.
  int result = copy_text(dest, size, def ? def : "");
  if (dest == nullptr || size <= 0 || section == nullptr || key == nullptr) return result;
  const std::string_view want_section(section), want_key(key);
  char buf[kIniPieceLength + 1];
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string_view line = ini_next_piece(text, pos, buf);
    // Comment lines are skipped both before the section and inside it.
    if (!line.empty() && line[0] == '#') continue;
    if (!in_section) {
      if (!line.empty() && line[0] == '[') {
        size_t close = line.find(']');
        // The name is what lies between "[" and the first "]"; anything after that "]" on the line
        // is ignored.
        if (close != std::string_view::npos && line.substr(1, close - 1) == want_section)
          in_section = true;
      }
      // Until the section header is seen, every other line is skipped.
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // Only a "[" line with no "=" ends the section, and the search then stops, so a later
      // section of the same name is never read.
      if (!line.empty() && line[0] == '[') break; // the next section
      continue;
    }
    // The whole text before the first "=" must match exactly: " key" or "Key" does not match
    // "key".
    if (line.substr(0, eq) != want_key) continue;
    std::string_view value = line.substr(eq + 1);
    // The LF kept by the piece is cut off; a piece cut short by the length limit has no LF and
    // keeps all it holds.
    value = value.substr(0, value.find('\n'));
    // The first matching line ends the search even when its value is unusable. With size 32, a
    // 31-character value is copied, while a 32-character or empty one leaves the default.
    if (!value.empty() && value.size() < static_cast<size_t>(size))
      result = copy_text(dest, size, value);
    break;
  }
  return result;
}

int ini_read_string(const char* section, const char* key, const char* def, char* dest, int size,
                    const std::string& path) {
  std::string text;
  // Any load failure, a missing file included, leaves the text empty, so the lookup gives the
  // default.
  if (ini_load(path, text) != 0) text.clear();
  return ini_lookup(text, section, key, def, dest, size);
}

int32_t ini_decimal(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  // The sign must come directly after the white space; a sign followed by a space gives no digits
  // and so 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The magnitude stops at 2^31, so the int64 never overflows and "-2147483648" still reaches
    // INT32_MIN exactly.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  // Only the positive side needs this cap: "99999999999" stops at 2147483648 and becomes
  // 2147483647, while "-99999999999" gives -2147483648.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int ini_compose(std::string& text, const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr || value == nullptr) return EINVAL;
  const std::string_view s(section), k(key), v(value);
  if (has_any(s, "]\r\n") || has_any(k, "=\r\n") || has_any(v, "\r\n")) return EINVAL;
  if (!k.empty() && k[0] == '#') return EINVAL; // the line would be a comment, never read back

  // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "[" + std::string(...).
  std::string header(1, '[');
  header.append(s).push_back(']');
  std::string entry = std::string(k) + "=" + std::string(v) + kCrLf;
  // An empty file becomes exactly "[section]\r\nkey=value\r\n".
  if (text.empty()) {
    text = header + kCrLf + entry;
    return 0;
  }
  const size_t start = find_header(text, header);
  if (start == std::string::npos) {
    // When the text ends in a line break, this CR LF makes the one empty line before the new
    // section; otherwise it ends the last line.
    text += kCrLf + header + kCrLf + entry;
    return 0;
  }

  // The section runs up to the next line that starts with "["; the line break before that line
  // is not part of it (it is written again, with the one empty line, below).
  const size_t next = text.find("\n[", start);
  size_t end = next == std::string::npos ? text.size() : next;
  // The CR of a CR LF before the next header is also left out of the section, so the CR LF written
  // below does not double it.
  if (next != std::string::npos && text[end - 1] == '\r') --end;
  const std::string_view all(text);
  const std::string_view sec = all.substr(start, end - start);

  std::string out(all.substr(0, start));
  std::string line_start(1, '\n');
  line_start.append(k).push_back('=');
  // Searching for LF + key + "=" matches only whole key names at the start of a line after the
  // header line. A "#key=" line or a key with a longer name never matches.
  const size_t found = sec.find(line_start);
  if (found != std::string_view::npos) {
    size_t cut = found;
    // The line break before the old key line is dropped together with its CR and written again as
    // CR LF. The entry then replaces the old line up to and including its LF.
    if (cut > 0 && sec[cut - 1] == '\r') --cut;
    out += sec.substr(0, cut);
    out += kCrLf;
    out += entry;
    const size_t own_end = sec.find('\n', found + 1);
    if (own_end != std::string_view::npos) out += sec.substr(own_end + 1);
  } else {
    // With no key line, the entry goes directly after the header line: "[a]\r\nx=1\r\n" with key y
    // and value 2 becomes "[a]\r\ny=2\r\nx=1\r\n".
    const size_t header_end = sec.find('\n');
    std::string_view header_line = sec.substr(0, header_end);
    if (!header_line.empty() && header_line.back() == '\r') header_line.remove_suffix(1);
    out += header_line;
    out += kCrLf;
    out += entry;
    if (header_end != std::string_view::npos) out += sec.substr(header_end + 1);
  }
  if (next != std::string::npos) {
    out += kCrLf;
    // The rest starts at the next header's "[", after the line break restored by the CR LF above.
    out += all.substr(next + 1);
  }
  text = std::move(out);
  return 0;
}

int ini_load(const std::string& path, std::string& out) {
  // A FIFO or device in the settings file's place reads as an error at once; a file too large
  // to be settings is refused whole.
  return read_regular_file(path, out, kIniFileLimit);
}

int ini_store(const std::string& path, std::string_view bytes) {
  // An empty path is refused before any temporary file is made.
  if (path.empty()) return ENOENT;
  // The shared replacement: a link is followed, a folder or device refused, the old file kept
  // on any failure.
  return replace_file(path, bytes.data(), bytes.size());
}

int ini_write_string(const char* section, const char* key, const char* value,
                     const std::string& path) {
  // A single write goes through the same begin, set and commit sequence as a batch, so both leave
  // the same bytes.
  IniEdit edit;
  if (int err = ini_edit_begin(edit, path)) return err;
  if (int err = ini_edit_set(edit, section, key, value)) return err;
  return ini_edit_commit(edit);
}

int ini_write_int(const char* section, const char* key, int32_t value, const std::string& path) {
  char text[16];
  // 16 characters hold the longest int32 text, "-2147483648", and its terminator.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return ini_write_string(section, key, text, path);
}

int ini_edit_begin(IniEdit& edit, const std::string& path) {
  edit.path = path;
  edit.error = ini_load(path, edit.text);
  // A missing file counts as an empty one, so the first write creates it.
  if (edit.error == ENOENT) edit.error = 0;
  // Any other read failure clears readable, which makes both set and commit return that error, so
  // the file is never replaced.
  edit.readable = edit.error == 0;
  return edit.error;
}

int ini_edit_set(IniEdit& edit, const char* section, const char* key, const char* value) {
  if (!edit.readable) return edit.error;
  int err = ini_compose(edit.text, section, key, value);
  // A refused key leaves text unchanged and is kept as the first error, but later sets still
  // apply.
  if (err != 0 && edit.error == 0) edit.error = err;
  return err;
}

int ini_edit_set_int(IniEdit& edit, const char* section, const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return ini_edit_set(edit, section, key, text);
}

int ini_edit_commit(IniEdit& edit) {
  if (!edit.readable) return edit.error;
  int err = ini_store(edit.path, edit.text);
  // A failed replacement wins; otherwise the first refused key is reported, even though the file
  // was written.
  return err != 0 ? err : edit.error;
}

int32_t GetProfileInt(const std::string& path, const char* section, const char* key) {
  char value[32];
  // A length of 0 means absent or unusable, which includes values of 32 characters or more. A
  // present value without digits also gives 0, through the conversion.
  if (ini_read_string(section, key, "", value, sizeof value, path) == 0) return 0;
  return ini_decimal(value);
}

int GetProfileString(const std::string& path, const char* section, const char* key, char* buffer,
                     int size) {
  return ini_read_string(section, key, "", buffer, size, path);
}

int WriteProfileInt(const std::string& path, const char* section, const char* key, int32_t value) {
  // The errno-style 0 becomes 1 for success, and any error becomes 0.
  return ini_write_int(section, key, value, path) == 0 ? 1 : 0;
}

int WriteProfileString(const std::string& path, const char* section, const char* key,
                       const char* text) {
  return ini_write_string(section, key, text, path) == 0 ? 1 : 0;
}

} // namespace kite
