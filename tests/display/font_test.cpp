// The font store: ROM pairs, BMP sheets, the placeholder glyphs, the choice of glyph set and
// the default font sheets that the build generates.
#include "display_fixture.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kite::test {
namespace {

// A ROM image whose glyph c has row j = c + seed + j.
std::vector<uint8_t> rom_image(int seed, size_t size = 2048) {
  std::vector<uint8_t> rom(size);
  for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i / 8 + seed + i % 8);
  return rom;
}

uint8_t rom_row(int seed, int code, int j) { return static_cast<uint8_t>(code + seed + j); }

struct FontMachine {
  TempDir dir;
  RecordingFrontEnd frontend;
  Machine m;
  FontMachine() {
    m.program_dir = dir.path().string();
    m.frontend = &frontend;
  }
  void put(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(write_file(dir / name, bytes));
  }
  uint8_t row8(int code, int j, int english) {
    return (english ? m.disp.font.english8 : m.disp.font.primary8)[16 * code + j];
  }
};

TEST(FontRom, PairsFillBothEightLineTables) {
  enum Expect { kPrimary, kEnglish, kSolid };
  struct Case {
    const char* name;
    size_t primary_size, english_size; // 0: file absent
    int result;
    Expect primary, english; // where the rows of the last glyph come from
  };
  const Case cases[] = {
      {"only mzfont.rom", 2048, 0, 1, kPrimary, kPrimary},
      {"only mzfonte.rom", 0, 2048, 1, kEnglish, kEnglish},
      {"both", 2048, 2048, 1, kPrimary, kEnglish},
      {"complete primary, short English", 2048, 1000, 1, kPrimary, kSolid},
      {"longer files are cut at 2048 bytes", 4096, 3000, 1, kPrimary, kEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontMachine f;
    if (c.primary_size) f.put(kFontRomName, rom_image(1, c.primary_size));
    if (c.english_size) f.put(kFontRomEnglishName, rom_image(100, c.english_size));
    EXPECT_EQ(font_load_rom(f.m.disp), c.result);
    EXPECT_TRUE(f.m.disp.font.font8_present);
    auto expected = [&](Expect e, int code, int j) -> uint8_t {
      return e == kPrimary ? rom_row(1, code, j) : e == kEnglish ? rom_row(100, code, j) : 0xFF;
    };
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(f.row8(255, j, 0), expected(c.primary, 255, j));
      EXPECT_EQ(f.row8(255, j, 1), expected(c.english, 255, j));
    }
    // Rows that both files hold come from their own file.
    EXPECT_EQ(f.row8(3, 2, 0), c.primary_size ? rom_row(1, 3, 2) : rom_row(100, 3, 2));
    EXPECT_EQ(f.row8(3, 2, 1), c.english_size ? rom_row(100, 3, 2) : rom_row(1, 3, 2));
    EXPECT_EQ(f.m.disp.font.primary8[16 * 3 + 8], 0) << "rows 8-15 of an 8-line glyph stay 0";
  }
}

TEST(FontRom, NoFileOrShortPrimaryFails) {
  FontMachine none;
  EXPECT_EQ(font_load_rom(none.m.disp), 0);

  FontMachine short_primary;
  short_primary.put(kFontRomName, rom_image(1, 100));
  short_primary.put(kFontRomEnglishName, rom_image(100));
  EXPECT_EQ(font_load_rom(short_primary.m.disp), 0);
  EXPECT_FALSE(short_primary.m.disp.font.font8_present);
  EXPECT_EQ(short_primary.row8(12, 3, 0), rom_row(1, 12, 3)) << "rows read so far stay";
  EXPECT_EQ(short_primary.row8(12, 3, 1), rom_row(100, 12, 3));
}

