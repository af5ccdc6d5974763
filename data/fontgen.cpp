// Build-time generator of the default font sheets from the MZ character set table, the system's
// unifont and an 8 x 8 console font:
//
//   kite_fontgen CHARSET_TSV UNIFONT_HEX CONSOLE_PSF_GZ OUTPUT_DIR
//
// writes "mzfont.bmp" (8 x 8 cells) and "mzfont24.bmp" (8 x 16 cells) with the Japanese glyphs,
// and "mzfonte.bmp" and "mzfonte24.bmp" with the English ones.
//
// Every code whose table row names a Unicode character gets that character: box-drawing and
// block characters are drawn here, so that their lines run through the cell's centre to its
// edges and join across cells; the rest come from unifont (8 x 16) and, for the 8 x 8 cells,
// from the console font below U+0100 or else from unifont halved in height. A code without a
// known character shows its two hex digits in a box; 00h stays blank. In the English
// font A0h-FEh are 20h-7Eh in inverse video.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Glyph16 = std::array<uint8_t, 16>;
using Glyph8 = std::array<uint8_t, 8>;
using Sheet = std::array<Glyph16, 256>; // 8-line sheets use rows 0-7

bool fail(const std::string& message) {
  std::fprintf(stderr, "kite_fontgen: %s\n", message.c_str());
  return false;
}

// The character set table: "code<TAB>U+XXXX or empty<TAB>description<TAB>confidence", after a
// header line. Code points by code, -1 where none is known.
bool read_charset(const std::string& path, std::array<int32_t, 256>& cps) {
  cps.fill(-1);
  std::ifstream in(path);
  if (!in) return fail("cannot open " + path);
  std::string line;
  std::getline(in, line); // header
  std::set<int> seen;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line == "\r") continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) fields.push_back(field);
    const std::string where = path + ":" + std::to_string(number);
    if (fields.size() < 2 || fields[0].size() != 2) return fail(where + ": not a table row");
    size_t used = 0;
    int code = -1;
    try {
      code = std::stoi(fields[0], &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != 2 || code < 0 || code > 255 || !seen.insert(code).second)
      return fail(where + ": bad or repeated code " + fields[0]);
    const std::string& u = fields[1];
    if (u.empty()) continue;
    uint32_t cp = 0;
    try {
      cp = u.size() >= 6 && u.size() <= 8 && u.compare(0, 2, "U+") == 0
               ? static_cast<uint32_t>(std::stoul(u.substr(2), &used, 16))
               : 0x110000;
    } catch (const std::exception&) {
      cp = 0x110000;
    }
    if (cp > 0x10FFFF || used != u.size() - 2) return fail(where + ": bad code point " + u);
    cps[static_cast<size_t>(code)] = static_cast<int32_t>(cp);
  }
  if (seen.size() != 256) return fail(path + " does not list all 256 codes");
  return true;
}

// unifont.hex: one "CODEPOINT:HEX" line a glyph; 32 hex digits are an 8 x 16 glyph (wider
// glyphs are not taken).
bool read_unifont(const std::string& path, const std::set<uint32_t>& wanted,
                  std::map<uint32_t, Glyph16>& glyphs) {
  std::ifstream in(path);
  if (!in) return fail("cannot open " + path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) continue;
    const uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    if (!wanted.count(cp)) continue;
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    if (hex.size() != 32) continue;
    Glyph16 g;
    for (int i = 0; i < 16; ++i)
      g[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    glyphs[cp] = g;
  }
  return true;
}

bool read_gzip(const std::string& path, std::vector<uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return fail("cannot open " + path);
  uint8_t chunk[65536];
  int n;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > (8u << 20)) break;
  }
  const bool ok = n == 0;
  gzclose(f);
  return ok ? true : fail("cannot read " + path);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A PC Screen Font (version 1 or 2) of 8 x 8 glyphs; the glyphs of the wanted code points by
