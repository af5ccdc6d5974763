// Loading boards into their slots, installing their ports at every reset, reporting the
// clock, finalising them, and what the plug-in dialog shows.
#include "board_rig.h"
#include "host/board_dialog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

uint8_t device_in(void*, uint8_t) { return 0xD0; }

// Which of the 256 ports read `value` (the board's) after a reset.
std::vector<int> ports_reading(Machine& m, uint8_t value) {
  std::vector<int> ports;
  for (int p = 0; p < 256; p++)
    if (z80_in(m.cpu, p) == value) ports.push_back(p);
  return ports;
}

// Slot 1's key is empty and slot 3's names no library, so only slots 0 and 5 get boards; the board
// added for slot 16 is never loaded, because keys above 15 are never read.
TEST(BoardSlots, LoadsTheLibrariesNamedInThePluginSection) {
  BoardRig rig;
  // The clock set before loading is what each board is told through ReportCpuClock, so
  // `reported_clock` must come back as 6000.
  rig.m.ctx.clock.nowZ80Clock = 6000;
  TestBoardControl* b0 = rig.add(0);
  rig.key(1, "");
  rig.key(3, "missing.so");
  TestBoardControl* b5 = rig.add(5);
  TestBoardControl* b16 = rig.add(16);
  ASSERT_TRUE(b0 && b5 && b16);
  rig.load();

  EXPECT_EQ(board_dialog_slots(rig.m), (std::vector<int>{0, 5}));
  EXPECT_EQ(board_count(rig.m), 2);
  EXPECT_FALSE(rig.m.boards.slot[3].load_error.empty());
  // Loading publishes the machine in `running_machine`; finalising clears it again, as the
  // finalise test checks.
  EXPECT_EQ(running_machine.load(), &rig.m);
  // Each loaded board learns its own slot from BoardInfomationService and, during one load, is
  // asked for its information, started, reset and told the clock exactly once each.
  for (auto [board, slot] : {std::pair{b0, 0}, std::pair{b5, 5}}) {
    EXPECT_EQ(board->slot, slot);
    EXPECT_EQ(board->info_calls, 1);
    EXPECT_EQ(board->init_calls, 1);
    EXPECT_EQ(board->services, &rig.services());
    EXPECT_EQ(board->reinit_calls, 1);
    EXPECT_EQ(board->clock_calls, 1);
    EXPECT_EQ(board->reported_clock, 6000);
  }
  EXPECT_EQ(b16->info_calls, 0); // keys above 15 are never read
}

TEST(BoardSlots, AbsolutePathsAreUsedAsGiven) {
  BoardRig rig;
  rig.key(2, kTestBoard);
  rig.load();
  EXPECT_TRUE(board_slot_occupied(rig.m, 2));
}

// Without InitializeBoardEx the library is refused before BoardInfomationService is ever called,
// so the ports it would have asked for are never installed.
TEST(BoardSlots, ALibraryWithoutInitializeBoardExLeavesItsSlotEmpty) {
  BoardRig rig;
  TestBoardControl* b = rig.add(4, kTestBoardWithoutInit);
  ASSERT_NE(b, nullptr);
  // If this board were installed, port 0x80 would answer 0x44; reading 0xFF there shows that no
  // handler was set.
  b->info.first_port = 0x80;
  b->info.port_count = 1;
  b->in_value = 0x44;
  rig.load();

  EXPECT_FALSE(board_slot_occupied(rig.m, 4));
  EXPECT_EQ(rig.m.boards.slot[4].load_error, "no InitializeBoardEx");
  EXPECT_EQ(b->info_calls, 0);
  EXPECT_EQ(z80_in(rig.m.cpu, 0x80), 0xFF);
  // A slot of -1 gets the not-installed text as well.
  EXPECT_EQ(board_dialog_info_text(rig.m, -1), "plugin is not installed.");
}

