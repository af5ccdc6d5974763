// The real program under Xvfb: started in a fresh program directory with the default fonts,
// its window shows after a few seconds exactly what the headless runner's PNG shows of the same
// state (the internal IPL's prompt), and a SIGTERM closes it cleanly (exit code 0, settings
// written).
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

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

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

TEST(Gui, WindowShowsTheIplPromptAsTheHeadlessRunnerDoes) {
  if (!on_path("xvfb-run") || !fs::exists("/usr/bin/import"))
    GTEST_SKIP() << "xvfb-run or ImageMagick's import is not installed";
  TempDir home;
  for (const char* font : {"mzfont.bmp", "mzfont24.bmp"})
    fs::copy_file(program_dir() / font, home / font);

  const fs::path headless_png = home / "headless.png";
  const std::string headless = quoted(program_dir() / "kite2000-headless") + " --home " +
                               quoted(home.path()) + " --seconds 3 --screenshot " +
                               quoted(headless_png) + " > /dev/null";
  ASSERT_EQ(std::system(headless.c_str()), 0);

  // The program runs for four seconds of wall time, then the X screen is captured and the
  // program is asked to close as a session ending would.
  const fs::path script = home / "run.sh";
  // The tests' own main picks Qt's offscreen platform; the program must draw on the X screen.
  std::ofstream(script) << "#!/bin/sh\nunset QT_QPA_PLATFORM\n"
                        << quoted(program_dir() / "Kite2000QR") << " --home " << quoted(home.path())
                        << " > " << quoted(home / "program.log") << " 2>&1 &\n"
                        << "pid=$!\nsleep 4\nimport -window root " << quoted(home / "screen.png")
                        << "\nkill -TERM $pid\nwait $pid\necho $? > " << quoted(home / "exit")
                        << "\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string xvfb =
      "xvfb-run -a -s '-screen 0 1400x900x24' " + quoted(script) + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(xvfb.c_str()), 0);

  std::ifstream exit_file(home / "exit");
  int exit_code = -1;
  exit_file >> exit_code;
  EXPECT_EQ(exit_code, 0) << "the program ended cleanly";
  EXPECT_TRUE(fs::exists(home / "Kite2000QR.ini")) << "the shutdown wrote the settings";

  const QImage want(QString::fromStdString(headless_png.string()));
  const QImage screen(QString::fromStdString((home / "screen.png").string()));
  ASSERT_EQ(want.size(), QSize(640, 400));
  ASSERT_FALSE(screen.isNull());
  int lit = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      lit += (want.pixel(x, y) & 0xFFFFFF) != 0x010102 && (want.pixel(x, y) & 0xFFFFFF) != 0x020101;
  ASSERT_GT(lit, 100) << "the prompt shows some text";
  QPoint at;
  EXPECT_TRUE(find_picture(screen, want, at)) << "the window's picture matches the PNG";
}

} // namespace
} // namespace kite::test
