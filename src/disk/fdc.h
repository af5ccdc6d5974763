// The floppy disk controller on ports D8h-DDh: a WD179x-style command set over an inverted bus,
// polled by the emulated software, with step timing in CPU clocks and the drive motor.
//
// The floppy interface board puts the controller's status/command, track, sector and data
// registers at D8h-DBh (inverted), the drive select and motor at DCh and the side at DDh; the
// interface is present only while its setting is on. Unlike the other chips the controller stays
// with the disk module rather than in chips/: its command state lives in each drive's record
// beside the drive's image (the sector it works on points into that image), and its commands
// read and lay out tracks through the image code, so it cannot stand alone without them.
// Threads: the emulation thread runs the commands; the timer thread runs the motor tick.
#pragma once

#include <cstdint>

namespace kite {

struct Machine;

// Installs the six port handlers (present) or removes them (not present).
void fdc_install_ports(Machine& m, bool present);

void fdc_reset(Machine& m);

// Port actions; values are as the CPU sees them (inverted for D8h-DBh).
uint8_t fdc_read_status(Machine& m);
void fdc_write_command(Machine& m, uint8_t value);
uint8_t fdc_read_data(Machine& m);
void fdc_write_data(Machine& m, uint8_t value);
void fdc_write_drive_control(Machine& m, uint8_t value);

// Each argument 0 or 1 sets that option, -1 leaves it.
void fdc_set_options(Machine& m, int fast, int ignore_crc, int erase17);

// Every 10 ms from the timer: the motor sound and its run-down.
void fdc_motor_tick(Machine& m);

// Fills the sector list from the written track buffer.
int fdc_parse_written_track(Machine& m);
// Lists the track and lays it out in the track buffer as the drive would deliver it.
void fdc_build_raw_track(Machine& m, int drive, int track);

} // namespace kite
