/*
 * Reads the two IPL ROMs and the monitor from the program directory into zero-filled buffers. An
 * image is published only when it was read completely and, for the monitor, passed
 * rom_prepare_monitor. Publishing means the context's block pointer gets the address and RomImages
 * takes ownership. Any other outcome drops the buffer and leaves both null. rom_free_all clears
 * the pointers before it frees the owners.
 */
#include "machine/rom_images.h"

#include "common/file_io.h"
#include "machine/machine.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace kite {
namespace {

// Data files are opened by their bare name in the program directory.
std::string data_path(const Machine& m, const char* name) { return program_file(m, name); }

// Reads up to `size` bytes of the file; -1 when it cannot be opened.
long read_up_to(const std::string& path, uint8_t* buffer, size_t size) {
  std::FILE* f = fopen_regular(path); // a FIFO or device fails at once
  if (!f) return -1;
  const size_t n = std::fread(buffer, 1, size, f);
  std::fclose(f);
  return static_cast<long>(n);
}

// Value-initialised with nothrow new: null when memory runs out, and bytes a short file does not
// reach stay zero.
std::unique_ptr<uint8_t[]> zeroed(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

struct IplRomFile {
  const char* name;
  const char* model;
  std::unique_ptr<uint8_t[]> RomImages::*store;
  uint8_t* MachineContext::Blocks::*pointer;
};
constexpr IplRomFile kIplRoms[] = {
    {kIplRom2000Name, "MZ-2000", &RomImages::ipl_2000, &MachineContext::Blocks::ipl_rom_2000},
    {kIplRom80bName, "MZ-80B", &RomImages::ipl_80b, &MachineContext::Blocks::ipl_rom_80b},
};

void load_ipl_rom(Machine& m, const IplRomFile& rom) {
  auto image = zeroed(kIplRomSize);
  if (!image) {
    std::fputs("No enough memory\n", stderr);
    return;
  }
  const long n = read_up_to(data_path(m, rom.name), image.get(), kIplRomSize);
  if (n < 0) return;
  // Exactly kIplRomSize bytes are needed; a longer file contributes only its first 2048.
  if (n < kIplRomSize) {
    std::fprintf(stderr, "IPL ROM for %s \"%s\" read error.\n", rom.model, rom.name);
    return;
  }
  // The address is taken before the move; moving the unique_ptr keeps the address, so the context
  // pointer stays valid while roms owns it.
  m.ctx.blocks.*rom.pointer = image.get();
  m.roms.*rom.store = std::move(image);
}

void load_monitor(Machine& m) {
  auto image = zeroed(kMonitorImageSize);
  if (!image) {
    std::fputs("No enough memory\n", stderr);
    return;
  }
  const long n = read_up_to(data_path(m, kMonitorName), image.get(), kMonitorImageSize);
  if (n < 0) return;
  // The monitor accepts 2049 to 4096 bytes; for a 3000-byte file, bytes 3000 onward stay zero.
  if (n < kMonitorMinimumSize) {
    std::fprintf(stderr, "Monitor for Internal IPL \"%s\" read error.\n", kMonitorName);
    return;
  }
  if (!rom_prepare_monitor(image.get())) {
    std::fprintf(stderr, "Monitor for Internal IPL \"%s\" data error.\n", kMonitorName);
    return;
  }
  m.ctx.blocks.monitor_image = image.get();
  m.roms.monitor = std::move(image);
}

} // namespace

bool rom_prepare_monitor(uint8_t* image) {
  // With a header, 4096 - 128 = 3968 bytes move down from offset 128, so the last 128 bytes keep
  // their old contents.
  if (image[0] == 0x01 && image[1] != 0x18)
    std::memmove(image, image + kTapeHeaderBytes, kMonitorImageSize - kTapeHeaderBytes);
  // The check runs after any move, so it looks at the shifted image.
  return image[0x80] == 0xE9 || image[0x80] == 0x3E;
}

void rom_load_all(Machine& m) {
  // Each image loads independently; a failure of one does not stop the others.
  for (const IplRomFile& rom : kIplRoms) load_ipl_rom(m, rom);
  load_monitor(m);
}

void rom_free_all(Machine& m) {
  m.ctx.blocks.ipl_rom_2000 = nullptr;
  m.ctx.blocks.ipl_rom_80b = nullptr;
  m.ctx.blocks.monitor_image = nullptr;
  m.roms = RomImages{};
}

} // namespace kite
