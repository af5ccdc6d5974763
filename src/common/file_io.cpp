// file_io.cpp — replacing files through a temporary file, and opening regular files only.
#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kite {

namespace {

constexpr const char* kTempSuffix = ".kite-tmp";

// Gives "." for a bare name and "/" for a name at the root, so "a.bin" gives "." and "/a.bin"
// gives "/", never an empty folder.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links (at most 40, like the kernel) to the file that is really replaced.
// A dangling link names the file that will be created.
int follow_links(const std::string& path, std::string& target) {
  target = path;
  // Each pass resolves one link; after 40 links that have not reached a non-link, the chain counts
  // as a loop and ELOOP is returned.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    // A name that lstat cannot find ends the walk too, so a dangling link leaves target as the
    // name it points to, and create() treats that name as a new file.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    // A link's st_size is the length of the name it holds; 255 is used when the size is 0.
    // readlink writes no terminator, so its result n sets the length.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(static_cast<size_t>(n));
    // A relative link is resolved against the link's own folder: /d/x pointing to y gives /d/y.
    target = (!link.empty() && link[0] == '/') ? link : folder_of(target) + "/" + link;
  }
  return ELOOP;
}

mode_t current_umask() {
  // Reading the mask through umask() would change it for a moment under other threads;
  // the kernel shows it in /proc instead.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "Umask:\t0022"; strtoul in base 8 skips the whitespace after the
    // six-character tag. When no such line is read, 022 is assumed.
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// Removes "<name>.<pid>-XXXXXX.kite-tmp" files in `dir` whose process is gone.
void remove_stale_temps(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = name + ".";
  const size_t suffix_len = std::strlen(kTempSuffix);
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    // An entry must be longer than the prefix and suffix together, start with "<name>." and end
    // with the suffix, e.g. "a.ini.1234-XXXXXX.kite-tmp" with its six characters filled in.
    if (entry.size() <= prefix.size() + suffix_len ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix_len, suffix_len, kTempSuffix) != 0)
      continue;
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    // The digits after the prefix must end at '-'; files named with this process's id are skipped,
    // as one may belong to a replacement still in progress.
    if (pid <= 0 || !end || *end != '-' || pid == static_cast<long>(::getpid())) continue;
    // Signal 0 only probes the process: success, or a failure other than ESRCH (such as EPERM),
    // means it may still run, so only ESRCH marks the file as stale.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir + "/" + entry).c_str());
  }
  ::closedir(d);
}

// Writes every byte: with a negative offset through write at the file position, otherwise through
// pwrite from offset onward. It retries after EINTR and after short writes, and treats a zero-byte
// write as EIO so the loop cannot spin.
int write_all(int fd, const void* data, size_t size, int64_t offset) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return 0;
}

} // namespace

std::string file_error_text(int error) {
  switch (error) {
  case 0: return "no error";
  case kFileNotRegular: return "not a regular file";
  case kFileTooLarge: return "file too large";
  default: return std::strerror(error);
  }
}

std::string file_failure_text(const std::string& path, int error) {
  return "'" + path + "' (" + file_error_text(error) + ")";
}

std::string file_message(const std::string& path, const std::string& text, int error) {
  std::string message = path + ": " + text;
  if (error != 0) message += " (" + file_error_text(error) + ")";
  return message;
}

FileReplacement::~FileReplacement() { abort(); }

int FileReplacement::open(const std::string& target) {
  // Reopening first drops any earlier temporary file and clears the error state, so error() and
  // failed_step() describe only this open.
  abort();
  error_ = 0;
  step_ = FileStep::None;
  const int err = create(target);
  if (err != 0) {
    error_ = err;
    step_ = FileStep::Create;
  }
  return err;
}

