// The Quick Disk board in the headless runner: a Z80 program that speaks the SIO sequences
// reads a record from the medium --qd put in, the status line shows the drive, files that make
// no medium stop the run, and the internal IPL boots from the board's ROM.
#include "qd_rig.h"
#include "support/headless_run.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

const std::string kBoard = std::string("0=") + kQdBoard;

TEST(QdHeadless, ProgramReadsTheFirstRecordThroughTheSio) {
  TempDir home;
  const fs::path image = home / "two.q20";
  write_file(image, tape_file({{0x01, "FIRST", 0x1200, 0x1200, bytes_of("QUICK DISK RECORD ONE")},
                               {0x01, "SECOND", 0x1200, 0x1200, bytes_of("RECORD TWO")}}));
  RunResult r = run_runner({"--home", home.path().string(), "--board", kBoard, "--qd",
                            image.string(), "--tape", (asm_dir() / "qd_read.mzt").string(),
                            "--seconds", "1", "--text", "--status"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_GE(r.lines.size(), 26u);
  EXPECT_EQ(r.lines[0].substr(0, 21), "QUICK DISK RECORD ONE");
  EXPECT_NE(r.lines[25].find(" QD:+r "), std::string::npos)
      << r.lines[25] << ": in, read-only, motor off again";

  // Without a medium the program sees no ready.
  RunResult none =
      run_runner({"--home", home.path().string(), "--board", kBoard, "--tape",
                  (asm_dir() / "qd_read.mzt").string(), "--seconds", "1", "--text", "--status"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.lines[0].substr(0, 5), "NO QD");
  EXPECT_NE(none.lines[25].find(" QD:-  "), std::string::npos) << none.lines[25];
}

TEST(QdHeadless, QdOptionErrors) {
  TempDir home;
  write_file(home / "empty.q20", {});
  write_file(home / "one.q20", tape_file({{0x01, "ONE", 0, 0, bytes_of("1")}}));
  const std::string h = home.path().string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--board", kBoard, "--qd", (home / "empty.q20").string()}, "is empty"},
      {{"--board", kBoard, "--qd", h}, "cannot load the Quick Disk image"},
      {{"--qd", (home / "one.q20").string()}, "no Quick Disk board is loaded"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--home", h, "--seconds", "0.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_runner(args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(QdHeadless, InternalIplBootsFromTheBoardRom) {
  TempDir home;
  const std::string h = home.path().string();
  const std::vector<std::string> boot = {"--home", h,           "--board", kBoard,  "--press",
                                         "/@0.3",  "--seconds", "3",       "--text"};
  // Without "qdboard.rom" the board claims no ROM ports.
  RunResult without = run_runner(boot);
  ASSERT_EQ(without.code, 0) << without.err;
  EXPECT_EQ(without.lines[0], "    No S-RAM/ROM I/O F8,F9 or No Data");

  // A ROM of our own: the boot program of the test fixtures (its first byte is 00h).
  std::vector<uint8_t> rom = read_file(asm_dir() / "ipl_program.bin");
  ASSERT_FALSE(rom.empty());
  ASSERT_EQ(rom[0], 0x00);
  write_file(home / "qdboard.rom", rom);
  RunResult with = run_runner(boot);
  ASSERT_EQ(with.code, 0) << with.err;
  std::string screen;
  for (const std::string& line : with.lines) screen += line + "\n";
  EXPECT_NE(screen.find("PROGRAM RUNS"), std::string::npos) << screen;
}

} // namespace
} // namespace kite::test
