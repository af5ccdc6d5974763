// Fuzzes standard CPC DSK images: the input follows the standard signature.
#include "disk_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kSignature[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
  std::vector<uint8_t> image(kSignature, kSignature + 34);
  image.insert(image.end(), data, data + size);
  return kite::fuzz::fuzz_image(image.data(), image.size(), 1);
}
