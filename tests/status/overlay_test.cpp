// The system information page: its rows for a known processor and port state on both models,
// the media, display, font and sound rows, and its drawing into the overlay layer of the frame.
#include "disk/disk_images.h"
#include "display/composer.h"
#include "display/font.h"
#include "display/overlay.h"
#include "display/palette.h"
#include "status_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace kite::test {
namespace {

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// On each model a port script sets the ports and status_registers sets known register values. Rows
// 17 and 18 show the registers, and rows 21 and 23 show the values under the port names of rows 20
// and 22.
TEST(Overlay, RegisterAndPortRowsOnBothModels) {
  struct Case {
    int model;
    PortScript ports;
    const char* row21;
    const char* row23;
  };
  const Case cases[] = {
      {0,
       PortScript()
           .out(0xDC, 0x01)
           .out(0xDD, 0xFE)
           .out(0xF4, 0x06)
           .out(0xF5, 0x0D)
           .out(0xF6, 0x05)
           .out(0xF7, 0x02),
       "                       FF   FF   FF   FF   01   FE   F7   FF   58   02",
       "        00   00   00   00   FF   00   00   00   --   06   0D   05   02"},
      {1, PortScript().out(0xDC, 0x02).out(0xE0, 0xB0).out(0xF4, 0x04),
       "                       FF   FF   FF   FF   02   00   B0   FF   58   02",
       "        00   00   00   00   3F   00   00   00   --   04   --   --   --"},
  };
  // On model 1 the 0xF5 to 0xF7 columns show "--", and on both models 0xF0 shows "--".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StatusMachine t(c.model);
    ASSERT_TRUE(t.run_script(c.ports));
    ASSERT_TRUE(t.load("status_registers"));
    ASSERT_TRUE(t.run(100000));
    overlay_build(t.m.disp);
    EXPECT_EQ(overlay_row_text(t.m.disp, 17),
              "      Z80 : AF :A55A BC :1122 DE :3344 HL :5566 IX:ABCD IY:EF01 PC:1041");
    EXPECT_EQ(overlay_row_text(t.m.disp, 18),
              "            AF':C3D4 BC':8899 DE':AABB HL':CCDD R:4F            SP:7FF0");
    EXPECT_EQ(overlay_row_text(t.m.disp, 20),
              "      I/O Ports :     0xD8 0xD9 0xDA 0xDB 0xDC 0xDD 0xE0 0xE1 0xE2 0xE3");
    EXPECT_EQ(overlay_row_text(t.m.disp, 21), c.row21);
    EXPECT_EQ(overlay_row_text(t.m.disp, 22),
              "       0xE4 0xE5 0xE6 0xE7 0xE8 0xE9 0xEA 0xEB 0xF0 0xF4 0xF5 0xF6 0xF7");
    EXPECT_EQ(overlay_row_text(t.m.disp, 23), c.row23);
  }
}

// A paint that finds the processor inside a slice shows the registers it read last.
TEST(Overlay, RegistersReadInsideASliceAreTheLastOnes) {
  // The row is built once as a reference, then PC changes while the processor is locked. A page
  // built under the lock still shows the earlier values, and after the unlock the new PC 2000
  // appears.
  StatusMachine t;
  ASSERT_TRUE(t.load("status_registers"));
  ASSERT_TRUE(t.run(100000));
  overlay_build(t.m.disp);
  const std::string before = overlay_row_text(t.m.disp, 17);
  z80_lock(t.m.cpu);
  t.m.cpu.PC = 0x2000;
  overlay_build(t.m.disp);
  EXPECT_EQ(overlay_row_text(t.m.disp, 17), before);
  z80_unlock(t.m.cpu);
  overlay_build(t.m.disp);
  EXPECT_NE(overlay_row_text(t.m.disp, 17).find("PC:2000"), std::string::npos);
}

