// The Kanji ROM board with images the test makes: the word address and its low-byte wrap, the
// mirrored ports, the dictionary, missing and short files, the state chunk.
#include "memory_board_rig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kite::test {
namespace {

constexpr size_t kKanjiBytes = 0x20000;
constexpr size_t kDictionaryBytes = 0x4000;

// Every byte of the generated Kanji image differs from its neighbours.
uint8_t kanji_byte(size_t offset) { return static_cast<uint8_t>(offset * 7 + (offset >> 8)); }

std::vector<uint8_t> kanji_image() {
  std::vector<uint8_t> image(kKanjiBytes);
  for (size_t i = 0; i < image.size(); i++) image[i] = kanji_byte(i);
  return image;
}

void set_a(MemoryBoardRig& r, uint16_t a) {
  r.out(0xB9, static_cast<uint8_t>(a >> 8));
  r.out(0xB8, static_cast<uint8_t>(a));
}

TEST(KanjiBoard, WordAddressWrapsInsideItsBlock) {
  MemoryBoardRig r(kKanjiBoard);
  ASSERT_TRUE(write_file(r.dir / "kanjiboard_kan.rom", kanji_image()));
  r.load();
  EXPECT_EQ(r.info().first_port, 0xB8);
  EXPECT_EQ(r.info().port_count, 4);
  EXPECT_EQ(r.in(0xB8), kanji_byte(0));
  EXPECT_EQ(r.in(0xB9), kanji_byte(1));
  EXPECT_EQ(r.in(0xB8), kanji_byte(2));

  set_a(r, 0x12FF);
  EXPECT_EQ(r.in(0xB9), kanji_byte(0x25FF));
  EXPECT_EQ(r.chunk(), le32s({0x1200, 1}));
  EXPECT_EQ(r.in(0xB8), kanji_byte(0x2400));
  set_a(r, 0xFFFE);
  r.in(0xBB);
  EXPECT_EQ(le32(r.chunk(), 0), 0xFFFFu);
  EXPECT_EQ(r.in(0xB9), kanji_byte(0x1FFFF));
  EXPECT_EQ(le32(r.chunk(), 0), 0xFF00u);
}

TEST(KanjiBoard, MirroredPortsReverseTheBits) {
  MemoryBoardRig r(kKanjiBoard);
  std::vector<uint8_t> image = kanji_image();
  const uint8_t bytes[][2] = {{0x01, 0x80}, {0xA5, 0xA5}, {0x0F, 0xF0}, {0x12, 0x48}};
  for (size_t i = 0; i < 4; i++) image[i] = bytes[i][0];
  ASSERT_TRUE(write_file(r.dir / "kanjiboard_kan.rom", image));
  r.load();
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(r.in(i % 2 ? 0xBB : 0xBA), bytes[i][1]) << i;
  EXPECT_EQ(le32(r.chunk(), 0), 2u) << "BBh steps the address as B9h does";
}

TEST(KanjiBoard, DictionaryAndFallbackFiles) {
  MemoryBoardRig r(kKanjiBoard);
  std::vector<uint8_t> kan25(0x100, 0x3C); // short: the rest stays FFh
  ASSERT_TRUE(write_file(r.dir / "kanjiboard_kan25.rom", kan25));
  std::vector<uint8_t> dictionary(kDictionaryBytes);
  for (size_t i = 0; i < dictionary.size(); i++) dictionary[i] = static_cast<uint8_t>(i ^ 0x5A);
  ASSERT_TRUE(write_file(r.dir / "kanjiboard_dic.rom", dictionary));
  r.load();
  EXPECT_EQ(r.in(0xB8), 0x3C);
  set_a(r, 0x0080);
  EXPECT_EQ(r.in(0xB8), 0xFF);
  // M = 0: offsets are taken modulo 16 KB, 2 x 2001h -> 0002h.
  r.out(0xBA, 0xFE);
  set_a(r, 0x2001);
  EXPECT_EQ(r.in(0xB8), dictionary[2]);
  EXPECT_EQ(r.in(0xB9), dictionary[3]);
  set_a(r, 0x1FFF);
  EXPECT_EQ(r.in(0xB9), dictionary[0x3FFF]);
  EXPECT_EQ(r.chunk(), le32s({0x1F00, 0}));
  board_reset_all(r.tm.m);
  EXPECT_EQ(r.chunk(), le32s({0, 1}));
}

// An installed program hands the board its read-only folders: a ROM image the user has not
// got comes from there, the user's own image wins.
TEST(KanjiBoard, ReadsTheUserFolderBeforeTheInstalledFolder) {
  MemoryBoardRig r(kKanjiBoard);
  const std::filesystem::path shared = r.dir / "installed";
  std::filesystem::create_directories(shared);
  ASSERT_TRUE(write_file(shared / "kanjiboard_kan.rom", kanji_image()));
  ASSERT_TRUE(write_file(shared / "kanjiboard_dic.rom", std::vector<uint8_t>(kDictionaryBytes, 1)));
  ASSERT_TRUE(write_file(r.dir / "kanjiboard_dic.rom", std::vector<uint8_t>(kDictionaryBytes, 2)));
  r.tm.m.shared_dirs = {shared.string()};
  r.load();
  EXPECT_EQ(r.in(0xB8), kanji_byte(0));
  EXPECT_EQ(r.in(0xB9), kanji_byte(1));
  r.out(0xBA, 0xFE); // the dictionary
  set_a(r, 0);
  EXPECT_EQ(r.in(0xB8), 2);
}

TEST(KanjiBoard, WithoutFilesEverythingReadsFF) {
  MemoryBoardRig r(kKanjiBoard);
  r.load();
  for (uint8_t port : {0xB8, 0xB9, 0xBA, 0xBB}) EXPECT_EQ(r.in(port), 0xFF);
  r.out(0xBA, 0);
  for (uint8_t port : {0xB8, 0xB9, 0xBA, 0xBB}) EXPECT_EQ(r.in(port), 0xFF);
}

TEST(KanjiBoard, StateChunk) {
  MemoryBoardRig r(kKanjiBoard);
  r.load();
  EXPECT_EQ(r.restore(1, le32s({0x1234, 0})), 1);
  EXPECT_EQ(r.chunk(), le32s({0x1234, 0}));
  EXPECT_EQ(r.restore(2, le32s({1, 1})), 0);
  EXPECT_EQ(r.restore(1, le32s({1})), 0);
  EXPECT_EQ(r.chunk(), le32s({0x1234, 0}));
}

} // namespace
} // namespace kite::test
