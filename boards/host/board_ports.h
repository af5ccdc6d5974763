// Bridges between board handlers (plain functions) and the processor's port table and page
// map (handlers with a context): installing board ports and pages, and handing pages out.
#pragma once

#include "board_interface.h"

#include <cstdint>

namespace kite {

struct Machine;

// Installs the handlers on `count` ports from `first` (modulo 256); a null handler clears
// that direction of the port, as for any device.
void board_install_ports(Machine& m, uint8_t first, uint8_t count, BoardPortInHandler in,
                         BoardPortOutHandler out);

// The page's current mapping as a board can call it: board handlers come back as they were
// installed, the machine's own handlers as plain functions that call them. 1, or 0 when no
// such function is left for a new handler of the machine.
int board_get_page(Machine& m, BoardPageEntry& entry);

// Maps the entry's page; a mapping obtained from board_get_page is restored exactly. 1, or 0
// when the host has no room for another distinct pair of board handlers.
int board_set_page(Machine& m, const BoardPageEntry& entry);

// Clears every port and page that still runs a board handler (the boards are gone).
void board_remove_handlers(Machine& m);

} // namespace kite