// The pixel bytes of a BMP sheet filled with `fill` (FFh = no dots) up to `size` bytes.
std::vector<uint8_t> bmp_sheet(size_t size, uint8_t fill = 0xFF) {
  std::vector<uint8_t> bmp(size, fill);
  for (size_t i = 0; i < 62 && i < size; ++i) bmp[i] = 0;
  return bmp;
}

TEST(FontBmp, CellsRunDownTheColumns) {
  // Top rows of the top-left cell, the cell below it, and the top cell of the second
  // column, at their file offsets (bottom-up rows of 16 bytes from byte 62).
  auto bmp = bmp_sheet(2110);
  bmp[62 + 127 * 16 + 0] = static_cast<uint8_t>(~0x81);
  bmp[62 + 119 * 16 + 0] = static_cast<uint8_t>(~0x42);
  bmp[62 + 127 * 16 + 1] = static_cast<uint8_t>(~0x24);
  bmp[62 + 0 * 16 + 15] = static_cast<uint8_t>(~0x18); // bottom row of the last cell
  FontMachine f;
  f.put(kFontBmpName, bmp);
  EXPECT_EQ(font_load_bmp(f.m.disp), 1);
  EXPECT_TRUE(f.m.disp.font.font8_present);
  EXPECT_EQ(f.row8(0x00, 0, 0), 0x81);
  EXPECT_EQ(f.row8(0x01, 0, 0), 0x42);
  EXPECT_EQ(f.row8(0x10, 0, 0), 0x24);
  EXPECT_EQ(f.row8(0xFF, 7, 0), 0x18);
  EXPECT_EQ(f.row8(0x10, 0, 1), 0x24) << "the English table holds the same glyphs";
  EXPECT_EQ(f.row8(0x37, 4, 0), 0x00);
}

