// The Quick Disk drive a board provides, as the status line, the information screen, the
// quit question and the QD menu drive it.
#include "board_rig.h"
#include "host/board_storage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

// Lists the commands StrageDeviceCallback received, in order; the log stops at TEST_BOARD_LOG
// entries.
std::vector<int> commands(const TestBoardControl* b) {
  return std::vector<int>(b->commands, b->commands + b->command_count);
}
std::vector<int> ejects(const TestBoardControl* b) {
  return std::vector<int>(b->eject_args, b->eject_args + b->eject_count);
}

// The field is " QD:" followed by '-' for empty, '+' for inserted or '*' for inserted and
// accessed, then 'r' when read-only or a space otherwise, then a closing space. `asked` is the
// order of command numbers the board received; an empty drive gets one query fewer.
TEST(BoardStorage, StatusLineField) {
  struct Case {
    uint32_t inserted, writable, access;
    const char* field;
    std::vector<int> asked;
  };
  const Case cases[] = {
      {0, 1, 0, " QD:-  ", {1, 4, 3}},
      {0, 0, 1, " QD:-  ", {1, 4, 3}}, // nothing in: never read-only, never accessed
      {1, 1, 0, " QD:+  ", {1, 4, 3, 5}},
      {2, 0, 0, " QD:+r ", {1, 4, 3, 5}},
      {1, 0, 1, " QD:*r ", {1, 4, 3, 5}},
      {3, 0, 1, " QD:-  ", {1, 4, 3}}, // neither 1 nor 2 counts as empty
  };
  for (const Case& c : cases) {
    BoardRig rig;
    TestBoardControl* b = rig.add(0);
    b->storage = 1;
    b->inserted = c.inserted;
    b->writable = c.writable;
    b->access = c.access;
    rig.load();
    EXPECT_EQ(board_qd_status_field(rig.m), c.field);
    EXPECT_EQ(commands(b), c.asked);
  }
}

// A board without storage answers 0 to every command, so nothing is shown. Quitting is allowed
// (1), eject and change give 0, and the file dialog stays untouched.
TEST(BoardStorage, WithoutADriveNothingIsShownOrSent) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0); // a board, but no storage device
  rig.load();
  QdFileDialog dialog;
  EXPECT_FALSE(board_qd_present(rig.m));
  EXPECT_FALSE(board_qd_inserted(rig.m));
  EXPECT_EQ(board_qd_status_field(rig.m), "");
  EXPECT_EQ(board_qd_info_line(rig.m), "");
  EXPECT_EQ(board_qd_confirm_quit(rig.m), 1);
  EXPECT_EQ(board_qd_eject(rig.m), 0);
  EXPECT_EQ(board_qd_change_begin(rig.m, dialog), 0);
  EXPECT_TRUE(dialog.title.empty());
  EXPECT_EQ(b->command_count, 0);
  EXPECT_TRUE(rig.front.texts.empty());
}

// Slot 1 declines, so slot 4 answers every query. Slot 6 is never asked, even though it has a disk
// inserted.
TEST(BoardStorage, TheFirstBoardThatHandlesACommandGetsIt) {
  BoardRig rig;
  TestBoardControl* none = rig.add(1);
  TestBoardControl* first = rig.add(4);
  TestBoardControl* second = rig.add(6);
  first->storage = second->storage = 1;
  second->inserted = 1;
  rig.load();
  EXPECT_TRUE(board_qd_present(rig.m));
  EXPECT_FALSE(board_qd_inserted(rig.m)); // the answer of slot 4
  EXPECT_EQ(none->command_count, 0);
  EXPECT_EQ(commands(first), (std::vector<int>{1, 1, 3}));
  EXPECT_EQ(second->command_count, 0);
}

TEST(BoardStorage, InformationScreenLine) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  b->storage = 1;
  rig.load();
  // The file name is set after loading; the information line reads it, together with the drive's
  // current inserted answer, on each call.
  std::strcpy(rig.m.ctx.disk.qd_filename, "/home/mz/games.q20");
  EXPECT_EQ(board_qd_info_line(rig.m), "QD: <Eject>");
  b->inserted = 1;
  EXPECT_EQ(board_qd_info_line(rig.m), "QD: /home/mz/games.q20");
}

TEST(BoardStorage, QuitAsksOnlyWhileTheDriveRuns) {
  struct Case {
    uint32_t running;
    int answer;
    int result;
    size_t questions;
  };
  // The question is asked only while the drive reports running. Yes allows quitting (1), while No
  // and Cancel both give 0.
  for (const Case& c : {Case{0, kIdNo, 1, 0}, Case{1, kIdYes, 1, 1}, Case{1, kIdNo, 0, 1},
                        Case{1, kIdCancel, 0, 1}}) {
    BoardRig rig;
    TestBoardControl* b = rig.add(0);
    b->storage = 1;
    b->running = c.running;
    rig.front.answer = c.answer;
    rig.load();
    EXPECT_EQ(board_qd_confirm_quit(rig.m), c.result);
    ASSERT_EQ(rig.front.texts.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(rig.front.texts[0], "Now a quick disk drive is running. Quit OK ?");
      EXPECT_EQ(rig.front.titles[0], "Kite-2000");
    }
  }
}

