// The display control ports F4h-F7h: background, text colour and priority, planes shown and
// the plane the processor reaches (MZ-2000), or the one page-select register (MZ-80B).
#pragma once

#include <cstdint>

namespace kite {

void display_port_write_2000(void* machine, uint8_t port, uint8_t value); // F4h-F7h
void display_port_write_80b(void* machine, uint8_t port, uint8_t value);  // any of F4h-F7h

} // namespace kite
