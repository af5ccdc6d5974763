// The desktop program's decisions around its window: platform, language, command line, and
// the questions before it closes, answered as a user would.
#include "disk/disk.h"
#include "machine/machine.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"
#include "ui/app_lifecycle.h"

#include <gtest/gtest.h>

#include <deque>

namespace kite::test {
namespace {

TEST(Lifecycle, PlatformCheck) {
  EXPECT_EQ(ui_platform_check("Linux"), "");
  EXPECT_EQ(ui_platform_check("Darwin"), "Darwin is not supported");
  EXPECT_NE(ui_platform_check(""), "");
  EXPECT_EQ(ui_system_name(), "Linux");
}

TEST(Lifecycle, InterfaceLanguage) {
  struct Case {
    int8_t setting;
    const char* language;
    uint8_t expected;
  };
  const Case cases[] = {
      {-1, "Japanese", 1}, {-1, "English", 0}, {-1, "Japanese (Japan)", 1}, {-1, "Japan", 0},
      {-1, "", 0xFF},      {0, "Japanese", 0}, {1, "English", 1},           {-128, "Japanese", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui_choose_language(c.setting, c.language), c.expected)
        << int(c.setting) << " " << c.language;
  EXPECT_EQ(ui_locale_language_name("ja_JP.UTF-8"), "Japanese");
  EXPECT_EQ(ui_locale_language_name("ja"), "Japanese");
  EXPECT_EQ(ui_locale_language_name("en_GB@euro"), "English");
  EXPECT_EQ(ui_locale_language_name("C"), "");
}

TEST(Lifecycle, CommandLine) {
  DesktopArgs a;
  std::string error;
  ASSERT_TRUE(ui_parse_args({"--home", "/tmp/x", "game.mze"}, a, error));
  EXPECT_EQ(a.home, "/tmp/x");
  EXPECT_EQ(a.startup_file, "game.mze");
  ASSERT_TRUE(ui_parse_args({}, a, error));
  EXPECT_TRUE(a.startup_file.empty());
  EXPECT_FALSE(ui_parse_args({"--home"}, a, error));
  EXPECT_FALSE(ui_parse_args({"a.mze", "b.mze"}, a, error));
  EXPECT_FALSE(ui_parse_args({"--fast"}, a, error));
  EXPECT_EQ(error, "unknown option --fast");
  ASSERT_TRUE(ui_parse_args({"--version"}, a, error));
  EXPECT_TRUE(a.version);
  EXPECT_NE(ui_version_text().find(kProgramVersion), std::string::npos);
}

// Answers the questions in order and keeps them.
struct ScriptedFrontEnd : FrontEnd {
  std::deque<int> answers;
  std::vector<std::string> asked;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    asked.push_back(title + ": " + text);
    if (answers.empty()) return kIdOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

// A machine with a tape deck and drives, and a D88 image of one track in drives 1 and 2 marked
// modified as a program's write would leave it.
struct CloseRig {
  TempDir dir;
  TestMachine t;
  ScriptedFrontEnd front;
  CloseRig() {
    t.m.frontend = &front;
    t.m.program_dir = dir.path().string();
    tape_init(t.m);
    disk_init(t.m);
  }
  ~CloseRig() {
    tape_unload(t.m);
    disk_shutdown(t.m);
  }
  std::string disk(int drive) {
    // A D88 header with no tracks: a valid, empty 2D disk.
    std::vector<uint8_t> image(0x2B0, 0);
    image[0x1B] = 0x00;
    const uint32_t size = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) image[0x1C + i] = static_cast<uint8_t>(size >> (8 * i));
    const std::string path = (dir / ("disk" + std::to_string(drive) + ".d88")).string();
    write_file(path, image);
    EXPECT_EQ(disk_load(t.m, drive, path, 1, 1, 0), 1);
    t.m.disk.drive[drive].modified = 1;
    return path;
  }
};

TEST(Lifecycle, NothingToAskClosesAtOnce) {
  CloseRig r;
  EXPECT_TRUE(ui_exit_checks(r.t.m));
  EXPECT_TRUE(r.front.asked.empty());
  EXPECT_EQ(r.t.m.ctx.stopped, 1) << "the machine stays held for the shutdown";
}

TEST(Lifecycle, ClosingWhileATapePlays) {
  for (int answer : {kIdNo, kIdCancel, kIdYes}) {
    CloseRig r;
    const std::string wave = (r.dir / "t.wav").string();
    // One second of 8-bit silence at 22050 Hz.
    std::vector<uint8_t> w = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                              'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                              1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56, 0,    0,   1,
                              0,   8,   0,    'd',  'a', 't', 'a',  0x22, 0x56, 0,   0};
    w.resize(w.size() + 22050, 0x80);
    const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
    for (int i = 0; i < 4; ++i) w[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    ASSERT_TRUE(write_file(wave, w));
    ASSERT_GE(tape_change(r.t.m, wave.c_str(), 1), 0);
    ASSERT_EQ(tape_play(r.t.m), 0);
    r.front.answers = {answer};
    const bool closes = ui_exit_checks(r.t.m);
    ASSERT_EQ(r.front.asked.size(), 1u);
    EXPECT_EQ(r.front.asked[0], "Kite-2000: Now a cassette tape deck is running. Stop it ?");
    EXPECT_EQ(closes, answer == kIdYes);
    EXPECT_EQ(tape_query(r.t.m), answer == kIdYes ? kTapeStopped : kTapePlaying);
    EXPECT_EQ(r.t.m.ctx.stopped, answer == kIdYes ? 1 : 0);
  }
}

TEST(Lifecycle, ModifiedDisksAreOfferedForWriteBack) {
  {
    // Drive 1 written back, Cancel at drive 2: the program keeps running.
    CloseRig r;
    r.disk(0);
    const std::string second = r.disk(1);
    r.front.answers = {kIdYes, kIdCancel};
    EXPECT_FALSE(ui_exit_checks(r.t.m));
    ASSERT_EQ(r.front.asked.size(), 2u);
    EXPECT_EQ(r.front.asked[1],
              "Kite-2000: A drives 2 image was modified. Writeback to \"" + second + "\" ?");
    EXPECT_FALSE(disk_is_loaded_modified(r.t.m, 0)) << "drive 1 was written back";
    EXPECT_TRUE(disk_is_loaded_modified(r.t.m, 1));
    EXPECT_EQ(r.t.m.ctx.stopped, 0);
  }
  {
    // No to both: the program closes with the images unchanged.
    CloseRig r;
    r.disk(0);
    r.disk(1);
    r.front.answers = {kIdNo, kIdNo};
    EXPECT_TRUE(ui_exit_checks(r.t.m));
    EXPECT_TRUE(disk_is_loaded_modified(r.t.m, 0));
  }
  {
    // A write-back that fails keeps the program running rather than losing the image.
    CloseRig r;
    const std::string path = r.disk(0);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    r.front.answers = {kIdYes};
    EXPECT_FALSE(ui_exit_checks(r.t.m));
    EXPECT_TRUE(disk_is_loaded_modified(r.t.m, 0));
    EXPECT_GE(r.front.asked.size(), 2u) << "the failure was reported";
  }
}

} // namespace
} // namespace kite::test