TEST(Overlay, MediaDisplayFontAndSoundRows) {
  StatusMachine t;
  const std::string tape = t.load_wave("songs.wav", 1000);
  ASSERT_FALSE(tape.empty());
  // The path returned by load_wave is written into tape_filename, so row 3 reads "CAS:" and that
  // path.
  std::snprintf(t.m.ctx.tape.tape_filename, sizeof t.m.ctx.tape.tape_filename, "%s", tape.c_str());
  const std::string disk = (t.dir / "work.d88").string();
  ASSERT_TRUE(write_file(disk, build_image(standard_disk(2), Layout::D88)));
  // Drive index 2 is the third drive, so the image shows on the FD3 row and the other drives read
  // <Eject>.
  ASSERT_EQ(disk_change(t.m, 2, disk, 1, 1, 0), 1);
  std::snprintf(t.m.ctx.disk.qd_filename, sizeof t.m.ctx.disk.qd_filename, "%s",
                "/media/games.q20");
  t.add_quick_disk(1, 0, 0);
  overlay_build(t.m.disp);

  // Only rows 0 to 15 are listed, and the rest of the array stays empty and is not compared. Rows
  // 16, 19 and 24 are separately checked to be blank.
  const std::array<std::string, 25> expected = {
      "",
      spaces(16) + "*****  Kite-2000 System Information  *****    [MZ-2000/2200]",
      spaces(30),
      "CAS:" + tape,
      "FD1:<Eject>",
      "FD2:<Eject>",
      "FD3:" + disk,
      "FD4:<Eject>",
      "QD: /media/games.q20",
      "",
      "        Display Mode : Green Monitor",
      "            Green Display Graphics:Enable  Text:Enable ",
      "            Color Display Text-Color:7 BG-Color:0 Priority:Text    ",
      "        Select Font : mzfont.bmp",
      "",
      "        Sound Mode : On       Buffer Information : 50 < 0 < 100",
  };
  for (int row = 0; row <= 15; ++row)
    EXPECT_EQ(overlay_row_text(t.m.disp, row), expected[row]) << "row " << row;
  for (int row : {16, 19, 24}) EXPECT_EQ(overlay_row_text(t.m.disp, row), "") << "row " << row;

  // The state changes the page shows.
  struct Change {
    const char* name;
    std::function<void(StatusMachine&)> apply;
    int row;
    std::string text;
  };
  // Each change starts from a new machine with the same tape and Quick Disk, so only the named row
  // differs from the page above.
  const Change changes[] = {
      {"paused", [](StatusMachine& s) { s.m.ctx.run.paused = 1; }, 2,
       spaces(29) + "*****  P A U S E  *****"},
      {"tape out", [](StatusMachine& s) { tape_unload(s.m); }, 3, "CAS:<Eject>"},
      {"Quick Disk out", [](StatusMachine&) { FakeQuickDisk::inserted = 0; }, 8, "QD: <Eject>"},
      {"colour monitor", [](StatusMachine& s) { s.m.ctx.display.displaymode = 1; }, 10,
       "        Display Mode : Color Monitor"},
      {"hidden layers",
       [](StatusMachine& s) {
         s.m.disp.graphics_shown = 0;
         s.m.disp.text_shown = 0;
       },
       11, "            Green Display Graphics:Disable Text:Disable"},
      {"text attributes", [](StatusMachine& s) { disp_set_text_attr(s.m.disp, 0x0B); }, 12,
       "            Color Display Text-Color:3 BG-Color:0 Priority:Graphics"},
      {"16-line font", [](StatusMachine& s) { s.m.ctx.display.font_select = 1; }, 13,
       "        Select Font : mzfont24.bmp"},
      {"ROM font", [](StatusMachine& s) { s.m.disp.font.rom_font_in_use = true; }, 13,
       "        Select Font : mzfont.rom"},
      {"English ROM font",
       [](StatusMachine& s) {
         s.m.disp.font.rom_font_in_use = true;
         s.m.ctx.display.font_english = 1;
       },
       13, "        Select Font : mzfonte.rom"},
      {"English font without an English sheet",
       [](StatusMachine& s) { s.m.ctx.display.font_english = 1; }, 13,
       "        Select Font : mzfont.bmp"},
      {"English sheet",
       [](StatusMachine& s) {
         s.m.disp.font.english8_sheet = true;
         s.m.ctx.display.font_english = 1;
       },
       13, "        Select Font : mzfonte.bmp"},
      {"16-line English sheet",
       [](StatusMachine& s) {
         s.m.disp.font.english16_sheet = true;
         s.m.ctx.display.font_select = 1;
         s.m.ctx.display.font_english = 1;
       },
       13, "        Select Font : mzfonte24.bmp"},
      {"sound off", [](StatusMachine& s) { s.m.ctx.sound.soundmode = 0; }, 15,
       "        Sound Mode : Off      Buffer Information : 50 < 0 < 100"},
  };
  // The font row follows font_select for the 24 suffix, rom_font_in_use for .rom and font_english
  // for the e. font_english alone keeps mzfont.bmp when no English sheet is loaded.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    StatusMachine s;
    ASSERT_FALSE(s.load_wave("songs.wav", 1000).empty());
    s.add_quick_disk(1, 0, 0);
    c.apply(s);
    overlay_build(s.m.disp);
    EXPECT_EQ(overlay_row_text(s.m.disp, c.row), c.text);
  }
}

