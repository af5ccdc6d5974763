// Dropped files through the whole machine run by the stepped driver: a master disk boots when
// it lands in drive 1, a memory image on tape starts at once, and a wave tape dropped while a
// program runs starts an IPL reset.
#include "commands_fixture.h"
#include "disk/disk_images.h"
#include "emulation/emulation_fixture.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

struct DropRig {
  Rig rig;
  Presentation p;
  FakeHost host;
  std::unique_ptr<Commands> commands;

  explicit DropRig(const std::vector<std::string>& settings) {
    rig.start(settings);
    commands = std::make_unique<Commands>(rig.m(), p, host);
    rig.run(0.5);
  }
  std::string master_disk_file() {
    const auto image = build_image(master_disk(4, "DROPBOOT", fixture("ipl_program")), Layout::D88);
    const std::string path = (rig.home / "boot.D88").string();
    EXPECT_TRUE(write_file(path, image));
    return path;
  }
};

TEST(DropThroughTheMachine, MasterDiskBootsFromDrive1) {
  DropRig r({"enable_fddif=1"});
  r.commands->drop_files({r.master_disk_file()});
  r.rig.run(4.0);
  EXPECT_EQ(r.rig.state(), kIplRun);
  EXPECT_EQ(r.rig.row(0), "IPL is loading DROPBOOT");
  EXPECT_EQ(r.rig.row(3), "PROGRAM RUNS");
}

TEST(DropThroughTheMachine, DriveTwoStartsNothing) {
  DropRig r({"enable_fddif=1", "droptofd2=1"});
  r.commands->drop_files({(asm_dir() / "menus_drop.mzt").string()});
  r.rig.run(0.5);
  ASSERT_EQ(r.rig.text_at(200, 17), "DROPPED TAPE RUNS");
  const auto before = r.rig.rows();
  r.commands->drop_files({r.master_disk_file()});
  r.rig.run(2.0);
  EXPECT_EQ(disk_drive_state(r.rig.m(), 1), 1);
  EXPECT_EQ(disk_drive_state(r.rig.m(), 0), 0);
  EXPECT_EQ(r.rig.state(), kIplRun) << "no IPL reset: the program goes on";
  EXPECT_EQ(r.rig.rows(), before);
}

TEST(DropThroughTheMachine, TapeImageRunsAndAWaveStartsTheIpl) {
  DropRig r({});
  r.commands->drop_files({(asm_dir() / "menus_drop.mzt").string()});
  r.rig.run(0.5);
  EXPECT_EQ(r.rig.state(), kIplRun);
  EXPECT_EQ(r.rig.text_at(200, 17), "DROPPED TAPE RUNS");
  EXPECT_TRUE(r.rig.m().cpu.halted);

  // With the floppy interface off a dropped wave tape restarts the IPL, which boots from it.
  const std::string wave = (r.rig.home / "t.wav").string();
  ASSERT_TRUE(write_file(wave, silent_wave()));
  r.commands->drop_files({wave});
  r.rig.run(0.5);
  EXPECT_EQ(r.rig.m().ctx.run.ipl_request, 0) << "the emulation took the request";
  EXPECT_NE(r.rig.state(), kIplRun) << "the IPL runs again";
  EXPECT_EQ(tape_is_loaded(r.rig.m()), 1);
}

} // namespace
} // namespace kite::test
