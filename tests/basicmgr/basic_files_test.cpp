// The BASIC file manager's conversions between memory and MZT files: BASIC text saved with
// relative line lengths and loaded with links, pointer block and cleared tail; binary blocks;
// and every damaged program or file refused without writing a file or touching memory.
#include "basic_files.h"
#include "basic_files_rig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kite::test {
namespace {

using namespace kite::basicmgr;

// The kind at index 2, which kind_index finds for "mz-1z001"; the tests take its text start and
// pointer block from here.
const Kind& kMz1z001 = kKinds[2];

// Memory starts as 0xA5 in every byte, so any byte a load writes or clears stands out, and
// comparing with a fresh Memory proves a failed load touched nothing.
struct Memory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kMemorySize, 0xA5);
  uint8_t* data() { return bytes.data(); }
};

// Names match whatever their letter case, and a decimal index names a kind too; an empty name,
// index 8, a name cut short, 12 and a negative index all give -1.
TEST(BasicFiles, KindsByNameOrIndex) {
  EXPECT_EQ(kind_index("BINARY"), 0);
  EXPECT_EQ(kind_index("mz-1z001"), 2);
  EXPECT_EQ(kind_index("KANJI BASIC SB-2000T"), 7);
  EXPECT_EQ(kind_index("5"), 5);
  for (const char* bad : {"", "8", "MZ-1Z00", "12", "-1"}) EXPECT_EQ(kind_index(bad), -1) << bad;
}

TEST(BasicFiles, SingleLineRoundTripRestoresLinksAndPointerBlock) {
  TempDir dir;
  const std::string path = (dir / "one.mzt").string();
  Memory source;
  const std::vector<BasicLine> lines = {{10, "PRINT \"HI\""}};
  put_program(source.data(), kMz1z001.text_start, lines);
  MztFields header;
  header.attribute = 2;
  header.name = "ONE";
  header.load = kMz1z001.text_start;
  std::string why;
  ASSERT_TRUE(save_basic(source.data(), kMz1z001.text_start, header, path, why)) << why;

  // One line record (length 2 + 2 + 10 + 1 = 15) and the zero word.
  const std::vector<uint8_t> expected_body = file_body(lines);
  // The record is 2 + 2 + 10 + 1 = 15 bytes, and the zero word makes 17.
  ASSERT_EQ(expected_body.size(), 17u);
  EXPECT_EQ(expected_body[0], 15);
  // The header's execution address was never set, so the saved file carries 0 there.
  EXPECT_EQ(read_file(path), mzt(2, "ONE", kMz1z001.text_start, 0, expected_body));

  Memory target;
  ASSERT_TRUE(load_basic(target.data(), kMz1z001, path, why)) << why;
  const uint16_t start = kMz1z001.text_start;
  // The link is absolute again after the load: start + 15, where the zero word that ends the chain
  // sits.
  EXPECT_EQ(get16(&target.bytes[start]), start + 15) << "the link to the end of the chain";
  EXPECT_TRUE(std::equal(&source.bytes[start], &source.bytes[start + 17], &target.bytes[start]));
  // The pointer block's words count up from just past the zero word, two apart: word 0 holds start
  // + 17, word 1 start + 19, and so on.
  const uint32_t text_end = start + 17;
  for (int i = 0; i < kPointerWords; i++)
    EXPECT_EQ(get16(&target.bytes[kMz1z001.pointer_block + 2 * i]), text_end + 2 * i) << i;
  // The 72 bytes from the final zero word on are cleared, and nothing after them.
  for (uint32_t a = start + 15; a < start + 15 + kClearedBytes; a++) EXPECT_EQ(target.bytes[a], 0);
  // The bytes just past the cleared run and on each side of the pointer block keep their 0xA5, so
  // the load writes exactly those bytes and no more.
  EXPECT_EQ(target.bytes[start + 15 + kClearedBytes], 0xA5);
  EXPECT_EQ(target.bytes[kMz1z001.pointer_block - 1], 0xA5);
  EXPECT_EQ(target.bytes[kMz1z001.pointer_block + 2 * kPointerWords], 0xA5);
}

// Kind 0 is BINARY, so the loop starts at 1; the last line has the largest line number and 211
// bytes of text, a 216-byte record.
TEST(BasicFiles, ThreeLineProgramRoundTripsByteForByteInEveryKind) {
  TempDir dir;
  const std::vector<BasicLine> lines = {
      {10, "FOR I=1 TO 10"}, {20, "PRINT I*I;"}, {65535, "NEXT I:REM " + std::string(200, 'Z')}};
  for (int k = 1; k < kKindCount; k++) {
    const Kind& kind = kKinds[k];
    const std::string path = (dir / (std::to_string(k) + ".mzt")).string();
    Memory source;
    const uint32_t end = put_program(source.data(), kind.text_start, lines);
    MztFields header;
    header.attribute = 2;
    std::string why;
    ASSERT_TRUE(save_basic(source.data(), kind.text_start, header, path, why)) << kind.name << why;
    // The file is the 128-byte header followed by exactly the relative-length body.
    EXPECT_EQ(read_file(path).size(), 128 + file_body(lines).size());
    Memory target;
    ASSERT_TRUE(load_basic(target.data(), kind, path, why)) << kind.name << why;
    // The comparison runs to end + 2, so the zero word that ends the chain must match too.
    EXPECT_TRUE(std::equal(&source.bytes[kind.text_start], &source.bytes[end + 2],
                           &target.bytes[kind.text_start]))
        << kind.name;
  }
}

