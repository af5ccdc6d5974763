/*
 * Moves whole files to and from byte vectors, and makes a uniquely named temporary folder that is
 * removed, with all its contents, when the TempDir object is destroyed.
 */
#include "support/paths.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kite::test {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto base = std::filesystem::temp_directory_path();
  // The process id keeps concurrent test programs apart and the atomic counter keeps folders of
  // one process apart; a name already taken moves on to the next count.
  for (;;) {
    auto candidate = base / ("kite-test-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

} // namespace kite::test
