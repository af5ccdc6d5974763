/*
 * Saves and restores the boards' own data inside a state file. Writing asks each loaded board with
 * StateSaveOutputDataEx for a buffer and frames it as an "INFO" chunk named by the board's
 * identifier. The chunks end with a zero-size terminator. Reading takes chunks until that
 * terminator and passes each to board_state_input, which finds the board by identifier, ignoring
 * case.
 */
#include "host/board_state.h"

#include "host/board_host.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kite {

namespace {

constexpr char kTag[4] = {'I', 'N', 'F', 'O'};

// Chunk data is read in pieces, so a damaged size field cannot make the reader claim
// gigabytes before the data is known to be there.
constexpr size_t kReadPiece = 1 << 20;

// Case is folded for ASCII letters only.
bool same_identifier(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

} // namespace

int board_state_write(Machine& m, const BoardStateWriter& write) {
  for (const BoardSlot& s : m.boards.slot) {
    if (!s.library || !s.state_output) continue;
    uint32_t version = 0;
    uint32_t size = 0;
    void* data = nullptr;
    // A board with no data is skipped; a chunk of size 0 would read back as the terminator.
    if (!s.state_output(&version, &size, &data) || size == 0 || !data) continue;
    std::string id = board_text(s.info->identifier);
    // A chunk with no identifier could never be matched on reading, so none is written.
    if (id.empty()) continue;

    // Zeroed first, so the identifier is padded with NULs.
    BoardStateChunk header{};
    std::memcpy(header.tag, kTag, sizeof kTag);
    header.version = version;
    header.size = size;
    std::memcpy(header.identifier, id.data(),
                std::min(id.size(), sizeof header.identifier - 1)); // byte 63 stays 0
    // Stops at the first short write; the chunks already written stay.
    if (!write(&header, sizeof header) || !write(data, size)) return 0;
  }
  BoardStateChunk end{};
  std::memcpy(end.tag, kTag, sizeof kTag);
  // The terminator is only the first BOARD_STATE_TERMINATOR_SIZE bytes: the tag and a zero size.
  return write(&end, BOARD_STATE_TERMINATOR_SIZE) ? 1 : 0;
}

int board_state_read(Machine& m, const BoardStateReader& read) {
  for (;;) {
    BoardStateChunk header{};
    // The first BOARD_STATE_TERMINATOR_SIZE bytes carry the tag, version and size; the identifier
    // follows only when the size is nonzero.
    if (read(&header, BOARD_STATE_TERMINATOR_SIZE) != BOARD_STATE_TERMINATOR_SIZE) return -2;
    if (std::memcmp(header.tag, kTag, sizeof kTag) != 0) return -2;
    if (header.size == 0) return 1;
    if (read(header.identifier, sizeof header.identifier) != sizeof header.identifier) return -2;
    // Forces an end to the name whatever the file held.
    header.identifier[sizeof header.identifier - 1] = 0;

    std::vector<uint8_t> data;
    try {
      size_t have = 0;
      while (have < header.size) {
        // A 2.5 MiB chunk is read as 1 MiB, 1 MiB and 0.5 MiB, and the buffer grows only as each
        // piece arrives.
        size_t piece = std::min<size_t>(kReadPiece, header.size - have);
        data.resize(have + piece);
        if (read(data.data() + have, piece) != piece) return -2;
        have += piece;
      }
    } catch (const std::bad_alloc&) {
      return -4;
    }
    // The result is ignored: a chunk that no board takes is skipped, and reading goes on.
    board_state_input(m, header.identifier, header.version, header.size, data.data());
  }
}

int board_state_input(Machine& m, const char* identifier, uint32_t version, uint32_t size,
                      const void* data) {
  std::string id = board_text(identifier, BOARD_IDENTIFIER_SIZE);
  if (id.empty()) return 0;
  for (const BoardSlot& s : m.boards.slot) {
    // The first match decides: a matching board without the export returns 0 without trying later
    // slots.
    if (!s.library || !same_identifier(board_text(s.info->identifier), id)) continue;
    if (!s.state_input) return 0;
    return s.state_input(version, size, data) ? 1 : 0;
  }
  return 0;
}

} // namespace kite
