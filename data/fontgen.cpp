// Build-time generator of the default font sheets "mzfont.bmp" (8 x 8 cells) and
// "mzfont24.bmp" (8 x 16 cells) from the system's unifont and an 8 x 8 console font.
//
//   kite_fontgen UNIFONT_HEX CONSOLE_PSF_GZ OUTPUT_DIR
//
// Codes 20h-7Dh get the ASCII glyphs, A1h-DFh the half-width katakana (U+FF61-U+FF9F),
// every other code stays blank. The 8-line katakana are unifont's, halved in height.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Glyph16 = std::array<uint8_t, 16>;
using Glyph8 = std::array<uint8_t, 8>;

bool fail(const std::string& message) {
  std::fprintf(stderr, "kite_fontgen: %s\n", message.c_str());
  return false;
}

bool wanted(uint32_t cp) { return (cp >= 0x20 && cp <= 0x7D) || (cp >= 0xFF61 && cp <= 0xFF9F); }

// unifont.hex: one "CODEPOINT:HEX" line a glyph; 32 hex digits are an 8 x 16 glyph.
bool read_unifont(const std::string& path, std::map<uint32_t, Glyph16>& glyphs) {
  std::ifstream in(path);
  if (!in) return fail("cannot open " + path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) continue;
    const uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    if (!wanted(cp)) continue;
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    if (hex.size() != 32) return fail("glyph " + line.substr(0, colon) + " is not 8 x 16");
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
bool read_psf8(const std::string& path, std::map<uint32_t, Glyph8>& glyphs) {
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
    for (uint32_t cp = 0x20; cp <= 0x7D && cp < count; ++cp) glyphs[cp] = glyph(cp);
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
      if (!in_sequence && wanted(cp) && !glyphs.count(cp)) glyphs[cp] = glyph(index);
    }
  }
  return true;
}

// The sheet layout the font store reads: a 1-bit BMP 128 pixels wide, bottom-up, pixel rows
// from byte 62, 0 = lit dot; code 16x + y in cell column x, cell row y.
bool write_sheet(const std::string& path, const std::array<Glyph16, 256>& glyphs, int cell_height) {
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
  if (argc != 4) {
    std::fprintf(stderr, "usage: kite_fontgen UNIFONT_HEX CONSOLE_PSF_GZ OUTPUT_DIR\n");
    return 2;
  }
  std::map<uint32_t, Glyph16> unifont;
  std::map<uint32_t, Glyph8> console;
  if (!read_unifont(argv[1], unifont) || !read_psf8(argv[2], console)) return 1;

  std::array<Glyph16, 256> sheet8{}, sheet16{};
  for (int code = 0; code < 256; ++code) {
    uint32_t cp;
    if (code >= 0x20 && code <= 0x7D)
      cp = static_cast<uint32_t>(code);
    else if (code >= 0xA1 && code <= 0xDF)
      cp = 0xFF61 + static_cast<uint32_t>(code - 0xA1);
    else
      continue;
    auto big = unifont.find(cp);
    if (big == unifont.end()) {
      fail("unifont has no glyph for code point " + std::to_string(cp));
      return 1;
    }
    for (int j = 0; j < 16; ++j) sheet16[code][j] = big->second[j];
    if (cp < 0x80) {
      auto small = console.find(cp);
      if (small == console.end()) {
        fail("the console font has no glyph for code point " + std::to_string(cp));
        return 1;
      }
      for (int j = 0; j < 8; ++j) sheet8[code][j] = small->second[j];
    } else {
      // Unifont draws these in rows 1-14: each pair of rows becomes one, the last row of the
      // 8-line cell stays blank as the line spacing.
      for (int j = 0; j < 7; ++j) sheet8[code][j] = big->second[1 + 2 * j] | big->second[2 + 2 * j];
    }
  }
  const std::string dir = argv[3];
  return write_sheet(dir + "/mzfont.bmp", sheet8, 8) &&
                 write_sheet(dir + "/mzfont24.bmp", sheet16, 16)
             ? 0
             : 1;
}
