// The headless runner in this process: its exit codes and messages, media from the command line
// (a master disk booted by the internal IPL), keys by legend, and outputs that are the same
// bytes on every run.
#include "disk/disk_images.h"
#include "emulation/emulation_fixture.h"
#include "support/headless_run.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(Headless, RefusesWhatItCannotServe) {
  TempDir home;
  const std::string h = home.path().string();
  ASSERT_TRUE(write_file(home / "notes.txt", bytes_of("text")));
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"--home", h, "--type", "\xE2\x82\xAC"}, 2, "outside the Japanese character set"},
      {{"--home", h, "--overlay"}, 2, "give --screenshot too"},
      {{"--home", h, h + "/missing.mze"}, 1, "Load states failed (CreateFile)"},
      {{"--home", h + "/none"}, 2, "is not a folder"},
      {{"--home", h, "--set", "noSuchKey=1"}, 2, "no such key"},
      {{"--home", h, "--clock", "0"}, 2, "unpaced"},
      {{"--home", h, "--press", "ENTERPRISE@1"}, 2, "no key has that legend"},
      {{"--home", h, "--fd1", h + "/notes.txt"}, 2, "is not a disk image"},
      {{"--home", h, "--fd2", h + "/missing.d88"}, 1, "cannot load"},
      {{"--home", h, "--tape", h + "/notes.txt"}, 1, "is not a tape image"},
      {{"--home", h, "--tape", h + "/missing.mzt"}, 1, "cannot load the tape"},
      {{"--home", h, "--seconds", "0.1", "--screenshot", h + "/none/s.png"},
       1,
       "cannot write the screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run_runner(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(home / "Kite2000QR.ini")) << "settings are never written";
}

// A damaged image on the command line: the runner prints the reader's message, which names
// the file and what is wrong, and exits with 1; a HEX file that loads with a warning shows it
// and runs.
TEST(Headless, NamesTheDamagedImageAndWhy) {
  TempDir home;
  const std::string h = home.path().string();
  std::vector<uint8_t> d88(0x2B0, 0);
  d88[0x20] = 0x00, d88[0x21] = 0x10; // track 0 at 1000h, past the end of the file
  ASSERT_TRUE(write_file(home / "cut.d88", d88));
  ASSERT_TRUE(write_file(home / "cut.mzt", std::vector<uint8_t>(60, 1)));
  ASSERT_TRUE(write_file(home / "open.hex", bytes_of(":0200000076FE8A\n")));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"--home", h, "--fdd", "--fd1", h + "/cut.d88"},
       1,
       "DISK UNIT: " + h +
           "/cut.d88: Disk image file format error - track 0 starts past the "
           "end of the file\n"},
      {{"--home", h, "--tape", h + "/cut.mzt"},
       1,
       "Tape Change: " + h + "/cut.mzt: MZT/MZF file read error - 1 (Broken Header)\n"},
      {{"--home", h, "--seconds", "0.1", "--tape", h + "/open.hex"},
       0,
       "Tape Change: " + h + "/open.hex: File read warning, no end record found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run_runner(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

class HeadlessDiskBoot : public ::testing::TestWithParam<Layout> {};
INSTANTIATE_TEST_SUITE_P(Emulation, HeadlessDiskBoot, ::testing::Values(Layout::Raw2D, Layout::D88),
                         [](const auto& info) { return std::string(layout_name(info.param)); });

TEST_P(HeadlessDiskBoot, MasterDiskFromDrive1) {
  TempDir home;
  const auto path = home / (GetParam() == Layout::D88 ? "master.d88" : "master.2d");
  ASSERT_TRUE(write_file(
      path, build_image(master_disk(4, "TESTBOOT", fixture("ipl_program")), GetParam())));
  RunResult r = run_runner({"--home", home.path().string(), "--fdd", "--fd1", path.string(),
                            "--seconds", "3", "--text"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 25u);
  EXPECT_EQ(r.lines[0], "IPL is loading TESTBOOT");
  EXPECT_EQ(r.lines[3], "PROGRAM RUNS");
}

TEST(Headless, PressesAKeyByItsLegend) {
  TempDir home;
  RunResult r = run_runner(
      {"--home", home.path().string(), "--fdd", "--press", "f@0.3", "--seconds", "1", "--text"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.lines[0], "          Drive No? (1-4)");
}

TEST(Headless, TypesTextThroughThePasteEngine) {
  // A program that echoes its key strokes, started from tape at once; the typing starts at
  // half a second and ends before the run does.
  TempDir home;
  const std::string echo = (home / "echo.mzt").string();
  ASSERT_TRUE(write_file(echo, read_file(asm_dir() / "paste_echo.mzt")));
  RunResult r = run_runner({"--home", home.path().string(), "--tape", echo, "--type",
                            "PRINT 12\nA=B", "--type-at", "0.5", "--seconds", "4", "--text"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 25u);
  EXPECT_EQ(r.lines[0], "PRINT 12");
  EXPECT_EQ(r.lines[1], "A=B");
}

TEST(Headless, SameBytesOnEveryRun) {
  TempDir home;
  ASSERT_TRUE(write_file(home / "beeper.dat", fixture("ipl_beeper")));
  std::vector<std::vector<uint8_t>> wavs, pngs;
  std::vector<std::vector<std::string>> texts;
  for (int run = 0; run < 2; ++run) {
    const std::string n = std::to_string(run);
    RunResult r =
        run_runner({"--home", home.path().string(), "--tape", (home / "beeper.dat").string(),
                    "--seconds", "1.5", "--text", "--wav", (home / ("s" + n + ".wav")).string(),
                    "--screenshot", (home / ("s" + n + ".png")).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    texts.push_back(r.lines);
    wavs.push_back(read_file(home / ("s" + n + ".wav")));
    pngs.push_back(read_file(home / ("s" + n + ".png")));
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(pngs[0], pngs[1]);
  ASSERT_EQ(wavs[0], wavs[1]);

  // The capture is a real recording: 16-bit mono at 62000 Hz for the time run, with the tone.
  const auto& wav = wavs[0];
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  const size_t samples = (wav.size() - 44) / 2;
  EXPECT_GE(samples, 62000u * 3 / 2);
  EXPECT_LT(samples, 62000u * 16 / 10);
  int changes = 0;
  for (size_t i = 46; i + 1 < wav.size(); i += 2)
    if (wav[i] != wav[i - 2] || wav[i + 1] != wav[i - 1]) ++changes;
  EXPECT_GT(changes, 1000) << "the beeper's tone is in the recording";

  // The picture: an 8-bit palette PNG of 640 x 400.
  const auto& png = pngs[0];
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 640);
  EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 400);
}

} // namespace
} // namespace kite::test
