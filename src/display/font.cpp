#include "display/font.h"

#include "common/file_io.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kite {

namespace {

constexpr int kRomBytes = 2048; // 256 glyphs of 8 rows

std::string font_path(const Display& d, const char* name) {
  return d.host.program_file ? d.host.program_file(d.host.machine, name) : std::string();
}

struct File {
  std::FILE* f = nullptr;
  // Regular files only: a FIFO or device in a font's place fails at once.
  explicit File(const std::string& path) : f(fopen_regular(path)) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Reads at most `limit` bytes from the start.
  std::vector<uint8_t> read(size_t limit) {
    std::vector<uint8_t> bytes(limit);
    size_t n = std::fread(bytes.data(), 1, limit, f);
    bytes.resize(n);
    return bytes;
  }
};

// Copies the 8-line or 16-line tables into the active pair.
void activate(FontStore& font, int sixteen_line) {
  const bool sixteen = sixteen_line == 1;
  const auto& primary = sixteen ? font.primary16 : font.primary8;
  const auto& english = sixteen ? font.english16 : font.english8;
  std::copy(primary.begin(), primary.end(), font.active.begin());
  std::copy(english.begin(), english.end(), font.active.begin() + 4096);
  font.glyph_lines = sixteen ? 16 : 8;
}

} // namespace

void font_decode_bmp(const uint8_t* data, size_t size, int cell_height, uint8_t* table) {
  // The file as the loader sees it: the first 5120 bytes, zero-filled past the end.
  const size_t image_rows = 16 * static_cast<size_t>(cell_height);
  auto byte_at = [&](size_t offset) -> uint8_t {
    return offset < size && offset < kFontBmpReadLimit ? data[offset] : 0;
  };
  for (int code = 0; code < 256; ++code) {
    const int column = code >> 4; // high nibble: cell column, left to right
    const int cell_row = code & 15;
    for (int j = 0; j < cell_height; ++j) {
      const size_t top_row = static_cast<size_t>(cell_row * cell_height + j);
      const size_t file_row = image_rows - 1 - top_row; // stored bottom-up
      const size_t offset = kFontBmpPixelOffset + file_row * kFontBmpRowBytes + column;
      table[16 * code + j] = static_cast<uint8_t>(~byte_at(offset));
    }
  }
}

int font_load_rom(Display& d) {
  FontStore& font = d.font;
  File primary_file(font_path(d, kFontRomName));
  File english_file(font_path(d, kFontRomEnglishName));
  if (!primary_file.f && !english_file.f) return 0;

  const std::vector<uint8_t> primary_bytes =
      primary_file.f ? primary_file.read(kRomBytes) : std::vector<uint8_t>();
  const std::vector<uint8_t> english_bytes =
      english_file.f ? english_file.read(kRomBytes) : std::vector<uint8_t>();
  // The primary glyphs come from "mzfont.rom" when it exists, else from "mzfonte.rom"; the
  // English glyphs from "mzfonte.rom" when it exists (a short one reads as solid rows),
  // else they repeat the primary glyphs.
  const std::vector<uint8_t>& source = primary_file.f ? primary_bytes : english_bytes;
  for (int i = 0; i < kRomBytes; ++i) {
    // The file that supplies the primary glyphs ending early fails the load; the rows read
    // so far stay in the tables.
    if (static_cast<size_t>(i) >= source.size()) return 0;
    const uint8_t p = source[static_cast<size_t>(i)];
    uint8_t e = p;
    if (english_file.f)
      e = static_cast<size_t>(i) < english_bytes.size() ? english_bytes[static_cast<size_t>(i)]
                                                        : 0xFF;
    const int slot = 16 * (i / 8) + i % 8;
    font.primary8[slot] = p;
    font.english8[slot] = e;
  }
  font.font8_present = true;
  return 1;
}

namespace {

// Reads the sheet at `path` into `table`; false when the file does not open.
bool read_sheet(const std::string& path, int cell_height, uint8_t* table) {
  File file(path);
  if (!file.f) return false;
  const std::vector<uint8_t> bytes = file.read(kFontBmpReadLimit);
  font_decode_bmp(bytes.data(), bytes.size(), cell_height, table);
  return true;
}

// An English sheet comes from the folder of its sheet: a user's own sheet keeps its own glyphs
// under "Use English Font" rather than taking the installed sheet's.
std::string beside(const std::string& sheet, const char* name) {
  return (std::filesystem::path(sheet).parent_path() / name).string();
}

} // namespace

int font_load_bmp(Display& d) {
  FontStore& font = d.font;
  const std::string sheet = font_path(d, kFontBmpName);
  if (!read_sheet(sheet, 8, font.primary8.data())) return 0;
  font.english8 = font.primary8;
  font.english8_sheet = read_sheet(beside(sheet, kFontBmpEnglishName), 8, font.english8.data());
  font.font8_present = true;
  return 1;
}

int font_load_bmp24(Display& d) {
  FontStore& font = d.font;
  const std::string sheet = font_path(d, kFontBmp24Name);
  if (!read_sheet(sheet, 16, font.primary16.data())) return 0;
  font.english16 = font.primary16;
  font.english16_sheet =
      read_sheet(beside(sheet, kFontBmp24EnglishName), 16, font.english16.data());
  font.font16_present = true;
  return 1;
}

void font_load(Display& d) {
  FontStore& font = d.font;
  if (font_load_rom(d))
    font.rom_font_in_use = true;
  else
    font_load_bmp(d);
  font_load_bmp24(d);

  if (!font.font8_present && !font.font16_present) {
    if (d.host.warn)
      d.host.warn(d.host.machine, "No all fonts data found, skipping it.",
                  "Kite-2000 Initializing...");
    // Placeholder glyphs: codes 00h-0Fh of the primary table blank (the usual blank cell),
    // every other glyph a solid block, so that text positions stay visible.
    font.active.fill(0xFF);
    std::fill(font.active.begin(), font.active.begin() + 256, 0);
    std::copy(font.active.begin(), font.active.begin() + 4096, font.primary8.begin());
    std::copy(font.active.begin() + 4096, font.active.end(), font.english8.begin());
    font.primary16 = font.primary8;
    font.english16 = font.english8;
    font.font8_present = true;
  }

  DisplaySettings& c = *d.host.settings;
  if (c.screen_highreso == 0) c.font_select = 0;
  if (c.font_select == 1) c.screen_highreso = 1;
  if (!font.font8_present && c.font_select == 0) {
    c.font_select = 1;
    c.screen_highreso = 1;
  }
  if (!font.font16_present && c.font_select == 1) {
    c.font_select = 0;
    c.screen_highreso = 0;
  }
  font_select_set(d, c.font_select);
}

void font_select_set(Display& d, int sixteen_line) {
  // The emulation thread draws text from the active pair under the frame lock.
  std::lock_guard lock(d.frame_lock);
  activate(d.font, sixteen_line);
}

void font_toggle_8x16(Display& d) {
  FontStore& font = d.font;
  DisplaySettings& c = *d.host.settings;
  std::lock_guard lock(d.frame_lock);
  if (c.font_select == 1) {
    if (font.font8_present) {
      c.font_select = 0;
      activate(font, 0);
    }
  } else if (font.font16_present) {
    c.screen_highreso = 1;
    c.font_select = 1;
    activate(font, 1);
  }
}

void font_leave_8x16_for_15khz(Display& d) {
  FontStore& font = d.font;
  DisplaySettings& c = *d.host.settings;
  std::lock_guard lock(d.frame_lock);
  if (c.font_select == 1 && font.font8_present) {
    c.font_select = 0;
    activate(font, 0);
  }
}

} // namespace kite
