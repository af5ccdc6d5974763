// Floppy disk: the four drives with their images, and the disk controller.
#pragma once

namespace kite {

struct DiskUnit {};

} // namespace kite