// On model 1 the title names the MZ-80B, the Quick Disk and text-attribute rows are empty, and the
// font row is still shown.
TEST(Overlay, MzEightyBPageAndRowsWithoutTheirParts) {
  StatusMachine t(1);
  overlay_build(t.m.disp);
  EXPECT_EQ(overlay_row_text(t.m.disp, 1),
            spaces(16) + "*****  Kite-2000 System Information  *****    [MZ-80B]");
  EXPECT_EQ(overlay_row_text(t.m.disp, 8), "") << "no Quick Disk board";
  EXPECT_EQ(overlay_row_text(t.m.disp, 12), "") << "no colour text attributes on the MZ-80B";
  EXPECT_EQ(overlay_row_text(t.m.disp, 13), "        Select Font : mzfont.bmp");
}

// A 205-character name is cut to 75 characters after "CAS:", 79 in all. Row 4 still holds FD1, so
// the name does not spill into the next row.
TEST(Overlay, LongNamesStayWithinTheirRow) {
  StatusMachine t;
  const std::string name = "/" + std::string(200, 'n') + ".wav";
  std::snprintf(t.m.ctx.tape.tape_filename, sizeof t.m.ctx.tape.tape_filename, "%s", name.c_str());
  ASSERT_FALSE(t.load_wave("long.wav", 1000).empty());
  overlay_build(t.m.disp);
  EXPECT_EQ(overlay_row_text(t.m.disp, 3), "CAS:" + name.substr(0, 75));
  EXPECT_EQ(overlay_row_text(t.m.disp, 4), "FD1:<Eject>");
}

// The frame with the build's default fonts, in 40 columns, with text on the screen.
struct Screen : StatusMachine {
  // Fonts are loaded before the frame is created. The 1000 cells of a 40 x 25 screen are filled
  // with A to Z repeating, so the picture has text under the page.
  explicit Screen(int highreso) {
    font_load(m.disp);
    disp_create_frame(m.disp);
    disp_set_highreso(m.disp, highreso);
    disp_set_columns(m.disp, 0);
    for (int i = 0; i < 1000; ++i) m.ctx.blocks.text_vram[i] = static_cast<uint8_t>('A' + i % 26);
    disp_redraw_text(m.disp);
    disp_paint(m.disp);
  }
  // The frame holds one palette index per pixel, row after row.
  uint8_t pixel(int x, int y) const { return m.disp.frame[y * kFrameWidth + x]; }
  // Clears the overlay bit so frames can be compared with and without the page.
  std::vector<uint8_t> without_overlay() const {
    std::vector<uint8_t> v(m.disp.frame.get(), m.disp.frame.get() + kFrameSize);
    for (uint8_t& p : v) p &= static_cast<uint8_t>(~kLayerOverlay);
    return v;
  }
  std::array<Rgb, 16> live_colors() const {
    std::array<Rgb, 16> c;
    std::copy(m.disp.color_table.begin(), m.disp.color_table.begin() + 16, c.begin());
    return c;
  }
};

