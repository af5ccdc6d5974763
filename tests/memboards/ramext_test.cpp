// The extension RAM board: settings and the ports they place, the address pointer at the
// memory's end and at its wrap, the memory files, the state chunk.
#include "memory_board_rig.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

constexpr size_t kBoardBytes = 0x50000;
constexpr const char* kSection = "[F69F0E1A-DB72-45e2-B698-77BEC81843E8]\r\n";

void set_pointer(MemoryBoardRig& r, uint8_t port, uint32_t p) {
  r.out(port, static_cast<uint8_t>(p));
  r.out(port + 1, static_cast<uint8_t>(p >> 8));
  r.out(port + 2, static_cast<uint8_t>(p >> 16));
}

TEST(Ramext, SettingsPlaceTheBoards) {
  struct Case {
    const char* keys;
    int first, count;
  };
  const Case cases[] = {
      {"", 0xA0, 16}, // defaults
      {"ramextRamSave=1\r\nramextBaseAddress=97\r\nramextMaisuu=0\r\n", 0x60, 4},
      {"ramextRamSave=2\r\nramextBaseAddress=16\r\nramextMaisuu=9\r\n", 0x10, 16},
      {"ramextRamSave=1\r\nramextBaseAddress=32\r\nramextMaisuu=2\r\n", 0x20, 8},
      // Without a valid save flag the other two keys are not read.
      {"ramextRamSave=3\r\nramextBaseAddress=32\r\nramextMaisuu=2\r\n", 0xA0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MemoryBoardRig r(kRamext);
    r.sections = std::string(kSection) + c.keys;
    r.load();
    ASSERT_EQ(board_count(r.tm.m), 1);
    EXPECT_EQ(r.info().first_port, c.first);
    EXPECT_EQ(r.info().port_count, c.count);
    // The last claimed port streams data, the one after it is not the board's.
    const uint8_t last = static_cast<uint8_t>(c.first + c.count - 1);
    r.out(last, 0x5A);
    set_pointer(r, last - 3, 0);
    EXPECT_EQ(r.in(last), 0x5A);
    EXPECT_EQ(r.in(static_cast<uint8_t>(last + 1)), 0xFF);
  }
}

TEST(Ramext, PointerBeyondTheMemoryAndAtItsWrap) {
  MemoryBoardRig r(kRamext);
  r.load();
  // Board 1: OUT 12h, 34h, 05h to A4h-A6h points at 53412h, beyond its 320 KB.
  set_pointer(r, 0xA4, 0x053412);
  EXPECT_EQ(r.in(0xA7), 0xFF);
  EXPECT_EQ(le32(r.chunk(), 4), 0x53413u);
  r.out(0xA7, 0x77); // lost, but the pointer steps
  EXPECT_EQ(le32(r.chunk(), 4), 0x53414u);

  // The pointer's third byte keeps only bits 0-2; 7FFFFh wraps to 0 after one access.
  set_pointer(r, 0xA0, 0xFFFFFF);
  EXPECT_EQ(le32(r.chunk(), 0), 0x7FFFFu);
  r.out(0xA3, 0x11);
  EXPECT_EQ(le32(r.chunk(), 0), 0u);
  r.out(0xA3, 0x22);
  set_pointer(r, 0xA0, 0x7FFFF);
  EXPECT_EQ(r.in(0xA3), 0xFF);
  EXPECT_EQ(r.in(0xA3), 0x22) << "after the wrap the pointer reads byte 0";
  // The pointer ports read FFh; the boards are separate memories.
  EXPECT_EQ(r.in(0xA0), 0xFF);
  set_pointer(r, 0xA8, 0);
  EXPECT_EQ(r.in(0xAB), 0x00);
}

TEST(Ramext, MemoryFilesAreReadAsFarAsTheyGoAndWrittenAtExit) {
  MemoryBoardRig r(kRamext);
  // Board 0 short, board 1 too long, board 2 missing, board 3 a folder.
  ASSERT_TRUE(write_file(r.dir / "ramextEMM0.MEM", {1, 2, 3}));
  std::vector<uint8_t> longer(kBoardBytes + 100, 0x44);
  longer[kBoardBytes - 1] = 0x45;
  ASSERT_TRUE(write_file(r.dir / "ramextEMM1.MEM", longer));
  std::filesystem::create_directory(r.dir / "ramextEMM3.MEM");
  r.load();
  set_pointer(r, 0xA0, 1);
  EXPECT_EQ(r.in(0xA3), 2);
  EXPECT_EQ(r.in(0xA3), 3);
  EXPECT_EQ(r.in(0xA3), 0);
  set_pointer(r, 0xA4, kBoardBytes - 1);
  EXPECT_EQ(r.in(0xA7), 0x45);
  set_pointer(r, 0xA8, 0x4FFFF);
  r.out(0xAB, 0x99);
  r.finalize();

  std::vector<uint8_t> zero = read_file(r.dir / "ramextEMM0.MEM");
  ASSERT_EQ(zero.size(), kBoardBytes);
  EXPECT_EQ(zero[1], 2);
  EXPECT_EQ(read_file(r.dir / "ramextEMM1.MEM").size(), kBoardBytes);
  std::vector<uint8_t> two = read_file(r.dir / "ramextEMM2.MEM");
  ASSERT_EQ(two.size(), kBoardBytes);
  EXPECT_EQ(two[0x4FFFF], 0x99);
  EXPECT_TRUE(std::filesystem::is_directory(r.dir / "ramextEMM3.MEM")) << "never replaced";
  const std::string settings = r.settings_file();
  EXPECT_NE(settings.find("ramextRamSave=1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("ramextBaseAddress=160"), std::string::npos);
  EXPECT_NE(settings.find("ramextMaisuu=4"), std::string::npos);
}

TEST(Ramext, SaveFlag2LeavesTheFilesAlone) {
  MemoryBoardRig r(kRamext);
  r.sections = std::string(kSection) + "ramextRamSave=2\r\nramextBaseAddress=160\r\n";
  ASSERT_TRUE(write_file(r.dir / "ramextEMM0.MEM", {7}));
  r.load();
  set_pointer(r, 0xA0, 0);
  r.out(0xA3, 8);
  r.finalize();
  EXPECT_EQ(read_file(r.dir / "ramextEMM0.MEM"), std::vector<uint8_t>{7});
  EXPECT_FALSE(std::filesystem::exists(r.dir / "ramextEMM1.MEM"));
}

TEST(Ramext, StateChunkHoldsTheFourPointers) {
  MemoryBoardRig r(kRamext);
  r.load();
  EXPECT_EQ(r.restore(1, le32s({1, 0x4FFFF, 0x7FFFF, 0xFFFFFFFF})), 1);
  EXPECT_EQ(r.chunk(), le32s({1, 0x4FFFF, 0x7FFFF, 0x7FFFF}));
  EXPECT_EQ(r.restore(2, le32s({5, 5, 5, 5})), 0);
  EXPECT_EQ(r.restore(1, le32s({5, 5, 5})), 0);
  EXPECT_EQ(le32(r.chunk(), 0), 1u) << "a refused chunk changes nothing";
  board_reset_all(r.tm.m);
  EXPECT_EQ(r.chunk(), le32s({0, 0, 0, 0}));
}

} // namespace
} // namespace kite::test
