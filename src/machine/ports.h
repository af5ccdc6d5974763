// The system ports: the port reset that installs every system port of the model, the replay
// of latched port values after a state load, and the wiring of the 8255 PPI at E0h-E3h to the
// deck, the display, the beeper, the key matrix and the reset lines.
#pragma once

#include <cstdint>

namespace kite {

struct Machine;

// io_ready bits: which device the program has programmed.
enum : int32_t { kIoReadyPpi = 1, kIoReadyPit = 2, kIoReadyPioA = 4, kIoReadyPioB = 8 };

// Installs the port table of the model in mzmode and puts every latch to its reset value
// without acting on it; reset_fdc also resets the floppy controller.
void io_port_reset(Machine& m, bool reset_fdc);

// After a state load: writes the latched values back through their handlers so that the
// memory map, the display and the deck follow them.
void io_port_replay(Machine& m);

// PPI port handlers.
uint8_t ppi_a_read(void* machine, uint8_t port);
void ppi_a_write_2000(void* machine, uint8_t port, uint8_t value);
void ppi_a_write_80b(void* machine, uint8_t port, uint8_t value);
uint8_t ppi_b_read(void* machine, uint8_t port);
uint8_t ppi_c_read(void* machine, uint8_t port);
void ppi_c_write(void* machine, uint8_t port, uint8_t value);
void ppi_control_write(void* machine, uint8_t port, uint8_t value);

// Vertical blank as port B bit 0 shows it (true while blanking).
bool ppi_vertical_blank(Machine& m);

// The 16 ms frame the last port B read fell in, so that the next read in the same frame
// finds its position without a division, and the last answer of port B (emulation thread
// only).
struct PpiFrame {
  int64_t slice_clocks = -1; // what length and blank were worked out for
  bool paced = false;
  uint64_t length = 0, blank = 0;
  uint64_t start = 0; // clock count at which the frame began

  // Reads at clock counts in [from, from + span) give the bits of the last one (the vertical
  // blank and the deck's; BREAK is read every time) as pins & keep | set, while the processor
  // is in the same slice at the same clock rate and the deck in the same state since the same
  // base point. A write to the PPI forgets it.
  struct Answer {
    uint64_t from = 0, span = 0;
    uint32_t slices = 0;
    int32_t slice_clocks = 0;
    uint64_t tape_base_clock = 0;
    int32_t tape_state = 0;
    uint8_t keep = 0xFF, set = 0;
  } answer;
};

} // namespace kite
