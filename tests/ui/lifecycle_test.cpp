// The desktop program's decisions around its window: platform, language, command line, and
// the questions before it closes, answered as a user would.
#include "config/settings.h"
#include "disk/disk.h"
#include "input/paste.h"
#include "machine/machine.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"
#include "ui/app_lifecycle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>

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
  EXPECT_EQ(r.t.m.ctx.run.stopped, 1) << "the machine stays held for the shutdown";
}

TEST(Lifecycle, ClosingWhileATapePlays) {
  for (int answer : {kIdNo, kIdCancel, kIdYes}) {
    CloseRig r;
    const std::string wave = (r.dir / "t.wav").string();
    // One second of 8-bit silence at 22050 Hz.
    const uint8_t header[44] = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56, 0,    0,   1,
                                0,   8,   0,    'd',  'a', 't', 'a',  0x22, 0x56, 0,   0};
    std::vector<uint8_t> w(sizeof header + 22050, 0x80);
    std::copy(std::begin(header), std::end(header), w.begin());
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
    EXPECT_EQ(r.t.m.ctx.run.stopped, answer == kIdYes ? 1 : 0);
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
    EXPECT_EQ(r.t.m.ctx.run.stopped, 0);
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

// ---- The settings written at exit ----

std::string text_of(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs `body` in a child process that cannot write where its user may not (root gives that up
// first, so a folder's mode counts); true when it returned true.
bool as_plain_user(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(LifecycleSettings, ExitWritesWhatTheOwnersWroteOneByOne) {
  CloseRig r;
  const std::filesystem::path once = r.dir / "once.ini", apart = r.dir / "apart.ini";
  r.t.m.settings_path = once.string();
  r.t.m.settings.load(r.t.m.settings_path); // no file yet
  r.t.m.ctx.clock.nowZ80Clock = 6000;
  std::snprintf(r.t.m.disk.drive[2].file_name, kDiskFileNameLength, "%s", "c.d88");
  ui_put_exit_settings(r.t.m);
  EXPECT_EQ(ui_save_settings_at_exit(r.t.m), 0);

  // The order a normal exit always had: the context's keys, the paste keys, the drive names.
  const PasteSettings paste = paste_get_settings(r.t.m);
  ASSERT_EQ(settings_write_all(&r.t.m.ctx, apart.string()), 0);
  settings_write_int(apart.string(), "paste_environment", paste.paste_environment);
  settings_write_int(apart.string(), "paste_wait", paste.paste_wait);
  settings_write_int(apart.string(), "paste_wait_cr", paste.paste_wait_cr);
  for (int d = 0; d < 4; ++d)
    settings_write_name(apart.string(), ("drive" + std::to_string(d + 1) + "_filename").c_str(),
                        r.t.m.disk.drive[d].file_name);
  EXPECT_EQ(text_of(once), text_of(apart));
  EXPECT_NE(text_of(once).find("drive3_filename=c.d88\r\n"), std::string::npos);
  EXPECT_TRUE(r.front.asked.empty());
}

// A folder the program may not write: the user is told the file and the reason, may retry,
// and the old file stays as it was when they give up; a retry that can write succeeds, and
// the write takes away the temporary file a killed writer left (not a living one's).
TEST(LifecycleSettings, AFailedExitWriteIsReportedAndMayBeRetried) {
  CloseRig r;
  const std::filesystem::path folder = r.dir / "locked";
  std::filesystem::create_directory(folder);
  const std::filesystem::path path = folder / "Kite2000QR.ini";
  ASSERT_TRUE(write_file(path, std::vector<uint8_t>{'o', 'l', 'd'}));
  ::chmod(r.dir.path().c_str(), 0755);
  ::chmod(path.c_str(), 0644);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  }
  ::chmod(folder.c_str(), 0555);
  r.t.m.settings_path = path.string();
  r.t.m.settings.load(r.t.m.settings_path);
  ui_put_exit_settings(r.t.m);

  const std::string question = "Kite-2000: The settings could not be written to '" + path.string() +
                               "' (Permission denied).\nRetry? Cancel quits without saving them.";
  // Retry, then give up.
  EXPECT_TRUE(as_plain_user([&] {
    r.front.answers = {kIdRetry, kIdCancel};
    return ui_save_settings_at_exit(r.t.m) == EACCES &&
           r.front.asked == std::vector<std::string>(2, question);
  })) << "asked twice, then the write was given up";
  EXPECT_EQ(text_of(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // The user makes the folder writable and retries.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = "Kite2000QR.ini." + std::to_string(gone) + "-a1b2c3.kite-tmp";
  const std::string living = "Kite2000QR.ini." + std::to_string(::getpid()) + "-a1b2c3.kite-tmp";
  for (const std::string& name : {stale, living})
    ASSERT_TRUE(write_file(folder / name, std::vector<uint8_t>{'x'}));
  struct FixingFrontEnd : FrontEnd {
    std::string folder;
    int asked = 0;
    int message_box(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
      ++asked;
      ::chmod(folder.c_str(), 0755);
      return kIdRetry;
    }
  } fixing;
  fixing.folder = folder.string();
  r.t.m.frontend = &fixing;
  EXPECT_TRUE(
      as_plain_user([&] { return ui_save_settings_at_exit(r.t.m) == 0 && fixing.asked == 1; }));
  r.t.m.frontend = &r.front;
  EXPECT_NE(text_of(path).find("[BasicSettings]\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / stale)) << "left by a process that is gone";
  EXPECT_TRUE(std::filesystem::exists(folder / living)) << "a running process's";

  EXPECT_EQ(ui_settings_write_failure_text("/a/b.ini", ENOSPC, 1),
            "設定を '/a/b.ini' に書き込めませんでした (No space left on device)。\n"
            "再試行しますか？ キャンセルすると設定を保存せずに終了します。");
}

// A settings file too large to be one is left as it is at exit, without a question.
TEST(LifecycleSettings, ALargeSettingsFileIsLeftUntouchedAtExit) {
  CloseRig r;
  const std::filesystem::path path = r.dir / "Kite2000QR.ini";
  std::string big = "[BasicSettings]\r\nmzmode=1\r\n";
  big.resize(2 * 1024 * 1024 + 1, 'x');
  ASSERT_TRUE(write_file(path, std::vector<uint8_t>(big.begin(), big.end())));
  r.t.m.settings_path = path.string();
  EXPECT_EQ(r.t.m.settings.load(r.t.m.settings_path), kFileTooLarge);
  ui_put_exit_settings(r.t.m);
  EXPECT_EQ(ui_save_settings_at_exit(r.t.m), 0);
  EXPECT_TRUE(r.front.asked.empty());
  EXPECT_EQ(text_of(path), big);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.path()), {}), 1);
}

} // namespace
} // namespace kite::test