// its Unicode table, or by position when it has none.
bool read_psf8(const std::string& path, const std::set<uint32_t>& wanted,
               std::map<uint32_t, Glyph8>& glyphs) {
  std::vector<uint8_t> b;
  if (!read_gzip(path, b)) return false;
  size_t data = 0, count = 0, charsize = 0, height = 0;
  bool has_table = false, psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    data = 4;
    count = (b[2] & 1) ? 512 : 256;
    has_table = (b[2] & 6) != 0;
    charsize = height = b[3];
  } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
    psf2 = true;
    data = le32(b, 8);
    has_table = (le32(b, 12) & 1) != 0;
    count = le32(b, 16);
    charsize = le32(b, 20);
    height = le32(b, 24);
    if (le32(b, 28) != 8) return fail(path + " is not 8 pixels wide");
  } else {
    return fail(path + " is not a PSF font");
  }
  if (height != 8 || charsize != 8) return fail(path + " is not 8 pixels high");
  if (count == 0 || data > b.size() || count > (b.size() - data) / charsize)
    return fail(path + " is truncated");
  auto glyph = [&](size_t index) {
    Glyph8 g;
    for (int i = 0; i < 8; ++i) g[i] = b[data + index * charsize + i];
    return g;
  };
  if (!has_table) {
    for (uint32_t cp = 0x20; cp <= 0x7E && cp < count; ++cp)
      if (wanted.count(cp)) glyphs[cp] = glyph(cp);
    return true;
  }
  // Unicode table: per glyph its code points, then a terminator; sequences after a start
  // marker describe combinations and are skipped.
  size_t at = data + count * charsize;
  for (size_t index = 0; index < count && at < b.size(); ++index) {
    bool in_sequence = false;
    while (at < b.size()) {
      uint32_t cp;
      if (psf2) {
        const uint8_t c = b[at];
        if (c == 0xFF) {
          ++at;
          break;
        }
        if (c == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        cp = extra == 0 ? c : c & (0x3F >> extra);
        ++at;
        for (; extra > 0 && at < b.size(); --extra) cp = (cp << 6) | (b[at++] & 0x3F);
      } else {
        if (at + 1 >= b.size()) return fail(path + " has a truncated Unicode table");
        cp = b[at] | (b[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      if (!in_sequence && wanted.count(cp) && !glyphs.count(cp)) glyphs[cp] = glyph(index);
    }
  }
  return true;
}

// A cell being drawn: 8 dots wide, 8 or 16 rows.
struct Cell {
  Glyph16 rows{};
  int height;
  explicit Cell(int h) : height(h) {}
  void dot(int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < height) rows[y] |= static_cast<uint8_t>(0x80 >> x);
  }
  void hline(int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) dot(x, y);
  }
  void vline(int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) dot(x, y);
  }
};

// Box drawing: the weight of each arm from the centre.
enum Weight : uint8_t { kNone, kLight, kHeavy, kDouble };
struct Box {
  uint32_t cp;
  Weight up, down, left, right;
};
constexpr Box kBoxes[] = {
    {0x2500, kNone, kNone, kLight, kLight},   {0x2501, kNone, kNone, kHeavy, kHeavy},
    {0x2502, kLight, kLight, kNone, kNone},   {0x250C, kNone, kLight, kNone, kLight},
    {0x2510, kNone, kLight, kLight, kNone},   {0x2514, kLight, kNone, kNone, kLight},
    {0x2518, kLight, kNone, kLight, kNone},   {0x251C, kLight, kLight, kNone, kLight},
    {0x251D, kLight, kLight, kNone, kHeavy},  {0x2524, kLight, kLight, kLight, kNone},
    {0x2525, kLight, kLight, kHeavy, kNone},  {0x252C, kNone, kLight, kLight, kLight},
    {0x2534, kLight, kNone, kLight, kLight},  {0x253C, kLight, kLight, kLight, kLight},
    {0x253F, kLight, kLight, kHeavy, kHeavy}, {0x2565, kNone, kDouble, kLight, kLight},
    {0x2568, kDouble, kNone, kLight, kLight}, {0x256B, kDouble, kDouble, kLight, kLight},
    {0x2016, kDouble, kDouble, kNone, kNone}, // a double vertical line, joined like U+2551
};

