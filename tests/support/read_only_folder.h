// A folder that refuses new files while the guard lives, whoever runs the test.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kite::test {

// Makes a folder refuse new files for as long as it lives: by its permissions, or, for a user
// whom permissions do not stop (root), by the file system's immutable flag where it has one.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(const std::filesystem::path& dir) : dir_(dir) {
    ::chmod(dir.c_str(), 0555);
    if (refuses_files()) return;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
  }
  ~ReadOnlyFolder() {
    if (immutable_) {
      int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    ::chmod(dir_.c_str(), 0755);
  }
  bool refuses_files() const {
    const std::filesystem::path probe = dir_ / "probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

private:
  std::filesystem::path dir_;
  bool immutable_ = false;
};

} // namespace kite::test
