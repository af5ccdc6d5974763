// What the runner says about files it cannot use: a settings file too large to be one (the run
// goes on with the defaults and the file stays as it is), and outputs it cannot write (the
// file and the system's reason, exit code 1).
#include "support/headless_run.h"
#include "support/paths.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessFiles, ALargeSettingsFileIsSaidAndLeftAlone) {
  TempDir home;
  std::string big = "[BasicSettings]\r\nnowZ80Clock=6000\r\n";
  big.resize(2 * 1024 * 1024, '#');
  const fs::path ini = home / "Kite2000QR.ini";
  ASSERT_TRUE(write_file(ini, std::vector<uint8_t>(big.begin(), big.end())));
  const RunResult r = run_runner({"--home", home.path().string(), "--seconds", "0.1", "--status"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("The settings file '" + ini.string() + "' is larger than 1 MiB"),
            std::string::npos)
      << r.err;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().rfind("MZ-2000/2200 4MHz ", 0), 0u)
      << "the default clock, not the file's 6 MHz: " << r.lines.back();
  const auto after = read_file(ini);
  EXPECT_EQ(std::string(after.begin(), after.end()), big);
}

TEST(HeadlessFiles, OutputsThatCannotBeWrittenSayWhy) {
  TempDir home;
  const std::string missing = (home / "missing").string();
  std::vector<uint8_t> mzt(128, 0);
  mzt[0] = 0x01; // a machine-code program
  mzt[0x12] = 2; // of two bytes, loaded and started at 0000h
  mzt.push_back(0x18);
  mzt.push_back(0xFE);
  const std::string loop = (home / "loop.mzt").string();
  ASSERT_TRUE(write_file(loop, mzt));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--screenshot", missing + "/s.png"},
       "cannot write the screen to '" + missing + "/s.png' (No such file or directory)"},
      {{"--wav", missing + "/s.wav"},
       "cannot write the sound to '" + missing + "/s.wav' (No such file or directory)"},
      {{"--wav", home.path().string()},
       "cannot write the sound to '" + home.path().string() + "' (Is a directory)"},
      // A program runs (states are saved while one does): a JR $ loaded from tape.
      {{"--tape", loop, "--save-state", missing + "/s.mze"},
       "Save states failed (CreateFile): '" + missing + "/s.mze' (No such file or directory)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--home", home.path().string(), "--seconds", "0.05"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_runner(args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

} // namespace
} // namespace kite::test
