// The Quick Disk items and dropped Quick Disk images with a board that provides the drive: the
// test board library loaded into slot 0 through the settings file.
#include "commands_fixture.h"
#include "host/board_host.h"
#include "host/board_storage.h"
#include "test_board.h"
#include "ui/menu_model.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kite::test {
namespace {

// Copies the test board library next to a settings file that names it by file name alone in plugin
// slot 0, then loads the boards. `board` is the library's control block, reached through dlsym,
// and tests use it to set the board's state and read what the board recorded.
struct QuickDiskRig {
  CommandRig r;
  void* handle = nullptr;
  TestBoardControl* board = nullptr;

  explicit QuickDiskRig(bool storage) {
    std::filesystem::copy_file(KITE_TEST_BOARD, r.dir / "qd.so");
    handle = dlopen((r.dir / "qd.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    board = handle ? static_cast<TestBoardControl*>(dlsym(handle, "test_board")) : nullptr;
    // On a failed open or lookup the rig stops here, and each test then fails on its ASSERT_NE of
    // `board`.
    if (!board) return;
    // Decides whether the board provides a Quick Disk drive. With 0 the items are greyed and drops
    // are refused.
    board->storage = storage ? 1 : 0;
    r.m().settings_path = (r.dir / "Kite2000QR.ini").string();
    std::ofstream(r.m().settings_path) << "[Plugin]\r\n0=qd.so\r\n";
    r.m().settings.load(r.m().settings_path);
    board_load_all(r.m());
  }
  // Boards are finalized before dlclose, so the board's code is still loaded while it finalizes.
  ~QuickDiskRig() {
    board_finalize_all(r.m());
    if (handle) dlclose(handle);
  }
  std::vector<int> ejects() const {
    return std::vector<int>(board->eject_args, board->eject_args + board->eject_count);
  }
  // Returns the {checked, greyed} pair that the refresh of menu 3 reports for `id`, or {-1,-1}
  // when the item is not listed. For example, eject gives (-1,1) while nothing is inserted.
  std::pair<int, int> state(int id) {
    MenuFacts f;
    std::pair<int, int> out{-1, -1};
    for (const MenuItemState& s : menu_refresh(r.m(), f, 3))
      if (s.id == id) out = {s.checked, s.greyed};
    return out;
  }
};

TEST(QuickDisk, MenuFollowsTheBoardsDrive) {
  QuickDiskRig q(true);
  ASSERT_NE(q.board, nullptr);
  EXPECT_EQ(q.state(cmd::kQdChange), std::make_pair(-1, 0));
  EXPECT_EQ(q.state(cmd::kQdEject), std::make_pair(-1, 1)) << "nothing to eject";
  q.board->inserted = 1;
  EXPECT_EQ(q.state(cmd::kQdEject), std::make_pair(-1, 0));
  // The eject goes to the board as a call with argument 0 and does not leave the machine held.
  q.r.commands.command(cmd::kQdEject);
  EXPECT_EQ(q.ejects(), std::vector<int>{0});
  EXPECT_EQ(q.r.ctx().run.stopped, 0);
}

TEST(QuickDisk, ChangeShowsTheBoardsChooser) {
  QuickDiskRig q(true);
  ASSERT_NE(q.board, nullptr);
  // Seeds the current file name, which becomes the chooser's initial path.
  std::snprintf(q.r.ctx().disk.qd_filename, kNameLength, "%s", "/old/disk.mzt");
  const std::string image = q.r.file("new.q20", {0});
  q.r.host.choices = {FileChoice{image, false}};
  q.r.commands.command(cmd::kQdChange);
  ASSERT_EQ(q.r.host.choosers.size(), 1u);
  const FileChooserRequest& s = q.r.host.choosers[0];
  EXPECT_EQ(s.title, "Select a quick disk image file");
  EXPECT_EQ(s.filter_index, 2);
  EXPECT_EQ(s.default_extension, "mzt");
  EXPECT_EQ(s.initial_path, "/old/disk.mzt");
  // The change reaches the board as eject calls with 1 and then 2, followed by an insert of the
  // chosen path, which is also stored as `qd_filename`.
  EXPECT_EQ(q.ejects(), (std::vector<int>{1, 2}));
  EXPECT_EQ(std::string(q.board->insert_path), image);
  EXPECT_EQ(std::string(q.r.ctx().disk.qd_filename), image);
  EXPECT_EQ(q.r.ctx().run.stopped, 0);

  // Another kind of file is refused after the board was told.
  q.r.host.choices = {FileChoice{q.r.file("x.d88", {0}), false}};
  // A .d88 file is not a Quick Disk image, so this change ends in the unknown-extension message.
  q.r.commands.command(cmd::kQdChange);
  EXPECT_EQ(q.r.front.messages,
            std::vector<std::string>{"Kite-2000: A unknown type filename extentions found."});
}

TEST(QuickDisk, DroppedImage) {
  QuickDiskRig q(true);
  ASSERT_NE(q.board, nullptr);
  // The extension is matched regardless of case: ".Q20" is taken as a Quick Disk image.
  const std::string image = q.r.file("drop.Q20", {0});
  q.r.commands.drop_files({image});
  EXPECT_EQ(std::string(q.board->insert_path), image);
  EXPECT_EQ(std::string(q.r.ctx().disk.qd_filename), image);
  EXPECT_TRUE(q.r.front.messages.empty());
}

TEST(QuickDisk, ImageNamedOnTheCommandLine) {
  QuickDiskRig q(true);
  ASSERT_NE(q.board, nullptr);
  const std::string image = q.r.file("game.q20", {0});
  q.r.commands.set_command_line_file(image);
  // While `cpu.clock` is 0 the file waits and nothing is inserted. Once the clock has advanced,
  // the file loads into the board, goes nowhere else, and `startup_file` is emptied.
  EXPECT_EQ(q.r.commands.open_command_line_file(), StartupLoad::Waiting) << "not started yet";
  EXPECT_EQ(q.board->insert_path[0], 0);
  q.r.m().cpu.clock = 1000; // the processor has run
  EXPECT_EQ(q.r.commands.open_command_line_file(), StartupLoad::Loaded);
  EXPECT_EQ(std::string(q.board->insert_path), image);
  EXPECT_EQ(std::string(q.r.ctx().disk.qd_filename), image);
  EXPECT_EQ(tape_is_loaded(q.r.m()), 0);
  EXPECT_TRUE(q.r.m().startup_file.empty());
  EXPECT_TRUE(q.r.front.messages.empty());
}

TEST(QuickDisk, BoardWithoutADrive) {
  QuickDiskRig q(false);
  ASSERT_NE(q.board, nullptr);
  // Without a drive the change item is greyed, the command opens no chooser, and a dropped image
  // gives the not-installed message.
  EXPECT_EQ(q.state(cmd::kQdChange), std::make_pair(-1, 1));
  q.r.commands.command(cmd::kQdChange);
  EXPECT_TRUE(q.r.host.choosers.empty());
  q.r.commands.drop_files({q.r.file("d.q20", {0})});
  EXPECT_EQ(q.r.front.messages,
            std::vector<std::string>{"Kite-2000: No Quick Disk board is installed"});
}

} // namespace
} // namespace kite::test