TEST(BasicFiles, BinaryBlocksLoadAtTheAddressGivenNotTheHeaders) {
  TempDir dir;
  const std::string path = (dir / "block.mzt").string();
  Memory source;
  // Each byte takes i * 7, so a block copied to the wrong offset would not match.
  for (int i = 0; i < 0x300; i++) source.bytes[0xC000 + i] = static_cast<uint8_t>(i * 7);
  MztFields header;
  header.attribute = 1;
  // The name runs past 17 bytes; the file and read_header keep only its first 17.
  header.name = "A NAME OF 17 BYTES AND MORE";
  header.size = 0x300;
  header.load = 0xC000;
  header.exec = 0xC010;
  std::string why;
  ASSERT_TRUE(save_binary(source.data(), header, path, why)) << why;
  const std::vector<uint8_t> body(&source.bytes[0xC000], &source.bytes[0xC300]);
  EXPECT_EQ(read_file(path), mzt(1, "A NAME OF 17 BYTE", 0xC000, 0xC010, body));

  MztFields read;
  ASSERT_TRUE(read_header(path, read, why)) << why;
  EXPECT_EQ(read.name, "A NAME OF 17 BYTE");
  EXPECT_EQ(read.size, 0x300u);
  EXPECT_EQ(read.load, 0xC000);
  EXPECT_EQ(read.exec, 0xC010);

  Memory target;
  ASSERT_TRUE(load_binary(target.data(), 0x1000, path, why)) << why;
  EXPECT_TRUE(std::equal(body.begin(), body.end(), &target.bytes[0x1000]));
  // The header's load address and the byte just past the 0x300-byte block at 0x1000 both keep
  // 0xA5.
  EXPECT_EQ(target.bytes[0xC000], 0xA5);
  EXPECT_EQ(target.bytes[0x1300], 0xA5);

  // The whole memory, up to its last byte.
  header.load = 0xFF00;
  // 0xFF00 + 0x100 ends exactly at 0x10000, so the block's last byte is FFFFh and both directions
  // accept it.
  header.size = 0x100;
  EXPECT_TRUE(save_binary(source.data(), header, path, why)) << why;
  EXPECT_TRUE(load_binary(target.data(), 0xFF00, path, why)) << why;
}

