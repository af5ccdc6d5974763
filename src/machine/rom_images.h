// The ROM images read at start-up from the program directory: the IPL ROMs of both models and
// the monitor program that the internal IPL loads tapes with (without it the IPL uses its own
// loader, tape_loader.h).
#pragma once

#include <cstdint>
#include <memory>

namespace kite {

struct Machine;

inline constexpr const char* kIplRom2000Name = "mz20_ipl.rom";
inline constexpr const char* kIplRom80bName = "mz80bipl.rom";
inline constexpr const char* kMonitorName = "mzmonipl.bin";

constexpr int kIplRomSize = 2048;
constexpr int kMonitorImageSize = 4096;
constexpr int kMonitorMinimumSize = 2049; // 2048 bytes or fewer are refused
constexpr int kTapeHeaderBytes = 128;     // a monitor may come with the tape header in front

// Owner of the images the context points to (ipl_rom_2000, ipl_rom_80b, monitor_image).
struct RomImages {
  std::unique_ptr<uint8_t[]> ipl_2000;
  std::unique_ptr<uint8_t[]> ipl_80b;
  std::unique_ptr<uint8_t[]> monitor;
};

// Reads the three images; a missing file leaves its image absent silently, a short or damaged
// one with a message on stderr. Absent images are null in the context.
void rom_load_all(Machine& m);
void rom_free_all(Machine& m);

// The monitor (kMonitorImageSize bytes) in the form the internal IPL runs it: a tape header in
// front (01h, then not 18h) is dropped, the bytes behind it move down and the last 128 bytes stay
// as they were. True when byte 80h then marks a monitor of either model (E9h MZ-2000, 3Eh MZ-80B).
bool rom_prepare_monitor(uint8_t* image);

} // namespace kite
