// IPL ROM and monitor images of any content and size. The first byte chooses which of the
// three files the rest becomes (the other two are absent); they are read as start-up reads
// them, and an image taken must be one of the sizes the machine uses.
#include "machine/rom_images.h"
#include "fuzz_files.h"
#include "machine/machine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {kite::kIplRom2000Name, kite::kIplRom80bName,
                                       kite::kMonitorName};
  // Far beyond any image: the readers read only the front.
  const size_t body = size - 1 > 65536 ? 65536 : size - 1;
  const int chosen = data[0] % 3;
  for (int i = 0; i < 3; ++i)
    kite::fuzz::put_file(kNames[i], data + 1, i == chosen ? static_cast<long>(body) : -1);

  static kite::Machine* m = new kite::Machine;
  m->program_dir = kite::fuzz::program_folder();
  kite::rom_load_all(*m);
  const kite::MachineContext& c = m->ctx;
  const uint8_t* images[] = {c.blocks.ipl_rom_2000, c.blocks.ipl_rom_80b, c.blocks.monitor_image};
  for (int i = 0; i < 3; ++i) {
    if (images[i] && i != chosen) std::abort(); // an image from a file that is not there
    if (!images[i]) continue;
    // Every byte of the image is there to be read (the sanitizer checks the size).
    const size_t length = i == 2 ? kite::kMonitorImageSize : kite::kIplRomSize;
    volatile uint8_t sum = 0;
    for (size_t j = 0; j < length; ++j) sum = sum + images[i][j];
  }
  kite::rom_free_all(*m);
  return 0;
}
