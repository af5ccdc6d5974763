/*
 * Answers slot queries, reads BoardInfo text fields and offers board commands slot by slot.
 */
#include "host/board_host.h"

#include "machine/machine.h"

#include <cstring>

namespace kite {

BoardHost::~BoardHost() {
  // A machine that goes away must not stay reachable through the process-wide pointer.
  if (owner) {
    Machine* expected = owner;
    // The exchange leaves the pointer alone if it names another machine.
    running_machine.compare_exchange_strong(expected, nullptr);
  }
}

std::string board_text(const char* field, size_t size) {
  // A field with no NUL yields all `size` bytes.
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

bool board_slot_occupied(const Machine& m, int slot) {
  return slot >= 0 && slot < BOARD_SLOT_COUNT && m.boards.slot[slot].library != nullptr;
}

int board_command(Machine& m, const char* command, const std::string& argument) {
  for (const BoardSlot& s : m.boards.slot) {
    if (!s.library || !s.command) continue;
    const int32_t result = s.command(command, argument.c_str());
    // A non-negative answer ends the search, and any value but 1 counts as failure. A negative one
    // passes the command on.
    if (result >= 0) return result == 1 ? 1 : 0;
  }
  return -1;
}

int board_count(const Machine& m) {
  int count = 0;
  for (int n = 0; n < BOARD_SLOT_COUNT; n++) count += board_slot_occupied(m, n);
  return count;
}

} // namespace kite
