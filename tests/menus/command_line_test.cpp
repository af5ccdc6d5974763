// A file named on the desktop program's command line, through the whole machine run by the
// stepped driver: routed by its extension as a dropped file is once the machine has started,
// and kept as the state file name only when it loaded as a state.
#include "commands_fixture.h"
#include "disk/disk_images.h"
#include "emulation/emulation_fixture.h"
#include "machine/emulation.h"
#include "state/state_commands.h"
#include "tape/tape_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

constexpr const char* kKeptName = "/states/kept.mze";

// A machine started as the desktop program starts it, with the file opened before it runs.
struct CommandLineRig {
  Rig rig;
  Presentation p;
  FakeHost host;
  std::unique_ptr<Commands> commands;

  explicit CommandLineRig(const std::vector<std::string>& settings = {}) {
    rig.start(settings);
    commands = std::make_unique<Commands>(rig.m(), p, host);
    std::snprintf(rig.m().ctx.ui.state_filename, kNameLength, "%s", kKeptName);
  }
  // Names the file, then runs until it has gone in (the window asks at each repaint).
  StartupLoad open(const std::string& path) {
    commands->set_command_line_file(path);
    StartupLoad load = StartupLoad::Waiting;
    for (int i = 0; i < 400 && load == StartupLoad::Waiting; ++i) {
      load = commands->open_command_line_file();
      if (load == StartupLoad::Waiting) rig.run(0.01);
    }
    return load;
  }
  std::string state_name() { return rig.m().ctx.ui.state_filename; }
};

TEST(CommandLine, TapeImageRunsAndIsNoStateFile) {
  CommandLineRig r;
  const std::string tape = (asm_dir() / "menus_drop.mzt").string();
  EXPECT_EQ(r.open(tape), StartupLoad::Loaded);
  r.rig.run(0.5);
  EXPECT_EQ(r.rig.text_at(200, 17), "DROPPED TAPE RUNS");
  EXPECT_EQ(std::string(r.rig.m().ctx.tape.tape_filename), tape);
  EXPECT_TRUE(r.rig.m().startup_file.empty());
  EXPECT_EQ(r.state_name(), kKeptName) << "a tape never becomes the name States Save offers";
  EXPECT_TRUE(r.rig.front.messages.empty());
}

TEST(CommandLine, DiskBootsFromDrive1WithTheInterfaceOn) {
  CommandLineRig r({"enable_fddif=0", "droptofd2=1", "dropautoipl=0"});
  const auto image = build_image(master_disk(4, "CMDLINE", fixture("ipl_program")), Layout::D88);
  const std::string path = (r.rig.home / "boot.d88").string();
  ASSERT_TRUE(write_file(path, image));
  EXPECT_EQ(r.open(path), StartupLoad::Loaded);
  EXPECT_EQ(r.rig.m().ctx.disk.enable_fddif, 1);
  EXPECT_EQ(disk_drive_state(r.rig.m(), 0), 1) << "drive 1, whatever a drop would choose";
  r.rig.run(4.0);
  EXPECT_EQ(r.rig.state(), kIplRun);
  EXPECT_EQ(r.rig.row(0), "IPL is loading CMDLINE");
  EXPECT_EQ(r.rig.row(3), "PROGRAM RUNS");
  EXPECT_EQ(r.state_name(), kKeptName);
}

TEST(CommandLine, StateFileLoadsOnceRunningAndIsKept) {
  TempDir dir;
  const std::string path = (dir / "saved.mze").string();
  {
    // A machine running a program (no state is saved while the IPL runs).
    Rig source;
    source.start();
    source.run(0.5);
    const std::string program = (asm_dir() / "menus_drop.mzt").string();
    hold_emulation(source.m(), 1);
    ASSERT_EQ(emu_tape_change(source.m(), program.c_str(), 0), kTapeMzt);
    hold_emulation(source.m(), 0);
    source.run(0.5);
    source.m().ctx.blocks.main_ram[0x8000] = 0xA5;
    StateFiles files;
    ASSERT_EQ(state_save_as(source.m(), files, path), 0) << source.front.messages.size();
  }
  CommandLineRig r;
  EXPECT_EQ(r.open(path), StartupLoad::Loaded);
  EXPECT_EQ(r.rig.m().ctx.blocks.main_ram[0x8000], 0xA5);
  EXPECT_EQ(r.state_name(), path);
  EXPECT_TRUE(r.rig.m().startup_file.empty());
}

TEST(CommandLine, FilesThatAreRefusedChangeNothing) {
  CommandLineRig r;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"notes.txt", {'h', 'i'}, "Kite-2000: A unknown type extentions filename found"},
      {"README", {'h', 'i'}, "Kite-2000: A no extentions filename found"},
      {"broken.mze", {'K', 'I', 'T', 'E'}, nullptr}, // the state loader's own message
      {"game.q20", {0}, "Kite-2000: No Quick Disk board is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.rig.front.messages.clear();
    const std::string path = (r.rig.home / c.name).string();
    ASSERT_TRUE(write_file(path, c.bytes));
    EXPECT_EQ(r.open(path), StartupLoad::Failed);
    EXPECT_TRUE(r.rig.m().startup_file.empty());
    ASSERT_EQ(r.rig.front.messages.size(), 1u);
    if (c.message) {
      EXPECT_EQ(r.rig.front.messages[0], c.message);
    }
    EXPECT_EQ(r.state_name(), kKeptName);
    EXPECT_EQ(tape_is_loaded(r.rig.m()), 0);
    EXPECT_EQ(r.rig.m().ctx.tape.tape_filename[0], 0);
  }
}

} // namespace
} // namespace kite::test