TEST(FontBmp, ShortFileGivesSolidRows) {
  // 1000 bytes: file row 58 ends inside the file at column 9; everything above is missing.
  FontMachine f;
  f.put(kFontBmpName, bmp_sheet(1000));
  ASSERT_EQ(font_load_bmp(f.m.disp), 1);
  const uint8_t code08[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  const uint8_t code_a8[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(f.row8(0x00, j, 0), 0xFF);
    EXPECT_EQ(f.row8(0x0F, j, 0), 0x00);
    EXPECT_EQ(f.row8(0x08, j, 0), code08[j]) << j;
    EXPECT_EQ(f.row8(0xA8, j, 0), code_a8[j]) << j;
  }
}

TEST(FontBmp, SixteenLineSheetAndReadLimit) {
  // A sheet far larger than the read limit: only its first 5120 bytes count.
  auto bmp = bmp_sheet(20000, 0x00);
  bmp[62 + 255 * 16 + 2] = static_cast<uint8_t>(~0x3C); // top row of code 20h
  bmp[62 + 240 * 16 + 2] = static_cast<uint8_t>(~0x66); // bottom row of code 20h
  FontMachine f;
  f.put(kFontBmp24Name, bmp);
  EXPECT_EQ(font_load_bmp24(f.m.disp), 1);
  EXPECT_TRUE(f.m.disp.font.font16_present);
  EXPECT_EQ(f.m.disp.font.primary16[16 * 0x20 + 0], 0x3C);
  EXPECT_EQ(f.m.disp.font.primary16[16 * 0x20 + 15], 0x66);
  EXPECT_EQ(f.m.disp.font.english16[16 * 0x20 + 15], 0x66);
  EXPECT_EQ(f.m.disp.font.primary16[16 * 0x21 + 5], 0xFF);

  std::vector<uint8_t> table(4096);
  font_decode_bmp(bmp.data(), bmp.size(), 16, table.data());
  std::vector<uint8_t> cut(bmp.begin(), bmp.begin() + kFontBmpReadLimit);
  std::vector<uint8_t> table_cut(4096);
  font_decode_bmp(cut.data(), cut.size(), 16, table_cut.data());
  EXPECT_EQ(table, table_cut);
}

// An English sheet beside a sheet fills the English table of its set; alone it is not read.
TEST(FontBmp, EnglishSheetsFillTheEnglishTables) {
  const struct {
    const char* name;
    int lines;
    const char* sheet;
    const char* english;
    int (*load)(Display&);
  } sets[] = {{"8-line", 8, kFontBmpName, kFontBmpEnglishName, font_load_bmp},
              {"16-line", 16, kFontBmp24Name, kFontBmp24EnglishName, font_load_bmp24}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    const size_t size = 62 + 16 * 16 * static_cast<size_t>(set.lines);
    auto english = bmp_sheet(size);
    english[62 + (16 * set.lines - 1) * 16 + 1] = static_cast<uint8_t>(~0x5A); // code 10h, row 0
    FontMachine f;
    f.put(set.sheet, bmp_sheet(size));
    f.put(set.english, english);
    EXPECT_EQ(set.load(f.m.disp), 1);
    const FontStore& font = f.m.disp.font;
    const auto& primary = set.lines == 8 ? font.primary8 : font.primary16;
    const auto& english_table = set.lines == 8 ? font.english8 : font.english16;
    EXPECT_TRUE(set.lines == 8 ? font.english8_sheet : font.english16_sheet);
    EXPECT_EQ(english_table[16 * 0x10], 0x5A);
    EXPECT_EQ(primary[16 * 0x10], 0x00);

    FontMachine alone;
    alone.put(set.english, english);
    EXPECT_EQ(set.load(alone.m.disp), 0);
    EXPECT_EQ(
        (set.lines == 8 ? alone.m.disp.font.english8 : alone.m.disp.font.english16)[16 * 0x10],
        0x00);
  }
}

TEST(FontLoad, NoFontAtAllWarnsOnceAndUsesBlocks) {
  FontMachine f;
  f.m.ctx.display.screen_highreso = 1;
  f.m.ctx.display.font_select = 1;
  font_load(f.m.disp);
  ASSERT_EQ(f.frontend.messages.size(), 1u);
  EXPECT_EQ(f.frontend.messages[0].text, "No all fonts data found, skipping it.");
  EXPECT_EQ(f.frontend.messages[0].title, "Kite-2000 Initializing...");
  EXPECT_EQ(f.frontend.messages[0].icon, MsgIcon::Warning);
  const FontStore& font = f.m.disp.font;
  EXPECT_TRUE(font.font8_present);
  EXPECT_FALSE(font.font16_present);
  // Without 16-line glyphs the 8-line set and 15 kHz output are chosen.
  EXPECT_EQ(f.m.ctx.display.font_select, 0);
  EXPECT_EQ(f.m.ctx.display.screen_highreso, 0);
  EXPECT_EQ(font.glyph_lines, 8);
  for (int code : {0x00, 0x0F}) EXPECT_EQ(font_glyph(font, code, 0)[3], 0x00) << code;
  for (int code : {0x10, 0x41, 0xFF}) EXPECT_EQ(font_glyph(font, code, 0)[3], 0xFF) << code;
  for (int code : {0x00, 0x41}) EXPECT_EQ(font_glyph(font, code, 1)[3], 0xFF) << code;
}

TEST(FontLoad, ChoiceOfGlyphSetFollowsTheFilesPresent) {
  struct Case {
    const char* name;
    bool bmp8, bmp16;
    int highreso, select;                  // settings before loading
    int want_highreso, want_select, lines; // after
  };
  const Case cases[] = {
      {"15 kHz asks for the 8-line set", true, true, 0, 1, 0, 0, 8},
      {"16-line set implies 24 kHz", true, true, 1, 1, 1, 1, 16},
      {"24 kHz with the 8-line set", true, true, 1, 0, 1, 0, 8},
      {"only mzfont24.bmp: 24 kHz even when 15 kHz is set", false, true, 0, 0, 1, 1, 16},
      {"only mzfont.bmp: the 16-line set is left", true, false, 1, 1, 0, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontMachine f;
    if (c.bmp8) f.put(kFontBmpName, bmp_sheet(2110));
    if (c.bmp16) f.put(kFontBmp24Name, bmp_sheet(4158));
    f.m.ctx.display.screen_highreso = static_cast<int8_t>(c.highreso);
    f.m.ctx.display.font_select = c.select;
    font_load(f.m.disp);
    EXPECT_TRUE(f.frontend.messages.empty());
    EXPECT_EQ(f.m.ctx.display.screen_highreso, c.want_highreso);
    EXPECT_EQ(f.m.ctx.display.font_select, c.want_select);
    EXPECT_EQ(f.m.disp.font.glyph_lines, c.lines);
    EXPECT_FALSE(f.m.disp.font.rom_font_in_use);
  }
}

TEST(FontLoad, RomFontsWinOverTheSheet) {
  FontMachine f;
  f.put(kFontRomName, rom_image(1));
  auto bmp = bmp_sheet(2110, 0x00); // all solid
  f.put(kFontBmpName, bmp);
  font_load(f.m.disp);
  EXPECT_TRUE(f.m.disp.font.rom_font_in_use);
  EXPECT_EQ(f.row8(0x41, 2, 0), rom_row(1, 0x41, 2));

  // A short ROM falls back to the sheet, which replaces what was read.
  FontMachine g;
  g.put(kFontRomName, rom_image(1, 1024));
  g.put(kFontBmpName, bmp);
  font_load(g.m.disp);
  EXPECT_FALSE(g.m.disp.font.rom_font_in_use);
  EXPECT_TRUE(g.m.disp.font.font8_present);
  EXPECT_EQ(g.row8(0x01, 2, 0), 0xFF);
}

TEST(FontSwitch, MenuCommandsKeepAUsableSet) {
  struct Case {
    const char* name;
    bool font8, font16;
    int select;
    int command; // 0: "Use 8x16 24KHz Font", 1: "15KHz"
    int want_select, want_highreso, lines;
  };
  const Case cases[] = {
      {"8x16 on", true, true, 0, 0, 1, 1, 16},
      {"8x16 off", true, true, 1, 0, 0, 0, 8},
      {"8x16 on without 16-line glyphs", true, false, 0, 0, 0, 0, 8},
      {"8x16 off without 8-line glyphs", false, true, 1, 0, 1, 0, 16},
      {"15KHz leaves the 16-line set", true, true, 1, 1, 0, 0, 8},
      {"15KHz keeps the only set there is", false, true, 1, 1, 1, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.disp.font.font8_present = c.font8;
    m.disp.font.font16_present = c.font16;
    m.ctx.display.font_select = c.select;
    m.ctx.display.screen_highreso = 0;
    font_select_set(m.disp, c.select);
    if (c.command == 0)
      font_toggle_8x16(m.disp);
    else
      font_leave_8x16_for_15khz(m.disp);
    EXPECT_EQ(m.ctx.display.font_select, c.want_select);
    EXPECT_EQ(m.ctx.display.screen_highreso, c.want_highreso);
    EXPECT_EQ(m.disp.font.glyph_lines, c.lines);
  }
}

// The system fonts the default sheets are made from.
std::vector<uint8_t> gunzip(const char* path) {
  std::vector<uint8_t> bytes;
  gzFile f = gzopen(path, "rb");
  if (!f) return bytes;
  uint8_t chunk[4096];
  int n;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  gzclose(f);
  return bytes;
}

std::map<int, std::vector<uint8_t>> unifont_glyphs() {
  std::map<int, std::vector<uint8_t>> glyphs;
  std::ifstream in("/usr/share/unifont/unifont.hex");
  std::string line;
  while (std::getline(in, line)) {
    const int cp = std::stoi(line.substr(0, line.find(':')), nullptr, 16);
    if (cp > 0x7F && (cp < 0xFF61 || cp > 0xFF9F)) continue;
    std::vector<uint8_t> rows;
    for (int i = 0; i < 16; ++i)
      rows.push_back(
          static_cast<uint8_t>(std::stoi(line.substr(line.find(':') + 1 + 2 * i, 2), nullptr, 16)));
    glyphs[cp] = rows;
  }
  return glyphs;
}

// The MZ character set table the default sheets are drawn after: per code, whether a character
// is known for it (a Unicode column) and how sure the table is.
struct CharsetRow {
  bool known = false;
  std::string confidence;
};
std::array<CharsetRow, 256> charset_table() {
  std::array<CharsetRow, 256> rows;
  std::ifstream in(source_dir() / "data" / "mz_charset.tsv");
  std::string line;
  std::getline(in, line); // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) continue;
    CharsetRow& row = rows.at(static_cast<size_t>(std::stoi(fields[0], nullptr, 16)));
    row.known = !fields[1].empty();
    row.confidence = fields[3];
  }
  return rows;
}

// The default sheets loaded as the program loads them.
struct DefaultFontMachine {
  RecordingFrontEnd frontend;
  Machine m;
  DefaultFontMachine() {
    m.frontend = &frontend;
    m.program_dir = program_dir().string();
    m.ctx.display.screen_highreso = 1;
    font_load(m.disp);
  }
  const FontStore& font() const { return m.disp.font; }
};

bool has_dots(const uint8_t* rows, int n) {
  return std::any_of(rows, rows + n, [](uint8_t r) { return r != 0; });
}

TEST(DefaultFonts, GeneratedSheetsHoldAsciiAndKatakana) {
  DefaultFontMachine d;
  EXPECT_TRUE(d.frontend.messages.empty());
  const FontStore& font = d.font();
  ASSERT_TRUE(font.font8_present);
  ASSERT_TRUE(font.font16_present);

  const auto unifont = unifont_glyphs();
  ASSERT_FALSE(unifont.empty());
  for (int code = 0; code < 256; ++code) {
    const uint8_t* g16 = font.primary16.data() + 16 * code;
    const uint8_t* g8 = font.primary8.data() + 16 * code;
    int cp = -1;
    if (code >= 0x20 && code <= 0x7E) cp = code;
    if (code >= 0xA1 && code <= 0xDF) cp = 0xFF61 + code - 0xA1;
    if (cp < 0) continue;
    EXPECT_EQ(std::vector<uint8_t>(g16, g16 + 16), unifont.at(cp)) << "code " << code;
    EXPECT_EQ(has_dots(g8, 8), code != 0x20) << "code " << code;
  }
  // Every 8-line ASCII glyph is one of the console font's glyphs.
  const auto psf = gunzip("/usr/share/consolefonts/Lat15-VGA8.psf.gz");
  ASSERT_GT(psf.size(), 4u + 256 * 8);
  ASSERT_EQ(psf[0], 0x36);
  for (int code = 0x21; code <= 0x7E; ++code) {
    const uint8_t* g8 = font.primary8.data() + 16 * code;
    bool found = false;
    for (size_t at = 4; at + 8 <= 4 + 256 * 8 && !found; at += 8)
      found = std::equal(g8, g8 + 8, psf.begin() + static_cast<long>(at));
    EXPECT_TRUE(found) << "code " << code;
  }
}

// Every code the table knows a character for draws something; every code it does not know shows
// a placeholder that tells it from all other codes; 00h and the space stay blank. The English
// sheets repeat 20h-7Eh in inverse video at A0h-FEh and hold the Japanese glyphs elsewhere.
TEST(DefaultFonts, EveryCodeOfTheCharacterSetIsVisible) {
  DefaultFontMachine d;
  const FontStore& font = d.font();
  ASSERT_TRUE(font.english8_sheet);
  ASSERT_TRUE(font.english16_sheet);
  const auto table = charset_table();
  ASSERT_TRUE(table[0x95].known && table[0x95].confidence == "high") << "the table was read";

  const struct {
    const char* name;
    const std::array<uint8_t, 4096>& japanese;
    const std::array<uint8_t, 4096>& english;
    int lines;
  } sets[] = {{"8-line", font.primary8, font.english8, 8},
              {"16-line", font.primary16, font.english16, 16}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    auto glyph = [&](const std::array<uint8_t, 4096>& t, int code) {
      return std::vector<uint8_t>(t.begin() + 16 * code, t.begin() + 16 * code + set.lines);
    };
    auto key = [](const std::vector<uint8_t>& g) { return std::string(g.begin(), g.end()); };
    std::map<std::string, int> users; // glyph -> how many codes of the table draw it
    for (int code = 0; code < 256; ++code) ++users[key(glyph(set.japanese, code))];
    for (int code = 0; code < 256; ++code) {
      const std::vector<uint8_t> g = glyph(set.japanese, code);
      const CharsetRow& row = table[static_cast<size_t>(code)];
      if (code == 0x00 || code == 0x20) {
        EXPECT_FALSE(has_dots(g.data(), set.lines)) << "code " << code;
      } else if (row.known) {
        EXPECT_TRUE(row.confidence == "high" || row.confidence == "medium") << "code " << code;
        EXPECT_TRUE(has_dots(g.data(), set.lines)) << "code " << code;
      } else {
        EXPECT_TRUE(has_dots(g.data(), set.lines)) << "placeholder of code " << code;
        EXPECT_EQ(users[key(g)], 1) << "the placeholder of code " << code << " is its own";
      }
      std::vector<uint8_t> want = g;
      if (code >= 0xA0 && code <= 0xFE) {
        want = glyph(set.japanese, code - 0x80);
        for (uint8_t& r : want) r = static_cast<uint8_t>(~r);
      }
      EXPECT_EQ(glyph(set.english, code), want) << "English code " << code;
    }
  }
}

// Box-drawing characters join across cells: a box of 97h 9Bh 95h / 9Ah 20h 9Ah / 98h 9Bh 96h is
// one closed line a dot wide, lines of the heavy and double characters continue into their
// neighbours, and the shade 1Fh keeps its dot checker across cell edges.
TEST(DefaultFonts, BoxDrawingJoinsAcrossCells) {
  DefaultFontMachine d;
  const FontStore& font = d.font();
  for (const int lines : {8, 16}) {
    SCOPED_TRACE(lines);
    const auto& table = lines == 8 ? font.primary8 : font.primary16;
    // The picture of rows of codes: lit(x, y), false outside.
    struct Picture {
      int width = 0, height = 0;
      std::vector<uint8_t> dots;
      bool lit(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && dots[y * width + x];
      }
    };
    auto picture = [&](const std::vector<std::vector<int>>& rows) {
      Picture p;
      p.width = 8 * static_cast<int>(rows[0].size());
      p.height = lines * static_cast<int>(rows.size());
      p.dots.resize(static_cast<size_t>(p.width * p.height));
      for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
          for (int j = 0; j < lines; ++j)
            for (int i = 0; i < 8; ++i)
              p.dots[(r * lines + j) * p.width + c * 8 + i] =
                  (table[16 * rows[r][c] + j] >> (7 - i)) & 1;
      return p;
    };

    const Picture box = picture({{0x97, 0x9B, 0x95}, {0x9A, 0x20, 0x9A}, {0x98, 0x9B, 0x96}});
    int lit = 0, start = -1;
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) {
        if (!box.lit(x, y)) continue;
        ++lit;
        if (start < 0) start = y * box.width + x;
        const int neighbours =
            box.lit(x - 1, y) + box.lit(x + 1, y) + box.lit(x, y - 1) + box.lit(x, y + 1);
        EXPECT_EQ(neighbours, 2) << "a line a dot wide at " << x << "," << y;
      }
    ASSERT_GT(lit, 0);
    // One closed line: following it from one dot reaches every dot.
    std::vector<int> todo{start};
    std::vector<bool> seen(box.dots.size());
    seen[static_cast<size_t>(start)] = true;
    int reached = 0;
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      ++reached;
      const int x = at % box.width, y = at / box.width;
      constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& [dx, dy] : kSteps) {
        const int next = (y + dy) * box.width + x + dx;
        if (box.lit(x + dx, y + dy) && !seen[static_cast<size_t>(next)]) {
          seen[static_cast<size_t>(next)] = true;
          todo.push_back(next);
        }
      }
    }
    EXPECT_EQ(reached, lit) << "the box is one line";

    // Side by side or one above the other, the dots on both sides of each cell edge match.
    const std::vector<int> across[] = {{0x89, 0x90, 0x8E, 0x90, 0x8A},
                                       {0x9B, 0x9D, 0x99, 0x9C, 0x9B},
                                       {0x9B, 0x8B, 0x9B, 0x8F, 0x9B, 0x8C, 0x9B}};
    for (const auto& codes : across) {
      const Picture p = picture({codes});
      for (int edge = 8; edge < p.width; edge += 8) {
        int crossing = 0;
        for (int y = 0; y < p.height; ++y) {
          EXPECT_EQ(p.lit(edge - 1, y), p.lit(edge, y)) << "edge " << edge << " row " << y;
          crossing += p.lit(edge, y);
        }
        EXPECT_GT(crossing, 0) << "edge " << edge;
      }
    }
    const std::vector<std::vector<int>> down[] = {{{0x9D}, {0x9A}, {0x9F}, {0x99}, {0x9E}, {0x9C}},
                                                  {{0x8B}, {0x80}, {0x8F}, {0x80}, {0x8C}},
                                                  {{0x9A}, {0x89}, {0x8E}, {0x8A}, {0x9A}}};
    for (const auto& codes : down) {
      const Picture p = picture(codes);
      for (int edge = lines; edge < p.height; edge += lines) {
        int crossing = 0;
        for (int x = 0; x < 8; ++x) {
          EXPECT_EQ(p.lit(x, edge - 1), p.lit(x, edge)) << "edge " << edge << " column " << x;
          crossing += p.lit(x, edge);
        }
        EXPECT_GT(crossing, 0) << "edge " << edge;
      }
    }
    const Picture shade = picture({{0x1F, 0x1F}, {0x1F, 0x1F}});
    for (int y = 0; y + 1 < shade.height; ++y)
      for (int x = 0; x + 1 < shade.width; ++x) {
        ASSERT_NE(shade.lit(x, y), shade.lit(x + 1, y)) << x << "," << y;
        ASSERT_NE(shade.lit(x, y), shade.lit(x, y + 1)) << x << "," << y;
      }
  }
}

TEST(DefaultFonts, UserRomFontWinsOverTheDefaultSheet) {
  FontMachine f;
  for (const char* name : {kFontBmpName, kFontBmp24Name}) {
    auto bytes = read_file(program_dir() / name);
    ASSERT_FALSE(bytes.empty()) << name;
    f.put(name, bytes);
  }
  f.put(kFontRomName, rom_image(7));
  f.m.ctx.display.screen_highreso = 1;
  font_load(f.m.disp);
  EXPECT_TRUE(f.m.disp.font.rom_font_in_use);
  EXPECT_TRUE(f.m.disp.font.font16_present);
  EXPECT_EQ(f.row8('A', 0, 0), rom_row(7, 'A', 0));
  EXPECT_EQ(font_glyph(f.m.disp.font, 'A', 0)[0], rom_row(7, 'A', 0)) << "8-line set active";
}

} // namespace
} // namespace kite::test