TEST(BoardSlots, InstallsThePortRangeAtEveryReset) {
  struct Case {
    uint8_t first, count;
    std::vector<int> ports;
  };
  // Ranges wrap past 0xFF: 0xFE with a count of 4 covers 0xFE, 0xFF, 0x00 and 0x01, which
  // `ports_reading` lists in ascending order. A count of 0 installs nothing.
  for (const Case& c : {Case{0xF8, 3, {0xF8, 0xF9, 0xFA}}, Case{0xFE, 4, {0x00, 0x01, 0xFE, 0xFF}},
                        Case{0x80, 0, {}}}) {
    SCOPED_TRACE(c.first);
    BoardRig rig;
    TestBoardControl* b = rig.add(1);
    b->info.first_port = c.first;
    b->info.port_count = c.count;
    b->in_value = 0x5A;
    rig.load();
    EXPECT_EQ(ports_reading(rig.m, 0x5A), c.ports);

    // A built-in device registered on every port by the machine's reset loses the board's
    // ports to the board again.
    for (int p = 0; p < 256; p++) z80_set_port_handlers(rig.m.cpu, p, device_in, nullptr);
    // The reset calls ReIntializeBoard again (the second `reinit_calls`) and puts the board's
    // handlers back over the built-in ones.
    board_reset_all(rig.m);
    EXPECT_EQ(ports_reading(rig.m, 0x5A), c.ports);
    EXPECT_EQ(b->reinit_calls, 2);
  }
}

// InitializeBoardEx moves `first_port` to 0x04 before the host installs the range, so the three
// ports land on 0x04 to 0x06 rather than 0xF8 to 0xFA, and writes reach the board there as well.
TEST(BoardSlots, AFirstPortChangedAtStartUpMovesTheWholeRange) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  b->info.first_port = 0xF8;
  b->info.port_count = 3;
  b->init_first_port = 0x04;
  b->in_value = 0x33;
  rig.load();
  EXPECT_EQ(ports_reading(rig.m, 0x33), (std::vector<int>{0x04, 0x05, 0x06}));

  z80_out(rig.m.cpu, 0x05, 0x99);
  EXPECT_EQ(b->last_out_port, 0x05);
  EXPECT_EQ(b->last_out_value, 0x99);
}

// Slots 2 and 7 both claim port 0x80. Reads and writes go only to slot 7, both after the load and
// again after a reset that first covers the port with a built-in reader.
TEST(BoardSlots, TheHigherSlotWinsASharedPort) {
  BoardRig rig;
  TestBoardControl* low = rig.add(2);
  TestBoardControl* high = rig.add(7);
  for (auto [b, value] : {std::pair{low, 0x22}, std::pair{high, 0x77}}) {
    b->info.first_port = 0x80;
    b->info.port_count = 1;
    b->in_value = static_cast<uint8_t>(value);
  }
  rig.load();
  for (int reset = 0; reset < 2; reset++) {
    EXPECT_EQ(z80_in(rig.m.cpu, 0x80), 0x77);
    z80_out(rig.m.cpu, 0x80, 1);
    // `out_calls` grows by one on each pass, so the high board takes every write, and the low
    // board's count stays at 0.
    EXPECT_EQ(high->out_calls, reset + 1);
    EXPECT_EQ(low->out_calls, 0);
    z80_set_port_handlers(rig.m.cpu, 0x80, device_in, nullptr);
    board_reset_all(rig.m);
  }
}

// During its reset the board registers 0xFF with a count of 2. That wraps to 0xFF and 0x00, and
// RegisterPorts reports 2; together with its declared port 0x20 the board answers on three ports.
TEST(BoardSlots, ABoardClaimsMorePortsWhenReset) {
  BoardRig rig;
  TestBoardControl* b = rig.add(3);
  b->info.first_port = 0x20;
  b->info.port_count = 1;
  b->extra_first = 0xFF;
  b->extra_count = 2;
  b->in_value = 0x61;
  rig.load();
  EXPECT_EQ(b->extra_result, 2);
  EXPECT_EQ(ports_reading(rig.m, 0x61), (std::vector<int>{0x00, 0x20, 0xFF}));
}

