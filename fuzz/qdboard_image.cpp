// Quick Disk images of any content: the board turns the file's tape records into blocks without
// stepping outside its buffer, and the software reading every block through D0h, and far past
// the end, stays inside it too. The board's source is built in, so its internals are reachable.
#include "../boards/qdboard/qdboard.cpp"

#include <cstdio>
#include <sys/mman.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ::memfd_create("q20", 0);
  if (fd < 0) return 0;
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  StrageDeviceCallback(BOARD_DEVICE_QUICK_DISK, 0, BOARD_STORAGE_INSERT, 0, 0, 0, path);
  ::close(fd);
  // Ready, then every block in turn and once round again, each read well past its end.
  for (auto [port, value] :
       {std::pair<uint8_t, uint8_t>{0xD3, 0x02}, {0xD3, 0x81}, {0xD3, 0x02}, {0xD2, 0x10}})
    qd_port_out(port, value);
  const size_t blocks = board.blocks.size() + 2;
  for (size_t b = 0; b < blocks; b++) {
    for (uint8_t value : {0x06, 0x16, 0x07, 0x16}) qd_port_out(0xD2, value);
    for (int i = 0; i < 1024; i++) qd_port_in(0xD0);
  }
  // Across the buffer's end (reading the whole buffer for every input would cost most of the
  // run; the blocks above already walk it).
  board.pointer = board.image.size() - 8;
  for (int i = 0; i < 32; i++) qd_port_in(0xD0);
  if (board.pointer > board.image.size()) std::abort();
  return 0;
}