// The lines of the arms: a light line through the centre dot (column 4, row 3 of 8 or 7 of
// 16, where unifont draws them), a heavy one a dot wider to the right or below, a double one
// a dot either side. Each arm runs from the cell's edge to the centre.
void draw_box(Cell& c, const Box& b) {
  const int cx = 4, cy = c.height / 2 - 1, bottom = c.height - 1;
  auto offsets = [](Weight w) -> std::vector<int> {
    switch (w) {
    case kLight: return {0};
    case kHeavy: return {0, 1};
    case kDouble: return {-1, 1};
    default: return {};
    }
  };
  for (int d : offsets(b.up)) c.vline(cx + d, 0, cy);
  for (int d : offsets(b.down)) c.vline(cx + d, cy, bottom);
  for (int d : offsets(b.left)) c.hline(0, cx, cy + d);
  for (int d : offsets(b.right)) c.hline(cx, 7, cy + d);
}

const Box* box_of(uint32_t cp) {
  for (const Box& b : kBoxes)
    if (b.cp == cp) return &b;
  return nullptr;
}

// Block elements, drawn so that neighbouring cells continue the pattern.
bool draw_block(Cell& c, uint32_t cp) {
  for (int y = 0; y < c.height; ++y) {
    switch (cp) {
    case 0x2588: c.rows[y] = 0xFF; break;                  // full block
    case 0x2592: c.rows[y] = (y & 1) ? 0x55 : 0xAA; break; // medium shade: a dot checker
    default: return false;
    }
  }
  return true;
}

// 3 x 5 hexadecimal digits, top row first, bit 2 the left dot.
constexpr uint8_t kHexDigits[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
};

void draw_digit(Cell& c, int digit, int x, int y) {
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 3; ++i)
      if (kHexDigits[digit][j] & (4 >> i)) c.dot(x + i, y + j);
}

// The glyph of a code without a known character, showing the code in hex: in the tall cell a
// thin box with the digits one above the other; the short cell has no room for a box around two
// digits side by side, so there they are cut out of a solid block (rows 0-6; the last row stays
// blank as the line spacing).
Cell placeholder(int code, int height) {
  Cell c(height);
  const int hi = code >> 4, lo = code & 15;
  if (height == 16) {
    // Box in columns 0-6 and rows 0-14: the last column and row space it from its neighbours.
    c.hline(0, 6, 0);
    c.hline(0, 6, 14);
    c.vline(0, 0, 14);
    c.vline(6, 0, 14);
    draw_digit(c, hi, 2, 2);
    draw_digit(c, lo, 2, 8);
  } else {
    Cell digits(8);
    draw_digit(digits, hi, 1, 1);
    draw_digit(digits, lo, 5, 1);
    for (int j = 0; j < 7; ++j) c.rows[j] = static_cast<uint8_t>(~digits.rows[j]);
  }
  return c;
}

struct Sources {
  std::map<uint32_t, Glyph16> unifont;
  std::map<uint32_t, Glyph8> console;
};

// The 8 x 16 and 8 x 8 glyphs of a code point; false when neither source draws it.
bool draw_char(const Sources& s, uint32_t cp, Cell& tall, Cell& short_cell) {
  if (const Box* b = box_of(cp)) {
    draw_box(tall, *b);
    draw_box(short_cell, *b);
    return true;
  }
  if (draw_block(tall, cp)) return draw_block(short_cell, cp);
  const auto big = s.unifont.find(cp);
  if (big == s.unifont.end()) return false;
  tall.rows = big->second;
  const auto small = cp < 0x100 ? s.console.find(cp) : s.console.end();
  if (small != s.console.end()) {
    for (int j = 0; j < 8; ++j) short_cell.rows[j] = small->second[j];
  } else {
    // Unifont draws in rows 1-14: each pair of rows becomes one, the last row of the 8-line
    // cell stays blank as the line spacing.
    for (int j = 0; j < 7; ++j)
      short_cell.rows[j] = big->second[1 + 2 * j] | big->second[2 + 2 * j];
  }
  return true;
}

