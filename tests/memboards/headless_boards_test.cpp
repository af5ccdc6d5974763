// Boards in the headless runner (from the settings file and from --board), the S-RAM boot of
// the internal IPL across two runs, and a memory file whose write fails.
#include "memory_board_rig.h"
#include "support/headless_run.h"
#include "support/read_only_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::vector<uint8_t> b = read_file(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().find(".kite-tmp") != std::string::npos)
      names.push_back(e.path().filename());
  return names;
}

TEST(HeadlessBoards, SramProgramWrittenInOneRunBootsInTheNext) {
  TempDir home;
  const std::string h = home.path().string();
  const std::string board = std::string("0=") + kSramBoard;
  RunResult first = run_runner({"--home", h, "--board", board, "--tape",
                                (asm_dir() / "boards_sram_store.mzt").string(), "--seconds", "1"});
  ASSERT_EQ(first.code, 0) << first.err;
  std::vector<uint8_t> memory = read_file(home / "sramboard.mem");
  ASSERT_EQ(memory.size(), 0x8000u) << "written when the run ended";
  EXPECT_EQ(memory[0], 0x00);
  EXPECT_EQ(memory[1], 0xF3); // DI

  // The internal IPL boots from the board when "/" is held in its first second.
  RunResult second =
      run_runner({"--home", h, "--board", board, "--press", "/@0.3", "--seconds", "3", "--text"});
  ASSERT_EQ(second.code, 0) << second.err;
  ASSERT_EQ(second.lines.size(), 25u);
  EXPECT_EQ(second.lines[2], "BOOTED FROM S-RAM");

  // Without the board the same key finds nothing.
  RunResult without = run_runner({"--home", h, "--press", "/@0.3", "--seconds", "2", "--text"});
  ASSERT_EQ(without.code, 0) << without.err;
  EXPECT_EQ(without.lines[0], "    No S-RAM/ROM I/O F8,F9 or No Data");
  EXPECT_FALSE(fs::exists(home / "Kite2000QR.ini")) << "--board leaves the settings alone";
}

TEST(HeadlessBoards, PluginSectionLoadsAndBoardOptionOverridesIt) {
  TempDir home;
  const std::string h = home.path().string();
  // The program directory's own copy, named relatively as a user would.
  fs::copy_file(kSramBoard, home / "sramboard.so");
  const std::string settings = "[Plugin]\r\n0=sramboard.so\r\n"
                               "[31DD2499-F757-481b-9BCA-F0C60733368B]\r\nBaseAddress=4\r\n";
  ASSERT_TRUE(
      write_file(home / "Kite2000QR.ini", std::vector<uint8_t>(settings.begin(), settings.end())));
  const std::vector<std::string> probe = {"--home",    h,   "--press", "/@0.3",
                                          "--seconds", "2", "--text"};
  // At 04h the board is no S-RAM/ROM for the IPL, but it is loaded: its file is written.
  RunResult r = run_runner(probe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.lines[0], "    No S-RAM/ROM I/O F8,F9 or No Data");
  EXPECT_EQ(read_file(home / "sramboard.mem").size(), 0x8000u);
  EXPECT_EQ(slurp(home / "Kite2000QR.ini"), settings) << "the runner never writes the settings";

  // "--board 0=" empties the slot for one run.
  fs::remove(home / "sramboard.mem");
  std::vector<std::string> empty = probe;
  empty.insert(empty.end(), {"--board", "0="});
  r = run_runner(empty);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(home / "sramboard.mem"));
}

TEST(HeadlessBoards, BadBoardOptionsAreRefused) {
  TempDir home;
  const std::string h = home.path().string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"--board", "16=x.so"}, 2, "N=PATH with a slot N of 0 to 15"},
      {{"--board", "x.so"}, 2, "N=PATH"},
      {{"--board", "3=" + h + "/missing.so"}, 1, "--board 3="},
      {{"--board", std::string("1=") + KITE_ASM_DIR + "/ipl_program.bin"}, 1, "cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"--home", h, "--seconds", "0.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_runner(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The board's memory changed during the run, and the file cannot be replaced at exit.
void change_and_finalize(MemoryBoardRig& r) {
  r.load();
  r.out(0xFA, 0xEE);
  r.finalize();
}

TEST(MemoryFileWrite, ReadOnlyFolderKeepsTheOldFile) {
  MemoryBoardRig r(kSramBoard);
  const std::vector<uint8_t> old = {1, 2, 3, 4};
  ASSERT_TRUE(write_file(r.dir / "sramboard.mem", old));
  r.load(); // the settings file exists before the folder closes
  r.finalize();
  ASSERT_TRUE(write_file(r.dir / "sramboard.mem", old));
  ReadOnlyFolder guard(r.dir.path());
  if (!guard.refuses_files())
    GTEST_SKIP() << "this user can create files in a read-only folder and the file system has "
                    "no immutable flag; the failed-write test below still covers the old file";
  ::testing::internal::CaptureStderr();
  change_and_finalize(r);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(r.dir / "sramboard.mem"), old);
  EXPECT_TRUE(leftovers(r.dir.path()).empty());
  EXPECT_NE(err.find("MZ-1R12 by SHARP: Could not write"), std::string::npos) << err;
  EXPECT_EQ(r.tm.m.boards.reported_errors, 1);
}

TEST(MemoryFileWrite, FailedWriteKeepsTheOldFileAndTellsTheUser) {
  // A file size limit makes the temporary file's write fail, whoever runs the test.
  struct Case {
    const char* library;
    const char* file;
  };
  const Case cases[] = {{kSramBoard, "sramboard.mem"}, {kRamext, "ramextEMM0.MEM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryBoardRig r(c.library);
    const std::vector<uint8_t> old = {9, 8, 7};
    ASSERT_TRUE(write_file(r.dir / c.file, old));
    r.load(); // writes nothing yet; the child below loads its own copy
    r.finalize();
    ASSERT_TRUE(write_file(r.dir / c.file, old));
    r.tm.m.boards.show_errors = true;
    struct Boxes : FrontEnd {
      int shown = 0;
      int message_box(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
        return ++shown, kIdOk;
      }
    } boxes;
    r.tm.m.frontend = &boxes;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        4096, 4096
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      change_and_finalize(r);
      // One report (and one box) for the board, however many of its files failed.
      ::_exit(r.tm.m.boards.reported_errors == 1 && boxes.shown == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure should have been reported and shown";
    EXPECT_EQ(read_file(r.dir / c.file), old);
    EXPECT_TRUE(leftovers(r.dir.path()).empty());
    r.tm.m.frontend = nullptr;
  }
}

} // namespace
} // namespace kite::test
