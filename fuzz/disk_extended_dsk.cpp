// Fuzzes extended CPC DSK images: the input follows the extended signature.
#include "disk_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kSignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
  std::vector<uint8_t> image(kSignature, kSignature + 34);
  image.insert(image.end(), data, data + size);
  return kite::fuzz::fuzz_image(image.data(), image.size(), 1);
}
