// The headless runner's --status (the status line after the run, kept by the stepped driver's
// timer step) and --overlay (the information page in the screenshot).
#include "display/display.h"
#include "support/headless_run.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>

namespace kite::test {
namespace {

// Runs the headless runner for one second with --status and checks the single line it prints, once
// for the default machine and once with a 6000 clock and keyboard_mode=3, which adds the KBD
// field.
TEST(HeadlessStatus, PrintsTheStatusLineAfterTheRun) {
  TempDir home;
  const std::string h = home.path().string();
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{}, "MZ-2000/2200 4MHz        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-) "},
      {{"--clock", "6000", "--set", "keyboard_mode=3"},
       "MZ-2000/2200 6MHz        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-)  KBD:12---- "},
  };
  for (const Case& c : cases) {
    // The case's own arguments go after the common ones.
    std::vector<std::string> args = {"--home", h, "--seconds", "1", "--status"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_runner(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // With --status and no other output option, the output is just the status line.
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], c.line);
  }

  // After the text screen, as the status bar sits under the picture.
  const RunResult r = run_runner({"--home", h, "--seconds", "3", "--text", "--status"});
  ASSERT_EQ(r.code, 0) << r.err;
  // --text prints the 25 text rows of the screen and --status adds its line as the 26th. The
  // prompt is looked for only among the text rows.
  ASSERT_EQ(r.lines.size(), 26u);
  EXPECT_NE(std::find(r.lines.begin(), r.lines.begin() + 25, "          Make ready CMT"),
            r.lines.begin() + 25)
      << "the internal IPL's prompt";
  EXPECT_EQ(r.lines[25], cases[0].line);
}

struct Png {
  std::vector<Rgb> palette;
  std::vector<uint8_t> pixels;
};

// Fills out only for an image of the frame's size with a palette colour type, and returns true
// only then and when the palette has 256 entries. libpng reports errors by jumping back to the
// setjmp, where the structures and the file are released.
bool read_png(const std::filesystem::path& path, Png& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const bool frame = png_get_image_width(png, info) == kFrameWidth &&
                     png_get_image_height(png, info) == kFrameHeight &&
                     png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (frame) {
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colors, &count);
    for (int i = 0; i < count; ++i)
      out.palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
    out.pixels.resize(kFrameSize);
    // Each row is read straight into place, kFrameWidth bytes after the one before it, one byte
    // per pixel.
    for (int y = 0; y < kFrameHeight; ++y)
      png_read_row(png, out.pixels.data() + y * kFrameWidth, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return frame && out.palette.size() == 256;
}

// Two runs that differ only by --overlay are compared pixel by pixel.
TEST(HeadlessStatus, OverlayInTheScreenshot) {
  TempDir home;
  const std::string h = home.path().string();
  Png plain, page;
  for (const char* name : {"plain.png", "page.png"}) {
    std::vector<std::string> args = {
        "--home", h, "--seconds", "2", "--screenshot", (home / name).string()};
    if (name == std::string("page.png")) args.push_back("--overlay");
    const RunResult r = run_runner(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  ASSERT_TRUE(read_png(home / "plain.png", plain));
  ASSERT_TRUE(read_png(home / "page.png", page));

  int lit = 0;
  for (int i = 0; i < kFrameSize; ++i) {
    ASSERT_EQ(plain.pixels[i] & kLayerOverlay, 0);
    lit += (page.pixels[i] & kLayerOverlay) != 0;
    // The same run underneath: only the page's layer differs.
    ASSERT_EQ(page.pixels[i] & ~kLayerOverlay, plain.pixels[i]) << "pixel " << i;
  }
  // More than 5000 lit pixels show the page drew text and not a stray dot.
  EXPECT_GT(lit, 5000) << "the page's text";
  // In the page's palette the overlay entry is near white and the first 16 entries stay below 128
  // in every channel, which is the dimmed picture.
  EXPECT_EQ(page.palette[kLayerOverlay], (Rgb{253, 253, 253}));
  for (int i = 0; i < 16; ++i) {
    const Rgb c = page.palette[i];
    EXPECT_TRUE(c.r < 128 && c.g < 128 && c.b < 128) << "entry " << i << " is dimmed";
  }
  // Entry 8 differs between the two runs, so the plain screenshot keeps its palette bright.
  EXPECT_NE(plain.palette[8], page.palette[8]) << "the text colour is bright without the page";
}

// Without font files every glyph but codes 00h-0Fh is a solid block, so the cells of a row
// show how long its text is: the tape row names the file given with --tape.
TEST(HeadlessStatus, OverlayNamesTheTape) {
  TempDir home;
  // A small wave file built in memory, with 100 data bytes of 0x80 appended after the header.
  std::vector<uint8_t> wave = {'R', 'I', 'F',  'F',  36 + 100, 0,   0,    0,    'W', 'A', 'V',
                               'E', 'f', 'm',  't',  ' ',      16,  0,    0,    0,   1,   0,
                               1,   0,   0x22, 0x56, 0,        0,   0x22, 0x56, 0,   0,   1,
                               0,   8,   0,    'd',  'a',      't', 'a',  100,  0,   0,   0};
  wave.resize(wave.size() + 100, 0x80);
  const std::string tape = (home / "tune.wav").string();
  ASSERT_TRUE(write_file(tape, wave));
  const RunResult r = run_runner({"--home", home.path().string(), "--seconds", "0.5", "--tape",
                                  tape, "--overlay", "--screenshot", (home / "s.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  Png page;
  ASSERT_TRUE(read_png(home / "s.png", page));
  const std::string text = "CAS:" + tape;
  // The text must be shorter than the 80 columns; otherwise every cell would be lit and the check
  // below could not see where the name ends.
  ASSERT_LT(text.size(), 80u);
  for (int column = 0; column < 80; ++column) {
    // Page row 3 is the tape row, and each row is 16 pixel lines tall, so y is 48. The leftmost
    // pixel of each 8-pixel cell tells whether that cell holds a block.
    const uint8_t p = page.pixels[3 * 16 * kFrameWidth + column * 8];
    EXPECT_EQ((p & kLayerOverlay) != 0, column < static_cast<int>(text.size())) << column;
  }
}

} // namespace
} // namespace kite::test
