// The BASIC file manager in the headless runner: --basic-load puts a file into the running
// machine's memory through the board, --basic-save takes it out again at the end, and bad
// arguments, damaged files and a missing board end the run with a message.
#include "basic_files_rig.h"
#include "support/headless_run.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

const std::string kBoard = std::string("0=") + KITE_BASICMGR;

TEST(BasicManagerHeadless, ProgramsGoIntoTheMachineAndComeBackOut) {
  TempDir home;
  const std::string h = home.path().string();
  const std::vector<uint8_t> program =
      file_body({{10, "FOR I=1 TO 3"}, {20, "PRINT I"}, {30, "NEXT"}});
  write_file(home / "in.mzt", mzt(2, "THREE", 0x545C, 0, program));
  const std::string out = (home / "back.mzt").string();
  RunResult r = run_runner({"--home", h, "--board", kBoard, "--basic-load",
                            "MZ-1Z001:" + (home / "in.mzt").string(), "--basic-save", "2:" + out,
                            "--seconds", "0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(out), mzt(2, "back", 0x545C, 0, program));

  // A binary block at an address of the command line, out again from another.
  std::vector<uint8_t> block(0x40);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(0x80 + i);
  write_file(home / "block.mzt", mzt(1, "BLOCK", 0x1200, 0x1200, block));
  const std::string block_out = (home / "block-out.mzt").string();
  r = run_runner({"--home", h, "--board", kBoard, "--basic-load",
                  "BINARY:$C000:" + (home / "block.mzt").string(), "--basic-save",
                  "binary:0xC010:0x30:C010h:" + block_out, "--seconds", "0.2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(block_out), mzt(1, "block-out", 0xC010, 0xC010,
                                      std::vector<uint8_t>(block.begin() + 0x10, block.end())));
}

// What a Z80 program leaves in memory is what the board saves, and what the board loads is what
// the Z80 program finds.
TEST(BasicManagerHeadless, TheMachinesProgramsMeetTheFiles) {
  TempDir home;
  const std::string h = home.path().string();
  const std::string out = (home / "stored.mzt").string();
  RunResult r = run_runner({"--home", h, "--board", kBoard, "--tape",
                            (asm_dir() / "basic_store.mzt").string(), "--basic-save",
                            "MZ-1Z001:" + out, "--seconds", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(out), mzt(2, "stored", 0x545C, 0,
                                file_body({{10, "PRINT \"SAVED BY THE Z80\""}, {20, "END"}})));

  write_file(home / "shown.mzt",
             mzt(2, "SHOWN", 0x545C, 0, file_body({{10, "LOADED FROM A FILE"}, {20, "END"}})));
  r = run_runner({"--home", h, "--board", kBoard, "--tape", (asm_dir() / "basic_show.mzt").string(),
                  "--basic-load", "MZ-1Z001:" + (home / "shown.mzt").string(), "--seconds", "1",
                  "--text"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_FALSE(r.lines.empty());
  // Over the top row, which still shows the tape's name after it.
  EXPECT_EQ(r.lines[0].substr(0, 18), "LOADED FROM A FILE") << r.lines[0];
}

TEST(BasicManagerHeadless, BadArgumentsAndDamagedFilesStopTheRun) {
  TempDir home;
  const std::string h = home.path().string();
  write_file(home / "short.mzt", mzt(2, "SHORT", 0, 0, file_body({{10, "A"}}), 0x200));
  write_file(home / "kept.mzt", {1, 2, 3});
  write_file(home / "ok.mzt", mzt(2, "OK", 0, 0, file_body({{10, "A"}})));
  const std::string ok = (home / "ok.mzt").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"--basic-load", "MZ-1Z001:" + ok}, 1, "no BASIC file manager board is loaded"},
      {{"--board", kBoard, "--basic-load", "MZ-9:" + ok}, 1, "expected KIND:FILE"},
      {{"--board", kBoard, "--basic-load", "BINARY:" + ok}, 1, "expected KIND:FILE"},
      {{"--board", kBoard, "--basic-save", "BINARY:0:70000:0:x.mzt"}, 1, "expected KIND:FILE"},
      {{"--board", kBoard, "--basic-load", "MZ-1Z001:"}, 1, "expected KIND:FILE"},
      {{"--board", kBoard, "--basic-load", "MZ-1Z001:" + (home / "short.mzt").string()},
       1,
       "shorter than its header's size"},
      {{"--board", kBoard, "--basic-load", "BINARY:0xFFFC:" + ok}, 1, "runs past FFFFh"},
      {{"--board", kBoard, "--basic-save", "BINARY:0:1:0:" + h}, 1, "cannot save"},
      {{"--board", kBoard, "--basic-save", "BINARY:0xFFFF:2:0:" + (home / "kept.mzt").string()},
       1,
       "runs past FFFFh"},
      {{"--board", kBoard, "--basic-save", "no-kind"}, 2, "KIND:FILE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--home", h, "--seconds", "0.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_runner(args);
    EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(home / "kept.mzt"), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace kite::test