TEST(BoardStorage, ChangeOffersTheChooserForTheCurrentFile) {
  struct Case {
    const char* current;
    int index;
    const char* extension;
  };
  // The filter index and default extension follow the current file's extension regardless of case:
  // .q20 gives 1, .mzt gives 2, and any other extension gives 3, All Files, with no default. No
  // file, or no extension, gives 1 with q20. A dot in a directory name does not count as an
  // extension.
  for (const Case& c :
       {Case{"", 1, "q20"}, Case{"/qd/a.Q20", 1, "q20"}, Case{"/qd/b.MZT", 2, "mzt"},
        Case{"/qd/c.txt", 3, ""}, Case{"/qd.d/noext", 1, "q20"}}) {
    BoardRig rig;
    TestBoardControl* b = rig.add(0);
    b->storage = 1;
    rig.load();
    std::strcpy(rig.m.ctx.disk.qd_filename, c.current);
    QdFileDialog dialog;
    ASSERT_EQ(board_qd_change_begin(rig.m, dialog), 1);
    EXPECT_EQ(ejects(b), std::vector<int>{BOARD_EJECT_BEFORE_CHOOSE});
    EXPECT_EQ(dialog.title, "Select a quick disk image file");
    ASSERT_EQ(dialog.filters.size(), 3u);
    EXPECT_EQ(dialog.filters[0].first, "MZ quick disk images (*.q20)");
    EXPECT_EQ(dialog.filters[1].second, "*.mzt");
    EXPECT_EQ(dialog.filters[2].first, "All Files (*.*)");
    EXPECT_EQ(dialog.filter_index, c.index) << c.current;
    EXPECT_EQ(dialog.default_extension, c.extension) << c.current;
    EXPECT_EQ(dialog.initial_path, c.current);
  }
}

TEST(BoardStorage, ChangeInsertsTheChosenFileByItsExtension) {
  struct Case {
    const char* path;
    int result;
    int kind;            // of the insert, when there is one
    const char* message; // shown instead, when not
  };
  // The chosen file is always preceded by an eject with BOARD_EJECT_AFTER_CHOOSE. A .q20 file goes
  // in as a quick disk and .mzt as a tape, regardless of case. Any other extension returns -1 and
  // a missing one returns -2, each with a message, no insert and the old file name kept.
  const Case cases[] = {
      {"/qd/disk.q20", 1, BOARD_MEDIUM_QUICK_DISK, nullptr},
      {"/qd/tape.MzT", 1, BOARD_MEDIUM_TAPE, nullptr},
      {"/qd/notes.txt", -1, 0, "A unknown type filename extentions found."},
      {"/qd/plain", -2, 0, "A no extentions filename found"},
      {"/qd.v2/plain", -2, 0, "A no extentions filename found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BoardRig rig;
    TestBoardControl* b = rig.add(0);
    b->storage = 1;
    rig.load();
    std::strcpy(rig.m.ctx.disk.qd_filename, "/old.q20");
    EXPECT_EQ(board_qd_change_end(rig.m, c.path), c.result);
    EXPECT_EQ(ejects(b), std::vector<int>{BOARD_EJECT_AFTER_CHOOSE});
    if (c.message) {
      EXPECT_EQ(rig.front.texts, std::vector<std::string>{c.message});
      EXPECT_EQ(b->insert_path[0], 0);
      EXPECT_STREQ(rig.m.ctx.disk.qd_filename, "/old.q20");
    } else {
      EXPECT_TRUE(rig.front.texts.empty());
      EXPECT_STREQ(b->insert_path, c.path);
      EXPECT_EQ(b->insert_kind, c.kind);
      EXPECT_STREQ(rig.m.ctx.disk.qd_filename, c.path);
    }
  }
}

// When the board refuses the after-choose eject, the change returns 0 before inserting anything,
// and the file name remains as it was.
TEST(BoardStorage, ChangeStopsWhenTheBoardDoesNotTakeTheEject) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  b->storage = 1;
  b->refuse_eject_after_choose = 1;
  rig.load();
  EXPECT_EQ(board_qd_change_end(rig.m, "/qd/disk.q20"), 0);
  EXPECT_EQ(b->insert_path[0], 0);
  EXPECT_STREQ(rig.m.ctx.disk.qd_filename, "");
}

TEST(BoardStorage, EjectAndDrop) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  b->storage = 1;
  b->inserted = 1;
  rig.load();
  EXPECT_EQ(board_qd_eject(rig.m), 1);
  EXPECT_EQ(ejects(b), std::vector<int>{BOARD_EJECT_COMMAND});
  EXPECT_FALSE(board_qd_inserted(rig.m));

  // A dropped file goes in as a quick disk with no eject first and no message.
  EXPECT_EQ(board_qd_insert_dropped(rig.m, "/drop/games.q20"), 1);
  EXPECT_EQ(b->insert_kind, BOARD_MEDIUM_QUICK_DISK);
  EXPECT_STREQ(b->insert_path, "/drop/games.q20");
  EXPECT_STREQ(rig.m.ctx.disk.qd_filename, "/drop/games.q20");

  // A path the Quick Disk file name cannot hold is refused whole, never cut.
  std::string long_path = "/" + std::string(300, 'd') + ".q20";
  EXPECT_EQ(board_qd_insert_dropped(rig.m, long_path), -3);
  EXPECT_EQ(board_qd_change_end(rig.m, long_path), -3);
  EXPECT_STREQ(rig.m.ctx.disk.qd_filename, "/drop/games.q20");
  EXPECT_STREQ(b->insert_path, "/drop/games.q20");
  // One message for each of the two refused long paths; the eject and the drop showed none.
  EXPECT_EQ(rig.front.texts.size(), 2u);
}

} // namespace
} // namespace kite::test