// The sheet layout the font store reads: a 1-bit BMP 128 pixels wide, bottom-up, pixel rows
// from byte 62, 0 = lit dot; code 16x + y in cell column x, cell row y.
bool write_sheet(const std::string& path, const Sheet& glyphs, int cell_height) {
  const uint32_t rows = 16u * static_cast<uint32_t>(cell_height);
  const uint32_t image = rows * 16;
  std::vector<uint8_t> f;
  auto u16 = [&](uint32_t v) {
    f.push_back(v & 0xFF);
    f.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  f.push_back('B');
  f.push_back('M');
  u32(62 + image); // file size
  u32(0);
  u32(62);  // pixel data offset
  u32(40);  // info header size
  u32(128); // width
  u32(rows);
  u16(1); // planes
  u16(1); // bits per pixel
  u32(0); // no compression
  u32(image);
  u32(2835); // 72 dpi
  u32(2835);
  u32(2);
  u32(2);
  u32(0x00000000); // colour 0: black ink
  u32(0x00FFFFFF); // colour 1: white paper
  for (uint32_t file_row = 0; file_row < rows; ++file_row) {
    const uint32_t top_row = rows - 1 - file_row;
    const int cell_row = static_cast<int>(top_row) / cell_height;
    const int j = static_cast<int>(top_row) % cell_height;
    for (int column = 0; column < 16; ++column)
      f.push_back(static_cast<uint8_t>(~glyphs[16 * column + cell_row][j]));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  out.close();
  return out ? true : fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kite_fontgen CHARSET_TSV UNIFONT_HEX CONSOLE_PSF_GZ OUTPUT_DIR\n");
    return 2;
  }
  std::array<int32_t, 256> cps;
  if (!read_charset(argv[1], cps)) return 1;
  std::set<uint32_t> wanted;
  for (int32_t cp : cps)
    if (cp >= 0) wanted.insert(static_cast<uint32_t>(cp));
  Sources s;
  if (!read_unifont(argv[2], wanted, s.unifont) || !read_psf8(argv[3], wanted, s.console)) return 1;

  Sheet japanese8{}, japanese16{};
  for (int code = 1; code < 256; ++code) {
    Cell tall(16), short_cell(8);
    const int32_t cp = cps[static_cast<size_t>(code)];
    if (cp < 0 || !draw_char(s, static_cast<uint32_t>(cp), tall, short_cell)) {
      if (cp >= 0)
        std::fprintf(stderr, "kite_fontgen: no glyph for U+%04X (code %02Xh): a placeholder\n",
                     static_cast<unsigned>(cp), static_cast<unsigned>(code));
      tall = placeholder(code, 16);
      short_cell = placeholder(code, 8);
    }
    japanese16[code] = tall.rows;
    for (int j = 0; j < 8; ++j) japanese8[code][j] = short_cell.rows[j];
  }
  // The English character generator holds 20h-7Eh once more in inverse video at A0h-FEh.
  Sheet english8 = japanese8, english16 = japanese16;
  for (int code = 0xA0; code <= 0xFE; ++code) {
    for (int j = 0; j < 16; ++j)
      english16[code][j] = static_cast<uint8_t>(~japanese16[code - 0x80][j]);
    for (int j = 0; j < 8; ++j)
      english8[code][j] = static_cast<uint8_t>(~japanese8[code - 0x80][j]);
  }

  const std::string dir = argv[4];
  const bool ok = write_sheet(dir + "/mzfont.bmp", japanese8, 8) &&
                  write_sheet(dir + "/mzfont24.bmp", japanese16, 16) &&
                  write_sheet(dir + "/mzfonte.bmp", english8, 8) &&
                  write_sheet(dir + "/mzfonte24.bmp", english16, 16);
  return ok ? 0 : 1;
}