// Finalising calls FinalizeBoard once per board, then empties the slots, removes their port
// handlers and clears `running_machine`. A second call finds no boards and calls nothing.
TEST(BoardSlots, FinalizeCallsEachBoardAndTakesTheirHandlersAway) {
  auto rig = std::make_unique<BoardRig>();
  TestBoardControl* a = rig->add(0);
  TestBoardControl* b = rig->add(9);
  a->info.first_port = 0x90;
  a->info.port_count = 2;
  a->in_value = 0x12;
  rig->load();
  ASSERT_EQ(z80_in(rig->m.cpu, 0x91), 0x12);

  board_finalize_all(rig->m);
  EXPECT_EQ(a->finalize_calls, 1);
  EXPECT_EQ(b->finalize_calls, 1);
  EXPECT_EQ(board_count(rig->m), 0);
  EXPECT_EQ(z80_in(rig->m.cpu, 0x91), 0xFF);
  EXPECT_EQ(running_machine.load(), nullptr);
  board_finalize_all(rig->m); // nothing left to finalise
  EXPECT_EQ(a->finalize_calls, 1);
}

// The text shows the name, then a "required ports" line, then a blank line, the notice, another
// blank line, the contact and the web line. The ports line is left out for a count of 0, shows one
// port for a count of 1, and for a range shows the first and last port with wrapping: 0xFE with 4
// ends at $01. Every & is doubled.
TEST(BoardDialog, InformationTextOfEachPortCount) {
  struct Case {
    uint8_t first, count;
    const char* text;
  };
  const Case cases[] = {
      {0x80, 0, "R&&D Board\n\nnotice\n\nme@example.org\nhttp://example.org/?a=1&&b=2\n"},
      {0xD0, 1,
       "R&&D Board\nrequired ports : $D0\n\nnotice\n\nme@example.org\n"
       "http://example.org/?a=1&&b=2\n"},
      {0xFE, 4,
       "R&&D Board\nrequired ports : $FE - $01\n\nnotice\n\nme@example.org\n"
       "http://example.org/?a=1&&b=2\n"},
  };
  for (const Case& c : cases) {
    BoardRig rig;
    TestBoardControl* b = rig.add(6);
    std::strcpy(b->info.name, "R&D Board");
    std::strcpy(b->info.notice, "notice");
    std::strcpy(b->info.contact, "me@example.org");
    std::strcpy(b->info.web, "http://example.org/?a=1&b=2");
    b->info.first_port = c.first;
    b->info.port_count = c.count;
    rig.load();
    EXPECT_EQ(board_dialog_info_text(rig.m, 6), c.text);
  }
}

TEST(BoardDialog, InformationTextStaysWithinItsLimits) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  // A name that fills its whole field with no terminator, made of "&": 127 of them double
  // to 254 characters, the most one string may give.
  std::memset(b->info.name, '&', sizeof b->info.name);
  std::strcpy(b->info.notice, "notice");
  rig.load();
  std::string text = board_dialog_info_text(rig.m, 0);
  // The whole text stops at 255 characters: 254 doubled ampersands and the name line's newline.
  // That leaves no room for the notice that was set.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 254), std::string(254, '&'));
  EXPECT_EQ(text[254], '\n');

  // The second argument limits the output. "a&b" gives "a&&" and drops the b, while in "ab&" the
  // pair would need two places where only one is left, so the & is dropped whole.
  EXPECT_EQ(board_double_ampersands("a&b", 3), "a&&");
  EXPECT_EQ(board_double_ampersands("ab&", 3), "ab"); // never half of a pair
}

// Only a board flagged BOARD_FLAG_HAS_DIALOG gets its InfomationDialog called, with the caller's
// owner pointer. A board without the flag and the empty slot 3 both give 0 and call nothing.
TEST(BoardDialog, CustomSettingsOnlyForBoardsWithADialog) {
  BoardRig rig;
  TestBoardControl* with = rig.add(1);
  TestBoardControl* without = rig.add(2);
  with->info.flags = BOARD_FLAG_HAS_DIALOG;
  rig.load();
  int owner = 0;
  EXPECT_TRUE(board_dialog_has_settings(rig.m, 1));
  EXPECT_FALSE(board_dialog_has_settings(rig.m, 2));
  EXPECT_EQ(board_dialog_open_settings(rig.m, 1, &owner), 1);
  EXPECT_EQ(board_dialog_open_settings(rig.m, 2, &owner), 0);
  EXPECT_EQ(board_dialog_open_settings(rig.m, 3, &owner), 0);
  EXPECT_EQ(with->dialog_calls, 1);
  EXPECT_EQ(with->dialog_owner, &owner);
  EXPECT_EQ(without->dialog_calls, 0);
}

} // namespace
} // namespace kite::test
