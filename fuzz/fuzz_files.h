// Files for the fuzz targets whose readers take a file name: an input as an anonymous memory
// file, or as a named file in a program folder of the target's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace kite::fuzz {

// The bytes as a memory file, named through /proc; closed when the object goes.
class MemoryFile {
public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz", 0)) {
    if (fd_ >= 0 && size && ::write(fd_, data, size) != static_cast<ssize_t>(size)) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

private:
  int fd_;
  std::string path_;
};

// A folder of the target's own under /dev/shm (or the temporary folder), made once per run.
inline const std::string& program_folder() {
  static const std::string folder = [] {
    std::string pattern =
        (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
        "/kite-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// Puts `size` bytes into NAME of the program folder (size < 0: no such file).
inline void put_file(const char* name, const uint8_t* data, long size) {
  const std::string path = program_folder() + "/" + name;
  ::unlink(path.c_str());
  if (size < 0) return;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
    std::abort();
  std::fclose(f);
}

} // namespace kite::fuzz
