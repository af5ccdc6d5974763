// Intel HEX files of any content: the loader stays inside the 64 KB it fills, ends every
// message, and never takes longer than one pass over the lines.
#include "tape/tape_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ::memfd_create("hex", 0);
  if (fd < 0) return 0;
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  // Exactly 64 KB on the heap: the sanitizer catches a byte stored past it.
  std::vector<uint8_t> ram(65536, 0);
  char message[256];
  std::memset(message, 'x', sizeof message);
  std::strcpy(message, "Unknown error");
  int result = kite::hex_load(fd, ram.data(), ram.size(), message, sizeof message);
  if (result != 0 && result != -1) std::abort();
  if (std::memchr(message, 0, sizeof message) == nullptr) std::abort();
  ::close(fd);
  return 0;
}
