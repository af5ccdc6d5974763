// The floppy controller wired into the machine: its ports at D8h-DDh while the floppy
// interface is on, the four drives and their images as the controller's host, the processor's
// clock for the step times and the effect sounds of the mechanism.
#pragma once

#include "chips/fdc.h"

#include <cstdint>

namespace kite {

struct Machine;

// Installs the six port handlers (present) or removes them (not present).
void fdc_install_ports(Machine& m, bool present);

// The controller's port reset; the drives forget the boot drive and the raw track.
void fdc_reset(Machine& m);

// Port actions; values are as the CPU sees them (inverted for D8h-DBh).
uint8_t fdc_read_status(Machine& m);
void fdc_write_command(Machine& m, uint8_t value);
uint8_t fdc_read_data(Machine& m);
void fdc_write_data(Machine& m, uint8_t value);
void fdc_write_drive_control(Machine& m, uint8_t value);

// Each argument 0 or 1 sets that option (and its setting), -1 leaves it.
void fdc_set_options(Machine& m, int fast, int ignore_crc, int erase17);

// Every 10 ms from the timer: the motor sound and its run-down.
void fdc_motor_tick(Machine& m);

// Fills the sector list from the written track buffer.
int fdc_parse_written_track(Machine& m);
// Lists the track and lays it out in the track buffer as the drive would deliver it.
void fdc_build_raw_track(Machine& m, int drive, int track);

} // namespace kite