int FileReplacement::create(const std::string& target) {
  if (target.empty()) return ENOENT;
  // target_ becomes the final file behind any links; the temporary file is made in that file's
  // folder, so the rename stays within one folder.
  if (int err = follow_links(target, target_)) return err;

  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kFileNotRegular;
    // The existing file's bits are kept, including setuid, setgid and sticky (07777); a new file
    // gets 0666 less the umask.
    mode_ = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_ = 0666 & ~current_umask();
  } else {
    return errno;
  }

  const std::string dir = folder_of(target_), name = name_of(target_);
  remove_stale_temps(dir, name);
  // mkostemps fills in the six X's, which sit just before the suffix whose length is passed.
  temp_ = dir + "/" + name + "." + std::to_string(::getpid()) + "-XXXXXX" + kTempSuffix;
  fd_ = ::mkostemps(temp_.data(), static_cast<int>(std::strlen(kTempSuffix)), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return err;
  }
  return 0;
}

int FileReplacement::write(const void* data, size_t size) {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  // Once an error is stored, later writes do nothing and return it, so a caller may write many
  // pieces and check only the result of commit().
  if (error_ == 0 && (error_ = write_all(fd_, data, size, -1)) != 0) step_ = FileStep::Write;
  return error_;
}

int FileReplacement::write_at(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  if (error_ == 0 && (error_ = write_all(fd_, data, size, static_cast<int64_t>(offset))) != 0)
    step_ = FileStep::Write;
  return error_;
}

int FileReplacement::commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  int err = error_;
  // mkostemps creates the file with mode 0600, so the permissions are set before the rename; fsync
  // puts the contents on the disk before the target's name points at them.
  if (err == 0 && ::fchmod(fd_, mode_) != 0) err = errno;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  // The descriptor is closed even after an error; a failed close counts only when nothing failed
  // before it.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  // On any failure the first error keeps its step (an earlier Write stays Write), the temporary
  // file is unlinked, and the rename never happens.
  if (err != 0) {
    if (error_ == 0) {
      error_ = err;
      step_ = FileStep::Commit;
    }
    ::unlink(temp_.c_str());
    temp_.clear();
    return err;
  }
  temp_.clear();
  // The rename is durable once the folder is on the disk too; a folder that cannot be
  // flushed (some network file systems) still holds the complete new file.
  const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

void FileReplacement::abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int replace_file(const std::string& target, const void* data, size_t size, FileStep* step) {
  FileReplacement file;
  // Each step runs only if the one before it succeeded; when commit() is not reached, the
  // destructor's abort() removes the temporary file.
  if (file.open(target) == 0 && file.write(data, size) == 0) file.commit();
  if (step) *step = file.failed_step();
  return file.error();
}

ReadOpen open_regular_for_read(const std::string& path) {
  ReadOpen r;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  struct stat st {};
  // fstat works on the descriptor, so the type checked is that of the file actually opened.
  if (::fstat(fd, &st) != 0) {
    r.error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    r.error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    r.error = kFileNotRegular;
  }
  if (r.error != 0) {
    ::close(fd);
    return r;
  }
  // Reads of a regular file never block; clear the flag so nothing downstream is surprised.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  r.fd = fd;
  // The size is taken at open; read_regular_file still checks the limit while reading, because the
  // file may grow.
  r.size = static_cast<uint64_t>(st.st_size);
  return r;
}

std::FILE* fopen_regular(const std::string& path, int* error) {
  ReadOpen r = open_regular_for_read(path);
  if (error) *error = r.error;
  if (r.fd < 0) return nullptr;
  // On success the stream owns the descriptor; when fdopen fails, the descriptor is closed here
  // and fdopen's errno is reported.
  std::FILE* f = ::fdopen(r.fd, "rb");
  if (!f) {
    if (error) *error = errno;
    ::close(r.fd);
  }
  return f;
}

int read_regular_file(const std::string& path, std::string& out, uint64_t limit) {
  out.clear();
  ReadOpen r = open_regular_for_read(path);
  if (r.fd < 0) return r.error;
  // A file already larger than limit is refused before anything is read: with a 1 MiB limit, a 2
  // MiB file returns kFileTooLarge at once.
  if (r.size > limit) {
    ::close(r.fd);
    return kFileTooLarge;
  }
  int err = 0;
  // The file is read in 64 KiB pieces from the stack until read returns 0 at the end of the file.
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) {
      err = kFileTooLarge; // grew while we read it
      break;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(r.fd);
  // After any error out is left empty, never holding part of the file.
  if (err != 0) out.clear();
  return err;
}

} // namespace kite
