// The real program under Xvfb: started in a fresh program directory with the default fonts,
// its window shows after a few seconds exactly what the headless runner's PNG shows of the same
// state (the internal IPL's prompt, or a program restored from the state file named on the
// command line), and a SIGTERM closes it cleanly (exit code 0, settings written).
#include "support/paths.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

std::string quoted(const fs::path& p) {
  std::string q(1, '\'');
  q += p.string();
  q += '\'';
  return q;
}

// Where the 640 x 400 picture `want` appears in `screen`, searched near the top-left corner
// (no window manager runs, so the window sits there); false when it is nowhere.
bool find_picture(const QImage& screen, const QImage& want, QPoint& at) {
  for (int dy = 0; dy <= 120; ++dy)
    for (int dx = 0; dx <= 40; ++dx) {
      if (dx + want.width() > screen.width() || dy + want.height() > screen.height()) continue;
      bool same = true;
      for (int y = 0; y < want.height() && same; ++y)
        for (int x = 0; x < want.width() && same; ++x)
          same = (screen.pixel(dx + x, dy + y) & 0xFFFFFF) == (want.pixel(x, y) & 0xFFFFFF);
      if (same) {
        at = {dx, dy};
        return true;
      }
    }
  return false;
}

// The pixels of a picture that are neither black nor the dark gap rows.
int lit_pixels(const QImage& picture) {
  int lit = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y) & 0xFFFFFF;
      lit += c != 0x010102 && c != 0x020101 && c != 0;
    }
  return lit;
}

// A program directory with the default fonts, the headless runner and the desktop program.
class ProgramRig : public ::testing::Test {
protected:
  void SetUp() override {
    if (!on_path("xvfb-run") || !fs::exists("/usr/bin/import"))
      GTEST_SKIP() << "xvfb-run or ImageMagick's import is not installed";
    for (const char* file : {"mzfont.bmp", "mzfont24.bmp", "kite2000_charcode.txt"})
      fs::copy_file(program_dir() / file, home / file);
  }

  // Runs the headless runner with `options`; its screen goes to headless.png.
  void run_headless(const std::string& options) {
    const std::string command = quoted(program_dir() / "kite2000-headless") + " --home " +
                                quoted(home.path()) + " " + options + " --screenshot " +
                                quoted(home / "headless.png") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Runs the desktop program with `arguments` for four seconds of wall time, captures the X
  // screen and asks the program to close as a session ending would; a program still there
  // 20 s later is killed (exit code 137).
  void run_program(const std::string& arguments) {
    const fs::path script = home / "run.sh";
    // The tests' own main picks Qt's offscreen platform; the program must draw on the X screen.
    std::ofstream(script) << "#!/bin/sh\nunset QT_QPA_PLATFORM\n"
                          << quoted(program_dir() / "Kite2000QR") << " --home "
                          << quoted(home.path()) << " " << arguments << " > "
                          << quoted(home / "program.log") << " 2>&1 &\n"
                          << "pid=$!\nsleep 4\nimport -window root " << quoted(home / "screen.png")
                          << "\nkill -TERM $pid\n(sleep 20; kill -KILL $pid) 2> /dev/null &\n"
                          << "dog=$!\nwait $pid\necho $? > " << quoted(home / "exit")
                          << "\nkill $dog\n";
    fs::permissions(script, fs::perms::owner_all);
    const std::string xvfb =
        "xvfb-run -a -s '-screen 0 1400x900x24' " + quoted(script) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(xvfb.c_str()), 0);

    std::ifstream exit_file(home / "exit");
    int exit_code = -1;
    exit_file >> exit_code;
    const std::vector<uint8_t> log = read_file(home / "program.log");
    EXPECT_EQ(exit_code, 0) << "the program ended cleanly; its output:\n"
                            << std::string(log.begin(), log.end());
    EXPECT_TRUE(fs::exists(home / "Kite2000QR.ini")) << "the shutdown wrote the settings";
  }

  // The window's picture matches the headless runner's PNG.
  void expect_same_picture() {
    const QImage want(QString::fromStdString((home / "headless.png").string()));
    const QImage screen(QString::fromStdString((home / "screen.png").string()));
    ASSERT_EQ(want.size(), QSize(640, 400));
    ASSERT_FALSE(screen.isNull());
    ASSERT_GT(lit_pixels(want), 100) << "the screen shows some text";
    QPoint at;
    EXPECT_TRUE(find_picture(screen, want, at)) << "the window's picture matches the PNG";
  }

  TempDir home;
};

TEST_F(ProgramRig, WindowShowsTheIplPromptAsTheHeadlessRunnerDoes) {
  run_headless("--seconds 3");
  run_program("");
  expect_same_picture();
}

// A start-up message waits for an answer (the character code table is missing): the signal
// still closes the program cleanly.
TEST_F(ProgramRig, SignalDuringAStartupMessageEndsTheProgram) {
  fs::remove(home / "kite2000_charcode.txt");
  run_program("");
}

// A state saved by the headless runner after the IPL booted a program from tape: the window
// shows the program's screen instead of the IPL's prompt.
TEST_F(ProgramRig, StartupStateFileIsLoadedOnceTheMachineRuns) {
  const fs::path state = home / "booted.mze";
  run_headless("--tape " + quoted(asm_dir() / "ipl_program.mzt") + " --seconds 8 --save-state " +
               quoted(state));
  run_program(quoted(state));
  expect_same_picture();
}

} // namespace
} // namespace kite::test
