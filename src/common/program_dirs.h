// program_dirs.h — where the program finds its files and where it writes them.
//
// Run from its build folder (or from any folder that is not an installed layout) the program
// keeps everything beside its executable, as one program directory. Installed (the
// executable in PREFIX/bin, its data in PREFIX/share/kite2000) it writes into the user's
// folder, $XDG_CONFIG_HOME/kite2000 (~/.config/kite2000 by default): the settings, the boards'
// memory files and logs; the files a user adds (ROM images, fonts, effect sounds) go there
// too. The files that come with the program are read from PREFIX/share/kite2000 and the board
// libraries from PREFIX/lib/kite2000, after the user's folder, so that a user's own file wins.
// A folder named on the command line (--home) is the one program directory, as in a build.
//
// Any thread may use these; nothing here is shared between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kite {

struct ProgramDirs {
  std::string user;                // written files and the user's own: searched first
  std::vector<std::string> shared; // read-only folders searched after `user`, in order
};

// What the user's folder is made of (the process's environment, or a test's).
struct UserEnvironment {
  std::string xdg_config_home; // $XDG_CONFIG_HOME; ignored unless absolute
  std::string home;            // $HOME, or the password database's home folder

  static UserEnvironment current();
};

// The folders of a program whose executable is `executable` (empty: the current folder),
// started with --home `home` (or empty). Paths are absolute, without a trailing separator.
ProgramDirs locate_program_dirs(const std::string& executable, const std::string& home,
                                const UserEnvironment& env);

// The file `name` for reading: the first of `user`/name and each shared folder's name that
// exists; `user`/name when none does (or the bare name without a user folder). An absolute
// name stays as it is.
std::string find_program_file(std::string_view user, const std::vector<std::string>& shared,
                              std::string_view name);
inline std::string find_program_file(const ProgramDirs& dirs, std::string_view name) {
  return find_program_file(dirs.user, dirs.shared, name);
}

// Creates the user's folder (and its parents) when it is missing, readable by the user alone,
// as the user's configuration folders are. False, with the reason in `error`, when it cannot
// be created or is not a folder.
bool make_user_folder(const std::string& dir, std::string& error);

} // namespace kite
