// The font store: ROM pairs, BMP sheets, the placeholder glyphs, the choice of glyph set and
// the default font sheets that the build generates.
#include "display_fixture.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>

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
    EXPECT_EQ(font_load_rom(f.m), c.result);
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
  EXPECT_EQ(font_load_rom(none.m), 0);

  FontMachine short_primary;
  short_primary.put(kFontRomName, rom_image(1, 100));
  short_primary.put(kFontRomEnglishName, rom_image(100));
  EXPECT_EQ(font_load_rom(short_primary.m), 0);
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
  EXPECT_EQ(font_load_bmp(f.m), 1);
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
  ASSERT_EQ(font_load_bmp(f.m), 1);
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
  EXPECT_EQ(font_load_bmp24(f.m), 1);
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

TEST(FontLoad, NoFontAtAllWarnsOnceAndUsesBlocks) {
  FontMachine f;
  f.m.ctx.screen_highreso = 1;
  f.m.ctx.font_select = 1;
  font_load(f.m);
  ASSERT_EQ(f.frontend.messages.size(), 1u);
  EXPECT_EQ(f.frontend.messages[0].text, "No all fonts data found, skipping it.");
  EXPECT_EQ(f.frontend.messages[0].title, "Kite-2000 Initializing...");
  EXPECT_EQ(f.frontend.messages[0].icon, MsgIcon::Warning);
  const FontStore& font = f.m.disp.font;
  EXPECT_TRUE(font.font8_present);
  EXPECT_FALSE(font.font16_present);
  // Without 16-line glyphs the 8-line set and 15 kHz output are chosen.
  EXPECT_EQ(f.m.ctx.font_select, 0);
  EXPECT_EQ(f.m.ctx.screen_highreso, 0);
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
    f.m.ctx.screen_highreso = static_cast<int8_t>(c.highreso);
    f.m.ctx.font_select = c.select;
    font_load(f.m);
    EXPECT_TRUE(f.frontend.messages.empty());
    EXPECT_EQ(f.m.ctx.screen_highreso, c.want_highreso);
    EXPECT_EQ(f.m.ctx.font_select, c.want_select);
    EXPECT_EQ(f.m.disp.font.glyph_lines, c.lines);
    EXPECT_FALSE(f.m.disp.font.rom_font_in_use);
  }
}

TEST(FontLoad, RomFontsWinOverTheSheet) {
  FontMachine f;
  f.put(kFontRomName, rom_image(1));
  auto bmp = bmp_sheet(2110, 0x00); // all solid
  f.put(kFontBmpName, bmp);
  font_load(f.m);
  EXPECT_TRUE(f.m.disp.font.rom_font_in_use);
  EXPECT_EQ(f.row8(0x41, 2, 0), rom_row(1, 0x41, 2));

  // A short ROM falls back to the sheet, which replaces what was read.
  FontMachine g;
  g.put(kFontRomName, rom_image(1, 1024));
  g.put(kFontBmpName, bmp);
  font_load(g.m);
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
    m.ctx.font_select = c.select;
    m.ctx.screen_highreso = 0;
    font_select_set(m, c.select);
    if (c.command == 0)
      font_toggle_8x16(m);
    else
      font_leave_8x16_for_15khz(m);
    EXPECT_EQ(m.ctx.font_select, c.want_select);
    EXPECT_EQ(m.ctx.screen_highreso, c.want_highreso);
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

TEST(DefaultFonts, GeneratedSheetsHoldAsciiAndKatakana) {
  RecordingFrontEnd frontend;
  Machine m;
  m.frontend = &frontend;
  m.program_dir = program_dir().string();
  m.ctx.screen_highreso = 1;
  font_load(m);
  EXPECT_TRUE(frontend.messages.empty());
  const FontStore& font = m.disp.font;
  ASSERT_TRUE(font.font8_present);
  ASSERT_TRUE(font.font16_present);

  const auto unifont = unifont_glyphs();
  ASSERT_FALSE(unifont.empty());
  auto has_dots = [](const uint8_t* rows, int n) {
    for (int j = 0; j < n; ++j)
      if (rows[j]) return true;
    return false;
  };
  for (int code = 0; code < 256; ++code) {
    const uint8_t* g16 = font.primary16.data() + 16 * code;
    const uint8_t* g8 = font.primary8.data() + 16 * code;
    int cp = -1;
    if (code >= 0x20 && code <= 0x7D) cp = code;
    if (code >= 0xA1 && code <= 0xDF) cp = 0xFF61 + code - 0xA1;
    if (cp < 0) {
      EXPECT_FALSE(has_dots(g16, 16) || has_dots(g8, 8)) << "code " << code << " stays blank";
      continue;
    }
    EXPECT_EQ(std::vector<uint8_t>(g16, g16 + 16), unifont.at(cp)) << "code " << code;
    EXPECT_EQ(has_dots(g8, 8), code != 0x20) << "code " << code;
  }
  // Every 8-line ASCII glyph is one of the console font's glyphs.
  const auto psf = gunzip("/usr/share/consolefonts/Lat15-VGA8.psf.gz");
  ASSERT_GT(psf.size(), 4u + 256 * 8);
  ASSERT_EQ(psf[0], 0x36);
  for (int code = 0x21; code <= 0x7D; ++code) {
    const uint8_t* g8 = font.primary8.data() + 16 * code;
    bool found = false;
    for (size_t at = 4; at + 8 <= 4 + 256 * 8 && !found; at += 8)
      found = std::equal(g8, g8 + 8, psf.begin() + static_cast<long>(at));
    EXPECT_TRUE(found) << "code " << code;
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
  f.m.ctx.screen_highreso = 1;
  font_load(f.m);
  EXPECT_TRUE(f.m.disp.font.rom_font_in_use);
  EXPECT_TRUE(f.m.disp.font.font16_present);
  EXPECT_EQ(f.row8('A', 0, 0), rom_row(7, 'A', 0));
  EXPECT_EQ(font_glyph(f.m.disp.font, 'A', 0)[0], rom_row(7, 'A', 0)) << "8-line set active";
}

} // namespace
} // namespace kite::test
