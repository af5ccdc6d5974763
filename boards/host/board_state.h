// The boards' part of a state file: one chunk per board that offers data, in slot order,
// then the terminator; read back to the boards whose identifiers match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kite {

struct Machine;

// Writes all of `size` bytes; false when the write fell short.
using BoardStateWriter = std::function<bool(const void* data, size_t size)>;
// Reads up to `size` bytes; returns how many it got (fewer only at the end or on failure).
using BoardStateReader = std::function<size_t(void* data, size_t size)>;

// Writes the chunks and the terminator. 1, or 0 when a write fell short (the state file's
// write error).
int board_state_write(Machine& m, const BoardStateWriter& write);

// Reads chunks up to the terminator and hands each to its board. 1 at the terminator; -2
// when the data ends early or a chunk does not start with "INFO"; -4 when there is no memory
// for a chunk's data.
int board_state_read(Machine& m, const BoardStateReader& read);

// One chunk read by the caller: hands the data to StateSaveInputDataEx of the first board
// whose identifier equals `identifier` (up to 48 bytes, NUL-padded) without regard to case.
// 1 when the board took it; 0 when no loaded board matches, it lacks the export, or it
// refused the data.
int board_state_input(Machine& m, const char* identifier, uint32_t version, uint32_t size,
                      const void* data);

} // namespace kite
