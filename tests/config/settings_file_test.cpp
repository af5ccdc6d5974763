// The settings held in memory: looked up through their index exactly as the reader reads the
// bytes, changed as the writer changes them, and a file too large to be settings left alone.
#include "config/ini_file.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// Files where a section or key is easy to get wrong: a later section of the same name, a
// header line holding "=" (a key of the section it is in, yet the start of its own), keys
// after a comment, empty and over-long values, a line cut into 1023-character pieces whose
// second piece looks like a key, a NUL, CR LF and bare LF.
const std::string kFiles[] = {
    "[A]\r\nk=1\r\nk=2\r\n[B]\r\nk=3\r\n[A]\r\nk=4\r\nj=5\r\n",
    "[A]\nk=1\n[B]x=2\nk=3\n[C]\nk=4\n[B]\nj=6\n",
    "#[A]\n[A]\n#k=1\nk=\nj=" + std::string(300, 'v') + "\nk=2\n",
    "[A]\nlong=" + std::string(1100, 'x') + "k=cut\n[B\nk=7\n[]\n=8\nk=9\n",
    std::string("[A]\nk=1\0[B]\nk=2\n", 17) + "[C]\nk=3\r[D]\n",
    "no section\nk=0\n[A] spaced \nk=1\n[ A]\nk=2\n[A]\n",
};

TEST(SettingsFile, LooksUpExactlyAsTheReaderReadsTheBytes) {
  const char* sections[] = {"A", "B", "C", "D", "", " A", "A] spaced ", "B\n", "missing"};
  const char* keys[] = {"k", "j", "long", "", "x", "[B]x", "k=cut"};
  for (size_t f = 0; f < std::size(kFiles); ++f) {
    SettingsFile held;
    held.assign(kFiles[f]);
    for (const char* section : sections) {
      for (const char* key : keys) {
        for (int size : {2, 32, 260}) {
          SCOPED_TRACE("file " + std::to_string(f) + " [" + section + "] " + key + " size " +
                       std::to_string(size));
          char expected[260], got[260];
          const int n = ini_lookup(kFiles[f], section, key, "def", expected, size);
          EXPECT_EQ(held.lookup(section, key, "def", got, size), n);
          EXPECT_STREQ(got, expected);
        }
      }
    }
  }
}

TEST(SettingsFile, ChangesGiveTheWritersBytesAndReadBack) {
  std::string text = kFiles[1];
  SettingsFile held;
  held.assign(text);
  for (const auto& [section, key, value] :
       {std::tuple{"B", "k", "new"}, {"C", "added", "1"}, {"New", "k", "2"}, {"A", "k", "3"}}) {
    ASSERT_EQ(ini_compose(text, section, key, value), 0);
    ASSERT_EQ(held.set(section, key, value), 0);
    EXPECT_EQ(held.text(), text);
    char got[32];
    EXPECT_EQ(held.lookup(section, key, "", got, sizeof got), static_cast<int>(strlen(value)));
    EXPECT_STREQ(got, value);
  }
  EXPECT_EQ(held.set("A", "bad=key", "1"), EINVAL);
  EXPECT_EQ(held.text(), text);
}

TEST(SettingsFile, AFileAboveOneMiBIsNeitherReadNorWritten) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  // 2 MiB of valid settings: every key would be found if the file were read.
  std::string big = "[BasicSettings]\r\nnowZ80Clock=6000\r\nmzmode=1\r\n";
  big.resize(2 * 1024 * 1024, '#');
  ASSERT_TRUE(write_file(path, std::vector<uint8_t>(big.begin(), big.end())));

  SettingsFile held;
  EXPECT_EQ(held.load(path.string()), kFileTooLarge);
  EXPECT_FALSE(held.writable());
  MachineContext ctx;
  settings_read_from(ctx, held);
  EXPECT_EQ(ctx.clock.nowZ80Clock, 4000) << "the defaults are in force";
  EXPECT_EQ(ctx.run.mzmode, 0);
  EXPECT_EQ(settings_put_all(held, ctx), 0);
  EXPECT_EQ(held.store(), kFileTooLarge);
  // The other writers refuse it too.
  EXPECT_NE(settings_write_all(&ctx, path.string()), 0);
  EXPECT_NE(settings_write_int(path.string(), "paste_wait", 3), 0);
  const auto after = read_file(path);
  EXPECT_EQ(std::string(after.begin(), after.end()), big);

  EXPECT_EQ(settings_load_problem(held, 0),
            "The settings file '" + path.string() +
                "' is larger than 1 MiB and was not read: the emulator starts with the default "
                "settings and will not write over the file.");
  std::string quoted(1, '\''); // built by appending: GCC 12 warns wrongly about "'" + string
  quoted.append(path.string()).push_back('\'');
  EXPECT_NE(settings_load_problem(held, 1).find(quoted), std::string::npos);
  SettingsFile none;
  EXPECT_EQ(none.load((dir / "missing.ini").string()), ENOENT);
  EXPECT_TRUE(none.writable());
  EXPECT_EQ(settings_load_problem(none, 0), "");
}

} // namespace
} // namespace kite::test
