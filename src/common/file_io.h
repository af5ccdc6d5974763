// file_io.h — the one way files are replaced and images are opened for reading.
//
// Replacing: whatever the program writes over an existing file (settings, states, disk
// write-back, WAV capture, screenshots, board memory files) is written to a temporary file in
// the target's folder, flushed to the disk, and renamed over the target; a failure at any step
// leaves the old file as it was and removes the temporary file. A symbolic link is followed,
// so the file it points to is replaced and the link stays; a target that exists and is not a
// regular file (folder, FIFO, device) is refused. The new file keeps the old one's permission
// bits (a new file gets 0666 less the umask).
//
// Temporary files are named "<target name>.<pid>-XXXXXX.kite-tmp": a later write to the same
// target removes those left by a process that no longer runs (killed while writing).
//
// Reading: open_regular_for_read opens without blocking and checks that the file is a regular
// file before anyone reads it, so a FIFO or a device given as an image never hangs a reader.
//
// Any thread may use these; nothing here is shared between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kite {

// Error codes are errno values, and these two of our own (negative, never an errno).
constexpr int kFileNotRegular = -1; // the target exists and is not a regular file
constexpr int kFileTooLarge = -2;   // a reader's size limit

// A readable sentence for an error code: strerror for errno values.
std::string file_error_text(int error);

// The step of a replacement that failed, so a message can tell a file that could not be
// created (a missing permission, a read-only folder) from one that could not be written (a
// full disk).
enum class FileStep {
  None,
  Create, // following links, checking the target, creating the temporary file
  Write,  // writing the temporary file
  Commit  // flushing it, setting its permissions, renaming it over the target
};

// What a message about a failed write says after its own text: "'PATH' (REASON)".
std::string file_failure_text(const std::string& path, int error);

// A message about a file as the user sees it: the file's name first, then the reader's own
// text, then the system's reason when there is one ("tape.mzt: MZT/MZF/DAT/HEX file open error
// (No such file or directory)"). `error` is 0 or an error code as above.
std::string file_message(const std::string& path, const std::string& text, int error = 0);

// A replacement in progress. open(), then write() (or pwrite through fd()), then commit();
// destroying it without commit() removes the temporary file and keeps the old one.
class FileReplacement {
public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file beside `target`. 0 or an error code.
  int open(const std::string& target);
  // Appends all of `data` (retries short writes). 0 or an error code; the first error sticks.
  int write(const void* data, size_t size);
  // Writes at an offset (e.g. a header patched at the end). 0 or an error code.
  int write_at(uint64_t offset, const void* data, size_t size);
  // Flushes, sets the permissions, renames over the target and flushes the folder.
  // 0 or an error code; on failure the target is untouched and the temporary file is gone.
  int commit();
  // Gives up: the temporary file is removed, the target untouched.
  void abort();

  // The first failure since open(): its error code (0 for none) and the step it came at.
  int error() const { return error_; }
  FileStep failed_step() const { return step_; }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& target() const { return target_; } // after links are followed
  const std::string& temp_path() const { return temp_; }

private:
  int create(const std::string& target);

  int fd_ = -1;
  int error_ = 0;
  FileStep step_ = FileStep::None;
  unsigned mode_ = 0;
  std::string target_, temp_;
};

// Replaces `target` with `size` bytes in one step. 0 or an error code; `step` (when given)
// tells where it failed.
int replace_file(const std::string& target, const void* data, size_t size,
                 FileStep* step = nullptr);
inline int replace_file(const std::string& target, const std::string& bytes,
                        FileStep* step = nullptr) {
  return replace_file(target, bytes.data(), bytes.size(), step);
}

// Opens `path` for reading if it is a regular file. A folder gives EISDIR; a FIFO, socket or
// device gives kFileNotRegular at once, without waiting for a writer. The caller closes fd.
struct ReadOpen {
  int fd = -1;
  int error = 0;     // 0, an errno value, or kFileNotRegular
  uint64_t size = 0; // the file's size when opened
};
ReadOpen open_regular_for_read(const std::string& path);

// The same as a stdio stream ("rb"); nullptr with `*error` set on failure. The caller fcloses.
std::FILE* fopen_regular(const std::string& path, int* error = nullptr);

// Reads a whole regular file of at most `limit` bytes into `out`. 0 or an error code
// (kFileTooLarge above the limit).
int read_regular_file(const std::string& path, std::string& out, uint64_t limit);

} // namespace kite
