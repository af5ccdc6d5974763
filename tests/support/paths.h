// Where the tests find their fixtures: the assembled Z80 programs, the program directory of
// the build, and the public test programs beside the repository.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kite::test {

inline std::filesystem::path asm_dir() { return KITE_ASM_DIR; }
inline std::filesystem::path program_dir() { return KITE_PROGRAM_DIR; }
inline std::filesystem::path source_dir() { return KITE_SOURCE_DIR; }
inline std::filesystem::path shared_testdata() { return KITE_SHARED_TESTDATA; }

// The whole file as bytes; an empty vector when it cannot be read.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// A fresh, empty folder under the system's temporary folder, removed when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Writes bytes to a file (creating or replacing it); returns false on failure.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

} // namespace kite::test
