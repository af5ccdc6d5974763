// The boards' chunks of a state file: which boards write one, their bytes, and reading them
// back to the right boards, damaged data included.
#include "board_rig.h"
#include "host/board_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The writer accepts every block by returning true and appends it to `out`; `result` receives the
// value of `board_state_write` when asked for.
Bytes write_states(Machine& m, int* result = nullptr) {
  Bytes out;
  int r = board_state_write(m, [&](const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    return true;
  });
  if (result) *result = r;
  return out;
}

// Bytes are served in order, and a request past the end gets fewer bytes than it asked for, down
// to 0, so cut input shows up as a short read.
int read_states(Machine& m, const Bytes& in) {
  size_t at = 0;
  return board_state_read(m, [&](void* data, size_t size) {
    size_t n = std::min(size, in.size() - at);
    if (n) std::memcpy(data, in.data() + at, n);
    at += n;
    return n;
  });
}

// Stores `v` low byte first: 0x01020304 becomes 04 03 02 01.
void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk header is 64 bytes: the "INFO" tag, the version, the data size, a zero word, and a
// 48-byte zero-padded identifier. The data follows the header, so a chunk with 3 data bytes is 67
// bytes long.
Bytes chunk(const std::string& id, uint32_t version, const Bytes& data) {
  Bytes b = {'I', 'N', 'F', 'O'};
  put_u32(b, version);
  put_u32(b, static_cast<uint32_t>(data.size()));
  put_u32(b, 0);
  Bytes ident(48, 0);
  std::memcpy(ident.data(), id.data(), id.size());
  b.insert(b.end(), ident.begin(), ident.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The terminator is the "INFO" tag followed by three zero words, 16 bytes with no identifier.
const Bytes kTerminator = {'I', 'N', 'F', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Sets what the board's StateSaveOutputDataEx will answer: the result, the version, the size, and
// either `state_data` or a NULL data pointer.
void offer(TestBoardControl* b, const char* id, int32_t result, uint32_t version, const Bytes& data,
           bool null_data = false) {
  std::strcpy(b->info.identifier, id);
  b->state_result = result;
  b->state_version = version;
  b->state_size = static_cast<uint32_t>(data.size());
  b->state_null_data = null_data;
  if (!data.empty()) std::memcpy(b->state_data, data.data(), data.size());
}

// Only slots 1 and 9 write a chunk, in slot order, followed by the terminator. A zero size, a NULL
// data pointer, a result of 0 and an empty identifier each make the board skip its chunk.
TEST(BoardState, WritesAChunkForEachBoardThatOffersData) {
  BoardRig rig;
  offer(rig.add(1), "aaaaaaaa-0000-0000-0000-000000000001", 1, 1, {1, 2, 3});
  offer(rig.add(3), "aaaaaaaa-0000-0000-0000-000000000003", 1, 1, {});        // size 0
  offer(rig.add(4), "aaaaaaaa-0000-0000-0000-000000000004", 1, 1, {9}, true); // no data
  offer(rig.add(6), "aaaaaaaa-0000-0000-0000-000000000006", 0, 1, {9});       // declines
  offer(rig.add(8), "", 1, 1, {9});                                           // no identifier
  offer(rig.add(9), "aaaaaaaa-0000-0000-0000-000000000009", 1, 7, {4, 5});
  rig.load();

  int result = 0;
  Bytes out = write_states(rig.m, &result);
  EXPECT_EQ(result, 1);
  Bytes expected = chunk("aaaaaaaa-0000-0000-0000-000000000001", 1, {1, 2, 3});
  Bytes second = chunk("aaaaaaaa-0000-0000-0000-000000000009", 7, {4, 5});
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), kTerminator.begin(), kTerminator.end());
  EXPECT_EQ(out, expected);
}

// An identifier field with no terminator is copied for at most 47 characters. The chunk's header
// bytes 16 to 62 hold the x's, and byte 63 is 0.
TEST(BoardState, TheIdentifierIsCutSoByte63StaysZero) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  offer(b, "", 1, 1, {7});
  std::memset(b->info.identifier, 'x', sizeof b->info.identifier); // no terminator at all
  rig.load();
  Bytes out = write_states(rig.m);
  // The output is one 64-byte header, 1 byte of data and the 16-byte terminator.
  ASSERT_EQ(out.size(), 64u + 1 + 16);
  EXPECT_EQ(std::string(out.begin() + 16, out.begin() + 63), std::string(47, 'x'));
  EXPECT_EQ(out[63], 0);
}

TEST(BoardState, WithoutBoardsOnlyTheTerminatorIsWritten) {
  BoardRig rig;
  rig.load();
  EXPECT_EQ(write_states(rig.m), kTerminator);
}

