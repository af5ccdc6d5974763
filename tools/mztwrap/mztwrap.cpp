// Wraps a raw binary into an MZT tape image: a 128-byte header (attribute 01h, the name
// ended by 0Dh, the size, the load and the execution address) followed by the bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: mztwrap IN.bin OUT.mzt LOAD EXEC NAME\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mztwrap: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> body((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (body.size() > 0xFFFF) {
    std::fprintf(stderr, "mztwrap: %s is larger than 64 KB\n", argv[1]);
    return 1;
  }
  unsigned long load = std::strtoul(argv[3], nullptr, 0);
  unsigned long exec = std::strtoul(argv[4], nullptr, 0);
  unsigned char header[128] = {};
  header[0] = 0x01;
  std::memset(header + 1, 0x0D, 17);
  size_t n = std::strlen(argv[5]);
  if (n > 16) n = 16;
  std::memcpy(header + 1, argv[5], n);
  auto put16 = [&](int at, unsigned long v) {
    header[at] = static_cast<unsigned char>(v & 0xFF);
    header[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  };
  put16(0x12, body.size());
  put16(0x14, load);
  put16(0x16, exec);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  if (!out) {
    std::fprintf(stderr, "mztwrap: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
