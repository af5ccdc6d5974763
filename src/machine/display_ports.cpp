#include "machine/display_ports.h"

#include "display/composer.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace kite {

void display_port_write_2000(void* machine, uint8_t port, uint8_t value) {
  Machine& m = *static_cast<Machine*>(machine);
  IoRegs& io = m.io;
  switch (port & 3) {
  case 0: { // F4h: background colour
    const uint8_t v = value & 0x07;
    if (v == io.f4) return;
    store_relaxed(io.f4, v);
    disp_set_background(m.disp, v);
    break;
  }
  case 1: { // F5h: text colour, bit 3 puts graphics in front
    const uint8_t v = value & 0x0F;
    if (v == io.f5) return;
    store_relaxed(io.f5, v);
    disp_set_text_attr(m.disp, v);
    break;
  }
  case 2: { // F6h: planes shown, bit 3 hides all graphics
    const uint8_t v = value & 0x0F;
    if (v == io.f6) return;
    store_relaxed(io.f6, v);
    disp_set_planes(m.disp, v);
    break;
  }
  default: { // F7h: the plane the processor reaches
    const uint8_t v = value & 0x03;
    store_relaxed(io.f7, v);
    if (v == m.ctx.map.gram_select) return;
    m.ctx.map.gram_select = v;
    if (m.ctx.map.vram_window && !m.ctx.map.vram_window_text) mem_map_gram_window(m);
    break;
  }
  }
}

void display_port_write_80b(void* machine, uint8_t, uint8_t value) {
  Machine& m = *static_cast<Machine*>(machine);
  const uint8_t v = value & 0x07;
  if (v == m.io.f4) return;
  store_relaxed(m.io.f4, v);
  disp_set_planes(m.disp, v >> 1); // planes 1 and 2 by bits 1 and 2; graphics always shown
  m.ctx.map.gram_select = v & 1;
  // The page select moves the processor's plane: map the windows again through port A.
  pio_a_write(machine, 0xE8, m.io.pio_a);
}

} // namespace kite