TEST(BoardState, AShortWriteFailsTheSave) {
  BoardRig rig;
  offer(rig.add(0), "aaaaaaaa-0000-0000-0000-000000000001", 1, 1, {1, 2, 3});
  rig.load();
  for (int allowed : {0, 1, 2}) {
    int calls = 0;
    // Whether the first, second or third write is the one that fails, the save returns 0.
    int r = board_state_write(rig.m, [&](const void*, size_t) { return calls++ < allowed; });
    EXPECT_EQ(r, 0) << allowed;
  }
}

// Identifiers match regardless of letter case. A chunk whose identifier belongs to no loaded board
// is skipped, and a board that refuses its chunk (version 2 here) does not stop the read from
// returning 1.
TEST(BoardState, ChunksGoToTheBoardWithTheSameIdentifierInAnyCase) {
  BoardRig rig;
  TestBoardControl* b = rig.add(2);
  std::strcpy(b->info.identifier, "31dd2499-f757-481b-9bca-f0c60733368b");
  TestBoardControl* other = rig.add(5);
  std::strcpy(other->info.identifier, "4f499af5-b66d-44a6-9459-2c6f3ea87264");
  rig.load();

  Bytes in = chunk("F69F0E1A-DB72-45E2-B698-77BEC81843E8", 1, {1, 1}); // not loaded
  Bytes refused = chunk("4F499AF5-B66D-44A6-9459-2C6F3EA87264", 2, {3});
  Bytes taken = chunk("31DD2499-F757-481B-9BCA-F0C60733368B", 1, {0x10, 0x20, 0x30});
  in.insert(in.end(), refused.begin(), refused.end());
  in.insert(in.end(), taken.begin(), taken.end());
  in.insert(in.end(), kTerminator.begin(), kTerminator.end());

  EXPECT_EQ(read_states(rig.m, in), 1);
  EXPECT_EQ(other->input_calls, 1); // offered, and it said no
  EXPECT_EQ(other->input_size, 0u);
  EXPECT_EQ(b->input_calls, 1);
  EXPECT_EQ(b->input_version, 1u);
  ASSERT_EQ(b->input_size, 3u);
  EXPECT_EQ(Bytes(b->input_data, b->input_data + 3), (Bytes{0x10, 0x20, 0x30}));
}

TEST(BoardState, WhatOneRunWritesTheNextReadsBack) {
  BoardRig rig;
  TestBoardControl* b = rig.add(4);
  offer(b, "aaaaaaaa-0000-0000-0000-000000000004", 1, 1, {5, 6, 7, 8});
  rig.load();
  Bytes saved = write_states(rig.m);
  EXPECT_EQ(read_states(rig.m, saved), 1);
  EXPECT_EQ(Bytes(b->input_data, b->input_data + b->input_size), (Bytes{5, 6, 7, 8}));
}

TEST(BoardState, DamagedDataEndsTheReadWithAnError) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  std::strcpy(b->info.identifier, "aaaaaaaa-0000-0000-0000-000000000001");
  rig.load();
  Bytes good = chunk("aaaaaaaa-0000-0000-0000-000000000001", 1, {1, 2, 3, 4});
  Bytes huge = chunk("aaaaaaaa-0000-0000-0000-000000000001", 1, {1, 2});
  // Bytes 8 to 11 are the size word, so it now reads 0xFFFFFFF0, far more than the two data bytes
  // that follow.
  huge[8] = 0xF0, huge[9] = huge[10] = huge[11] = 0xFF; // claims almost 4 GB

  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"a short header", Bytes(kTerminator.begin(), kTerminator.begin() + 10)},
      {"no INFO tag", Bytes{'I', 'N', 'F', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a cut identifier", Bytes(good.begin(), good.begin() + 40)},
      {"cut data", Bytes(good.begin(), good.end() - 1)},
      {"no terminator", good},
      {"a size beyond the data", huge},
  };
  for (const Case& c : cases) {
    // Every damaged input ends the read with -2: empty input, a header under 16 bytes, a wrong
    // tag, a cut identifier, cut data, a missing terminator, and a size larger than the remaining
    // data.
    EXPECT_EQ(read_states(rig.m, c.bytes), -2) << c.what;
  }
  EXPECT_EQ(b->input_calls, 1); // only the whole chunk of "no terminator" was handed over
}

// An empty identifier in a chunk matches no board, not even one whose own identifier is also
// empty.
TEST(BoardState, AChunkForAnEmptyIdentifierMatchesNoBoard) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  b->info.identifier[0] = 0;
  rig.load();
  const char id[BOARD_IDENTIFIER_SIZE] = {};
  EXPECT_EQ(board_state_input(rig.m, id, 1, 1, "x"), 0);
  EXPECT_EQ(b->input_calls, 0);
}

} // namespace
} // namespace kite::test
