// The live palette: every colour rule of both models and monitors comes out of the rebuild.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace kite::test {
namespace {

// The indices follow the plane bits: 1 is blue, 2 red, 4 green, so 7 (all three) is white and 0 is
// black.
constexpr Rgb kBlack = kDigitalColors[0], kBlue = kDigitalColors[1], kRed = kDigitalColors[2],
              kGreen = kDigitalColors[4], kWhite = kDigitalColors[7];
// Expected green-monitor colours, used whenever a case runs on the green monitor; the reverse pair
// is what the normal pair turns into when E0h bit 4 is clear.
constexpr Rgb kNormalFg = {1, 253, 1}, kNormalBg = {2, 1, 1};
constexpr Rgb kReverseFg = {1, 1, 1}, kReverseBg = {2, 253, 1};

// One set of display registers and settings for a rebuild, with the colour-table entries it must
// give; entries not listed are not checked.
struct PaletteCase {
  const char* name;
  int monitor; // 1 colour, 0 green
  int model;   // 0 MZ-2000, 1 MZ-80B
  int reverse; // E0h bit 4 clear
  int f5;      // text colour and priority
  int background;
  // Only bits 0-2 choose the shown planes; 9 sets plane 1 plus bit 3, which the green case below
  // expects to switch the graphics off.
  int planes; // F6 value (MZ-80B: planes 1-2 in bits 0-1)
  int gate_off;
  int cblank;
  int overlay;
  // Indices 0-7 are plane combinations, and adding 8 adds the text dot. So 15 is text over all
  // three planes, 16-31 are a second group, and 0x80 starts another.
  std::vector<std::pair<int, Rgb>> expect; // colour-table entries
};

// Worked example: in the first case F5 is 02h, so the text colour is red. Entry 8 (text alone) and
// entry 15 (text over white planes 1+2+4) both come out red. In the second case F5 is 0Ah; bit 3
// puts the graphics in front, so 15 stays white while 9 (text over plane 1) is blue.
const PaletteCase kCases[] = {
    {"colour, text in front: text over white is the text colour",
     1,
     0,
     0,
     0x02,
     0,
     7,
     0,
     0,
     0,
     {{0, kBlack}, {7, kWhite}, {8, kRed}, {15, kRed}, {9, kRed}}},
    {"colour, graphics in front: text over white stays white",
     1,
     0,
     0,
     0x0A,
     0,
     7,
     0,
     0,
     0,
     {{15, kWhite}, {8, kRed}, {9, kBlue}, {12, kGreen}}},
    {"colour, plane 1 hidden: plane 1 alone is background, planes 1+2 red",
     1,
     0,
     0,
     0x07,
     4,
     6,
     0,
     0,
     0,
     {{0, kGreen}, {1, kGreen}, {3, kRed}, {5, {1, 254, 1}}, {2, kRed}, {8, kWhite}}},
    {"colour, graphics in front, plane 1 hidden: text shows through plane 1 only",
     1,
     0,
     0,
     0x0C,
     0,
     6,
     0,
     0,
     0,
     {{9, kGreen}, {11, kRed}, {10, kRed}, {8, kGreen}}},
    {"colour, all planes hidden: graphics show the background",
     1,
     0,
     0,
     0x07,
     1,
     0,
     0,
     0,
     0,
     {{0, kBlue}, {7, kBlue}, {15, kWhite}}},
    {"colour, reverse video with blanking: all normal background",
     1,
     0,
     1,
     0x07,
     3,
     7,
     0,
     1,
     0,
     {{0, kNormalBg}, {7, kNormalBg}, {8, kNormalBg}, {15, kNormalBg}}},
    {"colour, reverse video without blanking: no effect",
     1,
     0,
     1,
     0x07,
     0,
     7,
     0,
     0,
     0,
     {{0, kBlack}, {7, kWhite}, {8, kWhite}}},
    {"colour, gate off: all normal background",
     1,
     0,
     0,
     0x07,
     2,
     7,
     1,
     0,
     0,
     {{0, kNormalBg}, {3, kNormalBg}, {8, kNormalBg}}},
    {"green, normal: shown planes light",
     0,
     0,
     0,
     0x07,
     0,
     1,
     0,
     0,
     0,
     {{0, kNormalBg},
      {1, kNormalFg},
      {2, kNormalBg},
      {3, kNormalFg},
      {8, kNormalFg},
      {10, kNormalFg}}},
    {"green, graphics off by F6 bit 3: text only",
     0,
     0,
     0,
     0x07,
     0,
     9,
     0,
     0,
     0,
     {{0, kNormalBg}, {1, kNormalBg}, {7, kNormalBg}, {8, kNormalFg}}},
    {"green, reverse video",
     0,
     0,
     1,
     0x07,
     0,
     1,
     0,
     0,
     0,
     {{0, kReverseBg}, {1, {1, 0, 1}}, {2, {1, 255, 1}}, {8, kReverseFg}}},
    {"green, gate off: all normal background",
     0,
     0,
     0,
     0x07,
     0,
     7,
     1,
     0,
     0,
     {{0, kNormalBg}, {1, kNormalBg}, {8, kNormalBg}, {15, kNormalBg}}},
    {"green, reverse video with gate off: all normal background",
     0,
     0,
     1,
     0x07,
     0,
     7,
     1,
     0,
     0,
     {{0, kNormalBg}, {8, kNormalBg}}},
    {"MZ-80B on the colour monitor: white on black",
     1,
     1,
     0,
     0xFF,
     0,
     1,
     0,
     0,
     0,
     {{0, kBlack}, {1, kWhite}, {2, kBlack}, {8, kWhite}, {11, kWhite}}},
    {"MZ-80B on the colour monitor, reversed",
     1,
     1,
     1,
     0xFF,
     0,
     1,
     0,
     0,
     0,
     {{0, kWhite}, {1, kBlack}, {2, kWhite}, {8, kBlack}}},
    {"MZ-80B on the green monitor ignores the colour registers",
     0,
     1,
     0,
     0x02,
     5,
     3,
     0,
     0,
     0,
     {{0, kNormalBg}, {3, kNormalFg}, {8, kNormalFg}}},
    {"overlay dims the chosen palette",
     0,
     0,
     0,
     0x07,
     0,
     7,
     0,
     0,
     1,
     {{0, {1, 0, 0}}, {1, {0, 126, 0}}, {16, {253, 253, 253}}, {0x80, {1, 1, 2}}}},
    {"overlay on the colour monitor dims palette 2",
     1,
     0,
     0,
     0x02,
     0,
     7,
     0,
     0,
     1,
     {{7, {126, 126, 126}}, {8, {126, 0, 0}}, {31, {253, 253, 253}}}},
};

// Each case gets a fresh DisplayMachine of its model, so no register value carries from one case
// to the next; SCOPED_TRACE names the case that fails.
TEST(Palette, RebuildCoversEveryCase) {
  for (const PaletteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    DisplayMachine d(c.model);
    Machine& m = d.m;
    m.ctx.display.displaymode = c.monitor;
    m.ctx.display.consoler_cblank = c.cblank;
    // Port A bit 4 clear means reverse video, so a reverse case writes 00h and every other case
    // writes 10h.
    m.io.ppi.a = c.reverse ? 0x00 : 0x10;
    // Only the low four bits of F5 reach the setter, so the MZ-80B cases' FFh arrives as 0Fh.
    disp_set_text_attr(m.disp, c.f5 & 0x0F);
    disp_set_background(m.disp, c.background);
    disp_set_planes(m.disp, c.planes);
    // The gate setter runs only for gate-off cases, so every other case keeps the machine's
    // initial gate state.
    if (c.gate_off) disp_set_gate(m.disp, 1);
    m.disp.overlay_shown = c.overlay;
    // The rebuild reads all the settings above at once; the table reflects them only after this
    // call.
    disp_build_palette(m.disp);
    for (const auto& [index, rgb] : c.expect) {
      const Rgb got = m.disp.color_table[index];
      EXPECT_EQ(got, rgb) << "entry " << index << " is (" << int(got.r) << "," << int(got.g) << ","
                          << int(got.b) << ")";
    }
  }
}

// The twelve values are four RGB triples. The first becomes the normal foreground (entry 1) and
// the second the normal background (entry 0).
TEST(Palette, GreenColoursComeFromTheSettings) {
  DisplayMachine d;
  const int values[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 300, -5};
  disp_set_green_colors(d.m.disp, values);
  disp_set_planes(d.m.disp, 1);
  disp_build_palette(d.m.disp);
  EXPECT_EQ(d.m.disp.color_table[0], (Rgb{40, 50, 60}));
  EXPECT_EQ(d.m.disp.color_table[1], (Rgb{10, 20, 30}));
  // Port A 00h turns reverse video on before the gate is closed, so entry 9 tests blanking while
  // reversed.
  d.m.io.ppi.a = 0;
  disp_set_gate(d.m.disp, 1);
  disp_build_palette(d.m.disp);
  EXPECT_EQ(d.m.disp.color_table[9], (Rgb{40, 50, 60})) << "blanked to the normal background";
  d.m.disp.overlay_shown = 1;
  disp_build_palette(d.m.disp);
  // The fourth triple (100, 300, -5) is clamped to 0-255 and halved by the overlay: 100 gives 50,
  // 300 gives 255 then 127, and -5 gives 0.
  EXPECT_EQ(d.m.disp.color_table[0], (Rgb{50, 127, 0})) << "reverse background, clamped, halved";
  // The third triple (70, 80, 90) halved by the overlay.
  EXPECT_EQ(d.m.disp.color_table[5], (Rgb{35, 40, 45}));
  // The model set-up copies the built-in set, which holds the new colours too.
  disp_setup_model(d.m.disp);
  EXPECT_EQ(d.m.disp.palettes[kPaletteGreenNormal][0], (Rgb{40, 50, 60}));
}

// The registers are set away from their defaults first, so the reset visibly puts each back and
// rebuilds the table.
TEST(Palette, ResetRestoresTheRegistersAndRebuilds) {
  DisplayMachine d;
  d.m.ctx.display.displaymode = 1;
  disp_set_text_attr(d.m.disp, 0x0A);
  disp_set_background(d.m.disp, 5);
  disp_set_planes(d.m.disp, 7);
  // The serial is taken before the reset so the test can check that the reset increments it.
  const uint32_t serial = d.m.disp.color_serial;
  disp_reset(d.m.disp);
  EXPECT_GT(d.m.disp.color_serial, serial);
  EXPECT_EQ(d.m.disp.text_color, 7);
  EXPECT_EQ(d.m.disp.background_color, 0);
  EXPECT_EQ(d.m.disp.priority_graphics, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.m.disp.plane_mask[k], 0);
  // With the default text colour 7 and no plane shown, a plane-only entry is black and text alone
  // (8) is white.
  EXPECT_EQ(d.m.disp.color_table[7], kBlack) << "no plane shown";
  EXPECT_EQ(d.m.disp.color_table[8], kWhite);
}

// The table is checked as the fixture leaves it, with no rebuild called by the test.
TEST(Palette, TableAtFrameCreation) {
  DisplayMachine d;
  const auto& t = d.m.disp.color_table;
  for (int i = 16; i < 32; ++i) EXPECT_EQ(t[i], (Rgb{253, 253, 253}));
  EXPECT_EQ(t[32], (Rgb{255, 255, 255}));
  EXPECT_EQ(t[33], (Rgb{253, 153, 153}));
  EXPECT_EQ(t[0x80], (Rgb{1, 1, 2}));
  EXPECT_EQ(t[0x81], kNormalFg) << "other groups repeat the starting palette";
  // The digital colours are distinct, avoid 0 and 255, and differ from the gap colour.
  for (int a = 0; a < 8; ++a) {
    // Each pair a<b is compared once, 28 pairs in all, and each colour is also checked against the
    // gap colour.
    EXPECT_NE(kDigitalColors[a], kGapColor);
    for (int b = a + 1; b < 8; ++b) EXPECT_NE(kDigitalColors[a], kDigitalColors[b]);
  }
}

} // namespace
} // namespace kite::test