class OverlayDrawing : public ::testing::TestWithParam<int> {};
// Parameter 1 runs the 24 kHz output and 0 the 15 kHz one, named accordingly.
INSTANTIATE_TEST_SUITE_P(Status, OverlayDrawing, ::testing::Values(1, 0), [](const auto& info) {
  return info.param ? "Output24kHz" : "Output15kHz";
});

TEST_P(OverlayDrawing, EightyColumnsOverTheDimmedPictureAndClearedWhenOff) {
  const bool highreso = GetParam() != 0;
  Screen s(GetParam());
  ASSERT_EQ(s.m.io.pio_a & 0x20, 0) << "the machine shows 40 columns";
  const std::vector<uint8_t> picture = s.without_overlay();
  const std::array<Rgb, 16> colors = s.live_colors();
  // Under the page the palette the picture is drawn from shows at half brightness (the normal
  // green palette: the machine shows normal video after its reset).
  ASSERT_NE(s.m.io.ppi.a & 0x10, 0);
  // Each channel is halved, so 0xFF becomes 0x7F.
  Palette dimmed = s.m.disp.palettes[kPaletteGreenNormal];
  for (Rgb& c : dimmed)
    c = {static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1),
         static_cast<uint8_t>(c.b >> 1)};

  // Turning the page on asks for both a redraw and a repaint, and the paint after it draws the
  // page.
  overlay_toggle(s.m.disp);
  EXPECT_TRUE(s.m.disp.repaint_request && s.m.disp.redraw_request);
  disp_paint(s.m.disp);

  // Every cell of the 25 x 80 page, 8 pixels wide, holds its code's glyph in bit 4.
  const FontStore& font = s.m.disp.font;
  int lit = 0;
  for (int row = 0; row < kOverlayRows; ++row)
    for (int column = 0; column < kOverlayColumns; ++column) {
      // The page text is 80 codes per row, so cell (row, column) is at row * 80 + column.
      const uint8_t* glyph = font_glyph(font, s.m.disp.overlay.text[row * 80 + column], 0);
      for (int k = 0; k < 16; ++k) {
        const int y = row * 16 + k;
        const bool gap = !highreso && (k & 1);
        const uint8_t dots = gap ? 0 : glyph[font.glyph_lines == 16 ? k : k / 2];
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of a glyph line is the leftmost dot.
          const bool dot = (dots >> (7 - x)) & 1;
          lit += dot;
          ASSERT_EQ((s.pixel(column * 8 + x, y) & kLayerOverlay) != 0, dot)
              << "row " << row << " column " << column << " line " << k << " dot " << x;
        }
      }
    }
  EXPECT_GT(lit, 1000) << "the page shows text";
  // The page changes only the overlay bit and the palette. The 16 machine entries are dimmed, and
  // entry 16 + kLayerText is the overlay white.
  EXPECT_EQ(s.without_overlay(), picture) << "the machine's layers are left as they were";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.m.disp.color_table[i], dimmed[i]) << "entry " << i;
  EXPECT_EQ(s.m.disp.color_table[16 + kLayerText], kOverlayWhite);

  // Turning the page off and painting again clears every overlay bit, restores the bright palette
  // and resets overlay_was_shown.
  overlay_toggle(s.m.disp);
  disp_paint(s.m.disp);
  for (int i = 0; i < kFrameSize; ++i)
    ASSERT_EQ(s.m.disp.frame[i] & kLayerOverlay, 0) << "pixel " << i;
  EXPECT_EQ(s.without_overlay(), picture);
  EXPECT_EQ(s.live_colors(), colors) << "the palette is bright again";
  EXPECT_EQ(s.m.disp.overlay_was_shown, 0);
}

} // namespace
} // namespace kite::test
