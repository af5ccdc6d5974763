// Where the program's files are: a build keeps them beside the executable, an installed
// program writes into the user's folder and reads what it came with after it.
#include "common/program_dirs.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// Each case gives an executable path, an optional home override and an environment. The expected
// result is the user folder and the list of shared folders.
TEST(ProgramDirs, BuildFolderAloneInstalledLayoutSearchesTheUserFolderFirst) {
  TempDir t;
  const std::string root = t.path().string();
  // Only usr/bin has ../share/kite2000 and ../lib/kite2000 beside it. build/bin and other/bin have
  // no data folders next to them.
  for (const char* dir :
       {"build/bin", "usr/bin", "usr/share/kite2000", "usr/lib/kite2000", "other/bin", "home"})
    fs::create_directories(t / dir);
  const std::vector<std::string> installed = {root + "/usr/share/kite2000",
                                              root + "/usr/lib/kite2000"};
  struct Case {
    const char* what;
    std::string executable, home;
    UserEnvironment env;
    std::string user;
    std::vector<std::string> shared;
  };
  // As the cases show, the first member is the config base, used only when it is absolute, and the
  // second member is the home folder.
  const UserEnvironment env{root + "/config", root + "/home"};
  // Without shared folders next to it, the executable's own folder is the user folder. An
  // installed executable writes to <config>/kite2000, or to <home>/.config/kite2000, and gets both
  // shared folders in order. A trailing slash and "../" in a path are normalised. A --home value
  // replaces the user folder and leaves no shared folders.
  const Case cases[] = {
      {"build folder", root + "/build/bin/Kite2000QR", "", env, root + "/build/bin", {}},
      {"a bin folder with no data beside it",
       root + "/other/bin/kite2000-headless",
       "",
       env,
       root + "/other/bin",
       {}},
      {"installed", root + "/usr/bin/Kite2000QR", "", env, root + "/config/kite2000", installed},
      {"installed, relative XDG_CONFIG_HOME ignored",
       root + "/usr/bin/Kite2000QR",
       "",
       {"config", root + "/home"},
       root + "/home/.config/kite2000",
       installed},
      {"installed, no XDG_CONFIG_HOME",
       root + "/usr/bin/../bin/kite2000-headless",
       "",
       {"", root + "/home/"},
       root + "/home/.config/kite2000",
       installed},
      {"installed, --home",
       root + "/usr/bin/Kite2000QR",
       root + "/home/mz/",
       env,
       root + "/home/mz",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramDirs dirs = locate_program_dirs(c.executable, c.home, c.env);
    EXPECT_EQ(dirs.user, c.user);
    EXPECT_EQ(dirs.shared, c.shared);
  }
}

// Search order: the user folder first, then each shared folder in turn. A name found nowhere maps
// to the user folder, an absolute path comes back unchanged, and with no folders the bare name is
// returned.
TEST(ProgramDirs, FindsTheUserFileBeforeTheSharedOnesInOrder) {
  TempDir t;
  for (const char* dir : {"user", "share", "lib"}) fs::create_directories(t / dir);
  // "a" is in both user and share, so user wins. "b" is in share and lib, so share wins. "c" is
  // only in lib.
  for (const char* file : {"user/a", "share/a", "share/b", "lib/b", "lib/c"})
    ASSERT_TRUE(write_file(t / file, {1}));
  const std::string user = (t / "user").string();
  const std::vector<std::string> shared = {(t / "share").string(), (t / "lib").string()};
  struct Case {
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"a", (t / "user/a").string()},
      {"b", (t / "share/b").string()},
      {"c", (t / "lib/c").string()},
      {"new.mem", (t / "user/new.mem").string()}, // nowhere: where it would be written
      {"/etc/hostname", "/etc/hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_program_file(user, shared, c.name), c.found);
  }
  EXPECT_EQ(find_program_file("", {}, "mzfont.bmp"), "mzfont.bmp");
}

TEST(ProgramDirs, UserFolderIsCreatedPrivateOnce) {
  TempDir t;
  // The parent folder "config" is not created in advance, so make_user_folder must create it too.
  const std::string dir = (t / "config/kite2000").string();
  std::string error;
  ASSERT_TRUE(make_user_folder(dir, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The folder is created with mode 0700: only its owner may read, write or enter it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(make_user_folder(dir, error)) << "an existing folder is fine";

  ASSERT_TRUE(write_file(t / "file", {1}));
  // An existing regular file at the path cannot become the folder, so the call fails with a
  // message.
  EXPECT_FALSE(make_user_folder((t / "file").string(), error));
  EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;
}

} // namespace
} // namespace kite::test
