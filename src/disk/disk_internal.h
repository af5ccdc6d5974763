// What the drive, image and controller modules of the floppy subsystem share among themselves.
#pragma once

#include "disk/disk.h"

namespace kite {

inline bool disk_valid_drive(int drive) { return drive >= 0 && drive < kDriveCount; }

inline int disk_sector_length(int n) { return 128 << (n & 3); }

// Clears the sector fields of a drive (nothing found).
void disk_clear_sector_fields(FloppyDrive& d);

} // namespace kite
