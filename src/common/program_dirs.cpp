/*
 * Works out the program's user folder and shared folders from the executable's location, a --home
 * override and the environment. It finds a file to read by searching those folders in order, and
 * creates the user folder when it is missing. locate_program_dirs treats an executable in a folder
 * named "bin", whose sibling share/kite2000 exists, as installed. Any other layout, or a --home
 * folder, gives one user folder and no shared ones.
 */
#include "common/program_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kite {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "kite2000"; // in PREFIX/share, PREFIX/lib and the config home

// Absolute and normal, without a trailing separator ("/a/b/" normalises to "/a/b/").
std::string clean(const fs::path& p) {
  std::error_code ec;
  fs::path dir = fs::absolute(p, ec).lexically_normal();
  // lexically_normal keeps a trailing separator as an empty filename; taking the parent turns
  // "/a/b/" into "/a/b", while the root "/" has no relative path and stays as it is.
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();
  return dir.string();
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

} // namespace

UserEnvironment UserEnvironment::current() {
  UserEnvironment env;
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) env.xdg_config_home = v;
  if (const char* v = std::getenv("HOME"); v && *v) {
    env.home = v;
  } else {
    // No $HOME (a service, a cleaned environment): the password database knows the folder.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit; a 16384-byte buffer is used then.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      env.home = found->pw_dir;
  }
  return env;
}

ProgramDirs locate_program_dirs(const std::string& executable, const std::string& home,
                                const UserEnvironment& env) {
  std::error_code ec;
  if (!home.empty()) return {clean(home), {}};
  // An empty executable means the current folder; otherwise its parent folder, made absolute and
  // normalised the same way clean() does it.
  fs::path exe_dir = executable.empty() ? fs::current_path(ec)
                                        : fs::absolute(fs::path(executable), ec).parent_path();
  exe_dir = exe_dir.lexically_normal();
  if (exe_dir.has_relative_path() && !exe_dir.has_filename()) exe_dir = exe_dir.parent_path();

  // Installed: PREFIX/bin/program beside PREFIX/share/kite2000.
  const fs::path prefix = exe_dir.parent_path();
  const fs::path data = prefix / "share" / kFolderName;
  // Both conditions are needed: /usr/bin/kite with /usr/share/kite2000 present is installed, while
  // /opt/kite/bin without share/kite2000 keeps everything beside the executable.
  if (exe_dir.filename() != "bin" || !is_folder(data)) return {clean(exe_dir), {}};

  fs::path config;
  // A relative $XDG_CONFIG_HOME is skipped, and ~/.config is used instead.
  if (!env.xdg_config_home.empty() && fs::path(env.xdg_config_home).is_absolute())
    config = env.xdg_config_home;
  else if (!env.home.empty())
    config = fs::path(env.home) / ".config";
  else
    config = fs::current_path(ec); // no home folder at all: the folder the program runs in
  return {clean(config / kFolderName), {clean(data), clean(prefix / "lib" / kFolderName)}};
}

std::string find_program_file(std::string_view user, const std::vector<std::string>& shared,
                              std::string_view name) {
  const fs::path file(name);
  if (file.is_absolute()) return file.string();
  std::error_code ec;
  const fs::path own = user.empty() ? file : fs::path(user) / file;
  // An error from exists counts as absent, so the search moves on to the next folder.
  if (fs::exists(own, ec)) return own.string();
  for (const std::string& dir : shared) {
    const fs::path candidate = fs::path(dir) / file;
    if (fs::exists(candidate, ec)) return candidate.string();
  }
  // When no candidate exists the user path is returned: name "x.rom" with user "/h" gives
  // "/h/x.rom".
  return own.string();
}

bool make_user_folder(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (is_folder(dir)) return true;
  const fs::path path(dir);
  // Parents are created with default permissions and their errors are ignored; only the final
  // mkdir with 0700 is checked.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // EEXIST is accepted because the name may already be taken; the is_folder check below then
  // rejects anything that is not a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "The folder " + dir + " cannot be created: " + std::strerror(errno);
    return false;
  }
  if (!is_folder(dir)) {
    error = "The folder " + dir + " cannot be created: something else has its name";
    return false;
  }
  return true;
}

} // namespace kite