// A save that fails writes nothing: the file that was there stays as it was.
TEST(BasicFiles, DamagedProgramsAreNotSaved) {
  TempDir dir;
  const std::string path = (dir / "kept.mzt").string();
  const std::vector<uint8_t> old = {1, 2, 3};
  // Each case damages a fresh Memory and names the program start that save_basic is given.
  struct Case {
    const char* what;
    void (*damage)(uint8_t* memory);
    uint16_t start;
  };
  const Case cases[] = {
      {"a line without 0Dh in 255 bytes of text",
       [](uint8_t* m) {
         put_program(m, 0x545C, {{10, std::string(255, 'A')}});
         // The 0Dh sits at start + 4 + 255; overwriting it leaves 255 bytes of text with no end.
         m[0x545C + 4 + 255] = 'B'; // where the 0Dh was
       },
       0x545C},
      {"a line running to the end of memory",
       [](uint8_t* m) {
         std::memset(m + 0xFF00, 'A', 0x100);
         // The link points at FF80h, but every byte from FF00h to FFFFh is 'A', so no 0Dh ends the
         // line before memory runs out.
         put16(m, 0xFF00, 0xFF80);
       },
       0xFF00},
      {"a link word at FFFFh",
       [](uint8_t* m) {
         put_program(m, 0x545C, {{10, "A"}});
         put16(m, 0x545C, 0xFFFF);
       },
       0x545C},
      {"links that loop",
       [](uint8_t* m) {
         put_program(m, 0x545C, {{10, "A"}, {20, "B"}});
         // The first record is 4 + 1 + 1 = 6 bytes, so the second line's link word is at start +
         // 6.
         put16(m, 0x545C + 6, 0x545C); // the second line links back to the first
       },
       0x545C},
      {"a line linking to itself",
       [](uint8_t* m) {
         put_program(m, 0x545C, {{10, "A"}});
         put16(m, 0x545C, 0x545C);
       },
       0x545C},
  };
  for (const Case& c : cases) {
    // The 3-byte old file is written again for each case, so a save that wrote anything would
    // show.
    ASSERT_TRUE(write_file(path, old));
    Memory memory;
    c.damage(memory.data());
    MztFields header;
    header.attribute = 2;
    std::string why;
    EXPECT_FALSE(save_basic(memory.data(), c.start, header, path, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(read_file(path), old) << c.what;
  }
  // A line of exactly 255 bytes of text is whole.
  Memory memory;
  put_program(memory.data(), 0x545C, {{10, std::string(255, 'A')}});
  std::string why;
  // MztFields{} leaves every header field at its default, which is enough for a save that
  // succeeds.
  EXPECT_TRUE(save_basic(memory.data(), 0x545C, MztFields{}, path, why)) << why;

  // A binary block past FFFFh, or larger than the header's size word.
  ASSERT_TRUE(write_file(path, old));
  MztFields header;
  header.load = 0xFF00;
  // 0xFF00 + 0x101 = 0x10001, one byte past FFFFh.
  header.size = 0x101;
  EXPECT_FALSE(save_binary(memory.data(), header, path, why));
  header.load = 0;
  // 0x10000 does not fit the header's 16-bit size word.
  header.size = 0x10000;
  EXPECT_FALSE(save_binary(memory.data(), header, path, why));
  EXPECT_EQ(read_file(path), old);
  // A folder in the way.
  EXPECT_FALSE(save_binary(memory.data(), MztFields{}, dir.path().string(), why));
}

// A load that fails leaves memory as it was.
TEST(BasicFiles, DamagedFilesAreNotLoaded) {
  TempDir dir;
  // Three 6-byte records and the zero word make a 20-byte body.
  const std::vector<uint8_t> three_lines = file_body({{10, "A"}, {20, "B"}, {30, "C"}});
  std::vector<uint8_t> no_end = three_lines;
  // Dropping the last two bytes removes the zero word.
  no_end.resize(no_end.size() - 2);
  std::vector<uint8_t> long_line = three_lines;
  // 0x4000 is far past the 20 bytes of body.
  put16(long_line.data(), 0, 0x4000); // the first line's length runs off the body
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int kind;
    uint16_t address;
  };
  const Case cases[] = {
      {"an empty file", {}, 2, 0},
      {"a header cut short", std::vector<uint8_t>(100, 0), 2, 0},
      {"a size larger than the file", mzt(2, "X", 0, 0, three_lines, 0x100), 2, 0},
      {"a binary size larger than the file", mzt(1, "X", 0, 0, {1, 2, 3}, 4), 0, 0x1000},
      {"a binary block past FFFFh", mzt(1, "X", 0, 0, std::vector<uint8_t>(0x101, 1)), 0, 0xFF00},
      {"BASIC text past FFFFh", mzt(2, "X", 0, 0, std::vector<uint8_t>(0x8000, 0)), 7, 0},
      {"BASIC text without its zero word", mzt(2, "X", 0, 0, no_end), 2, 0},
      {"a line running off the body", mzt(2, "X", 0, 0, long_line), 2, 0},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "bad.mzt").string();
    ASSERT_TRUE(write_file(path, c.file));
    Memory memory;
    std::string why;
    // Kind 0 goes to load_binary at the case's address; every other kind goes to load_basic.
    const bool loaded = c.kind == 0 ? load_binary(memory.data(), c.address, path, why)
                                    : load_basic(memory.data(), kKinds[c.kind], path, why);
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // A fresh Memory is all 0xA5, so equality means the failed load wrote nothing.
    EXPECT_EQ(memory.bytes, Memory().bytes) << c.what << ": memory was touched";
  }
  Memory memory;
  std::string why;
  EXPECT_FALSE(load_binary(memory.data(), 0, (dir / "missing.mzt").string(), why));
  // A folder given as the file to load.
  EXPECT_FALSE(load_basic(memory.data(), kMz1z001, dir.path().string(), why));
  EXPECT_EQ(memory.bytes, Memory().bytes);
}

TEST(BasicFiles, RelinkStopsAtFFFFh) {
  // Lines that would end past FFFFh for a text start near the top.
  std::vector<uint8_t> body = file_body({{10, std::string(200, 'A')}, {20, "B"}});
  uint32_t end = 0;
  std::string why;
  // relink takes the body by non-const reference, so each call is given a fresh copy.
  std::vector<uint8_t> copy = body;
  EXPECT_TRUE(relink(copy, 0xFE00, end, why)) << why;
  // end is the address of the zero word: 0xFE00 + 213 - 2 = 0xFED3.
  EXPECT_EQ(end, 0xFE00u + body.size() - 2);
  copy = body;
  // 0xFF40 + 213 = 0x10015 runs past FFFFh, so relink refuses.
  EXPECT_FALSE(relink(copy, 0xFF40, end, why));
}

} // namespace
} // namespace kite::test
