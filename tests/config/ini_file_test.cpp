// The settings file reader and writer: what a key's line means, where a write puts it, and that
// a failed write never harms the file already there.
#include "config/ini_file.h"
#include "support/paths.h"
#include "support/read_only_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The 1100-byte buffer is larger than any size the cases pass (260 at most). The check shows that
// the returned length counts the characters without the terminating NUL.
std::string lookup(std::string_view text, const char* section, const char* key, int size = 260) {
  char dest[1100];
  int len = ini_lookup(text, section, key, "", dest, size);
  EXPECT_EQ(len, static_cast<int>(std::strlen(dest)));
  return dest;
}

std::string text_of(const fs::path& path) {
  auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void put_text(const fs::path& path, std::string_view text) {
  ASSERT_TRUE(write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// Names of the writer's temporary files left in a folder.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // rfind with position 0 is a prefix test, so only names starting with "Ini" count. The target
    // name Kite2000QR.ini does not match.
    if (name.rfind("Ini", 0) == 0) names.push_back(name);
  }
  return names;
}

struct ReadCase {
  const char* what;
  std::string text;
  const char* key;
  int size;
  const char* expected; // "" = absent
};

TEST(IniRead, WhatCountsAsTheKeysLine) {
  // 259 characters plus the NUL fill a 260-byte buffer exactly. One more character makes the value
  // too long, and the lookup then gives "" instead of a cut-off value.
  const std::string long_value(259, 'v');
  // "x=" plus 1021 a's is 1023 characters, so "k=5\r\n" starts the next piece and is read as a
  // line of its own.
  const std::string pieces = "x=" + std::string(1021, 'a') + "k=5\r\n"; // cut after 1023 chars
  // The cases show the reading rules. Matching is exact: case counts and no spaces are trimmed.
  // Only the first occurrence of a section and of a key counts, even an empty one. Text after "]"
  // is ignored, and a value that does not fit gives "". Example: with size 32, a 32-character
  // value reads as "".
  const ReadCase cases[] = {
      {"plain CR LF file", "[S]\r\nk=1\r\n", "k", 260, "1"},
      {"LF alone", "[S]\nk=1\n", "k", 260, "1"},
      {"no line end at the file's end", "[S]\r\nk=12", "k", 260, "12"},
      {"spaces around the equals sign", "[S]\r\nk = 1\r\n", "k", 260, ""},
      {"spaces kept in the value", "[S]\r\nk= a b \r\n", "k", 260, " a b "},
      {"other letter case", "[S]\r\nK=1\r\n", "k", 260, ""},
      {"other section's case", "[s]\r\nk=1\r\n", "k", 260, ""},
      {"comment line", "[S]\r\n#k=1\r\n", "k", 260, ""},
      {"comment between header and key", "#x\r\n[S]\r\n#k=1\r\nk=2\r\n", "k", 260, "2"},
      {"key of another section", "[T]\r\nk=1\r\n[S]\r\nj=2\r\n", "k", 260, ""},
      {"section after another", "[T]\r\nk=1\r\n[S]\r\nk=2\r\n", "k", 260, "2"},
      {"the section ends at the next header", "[S]\r\n[T]\r\nk=1\r\n", "k", 260, ""},
      {"first occurrence wins", "[S]\r\nk=1\r\nk=2\r\n", "k", 260, "1"},
      {"empty first occurrence hides the second", "[S]\r\nk=\r\nk=2\r\n", "k", 260, ""},
      {"second occurrence of a section is not read", "[S]\r\n[T]\r\n[S]\r\nk=1\r\n", "k", 260, ""},
      {"text after the header's bracket", "[S] old\r\nk=3\r\n", "k", 260, "3"},
      {"header without closing bracket", "[S\r\nk=3\r\n", "k", 260, ""},
      {"key only a prefix", "[S]\r\nkk=3\r\n", "k", 260, ""},
      {"equals sign in the value", "[S]\r\nk=a=b\r\n", "k", 260, "a=b"},
      {"lone CR stays in the value", "[S]\r\nk=1\r\r\n", "k", 260, "1\r"},
      {"value of size - 1 characters", "[S]\r\nk=" + long_value + "\r\n", "k", 260,
       long_value.c_str()},
      {"value of size characters", "[S]\r\nk=" + long_value + "v\r\n", "k", 260, ""},
      {"the 31-character read", "[S]\r\nk=" + std::string(32, '7') + "\r\n", "k", 32, ""},
      {"a NUL ends the line's text", "[S]\r\nk=1\0junk\r\n"s, "k", 260, "1"},
      {"long lines are read in pieces", "[S]\r\n" + pieces, "k", 260, "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.text, "S", c.key, c.size), c.expected) << c.what;
}

TEST(IniRead, DefaultIsCopiedAndMayBeCut) {
  char dest[4];
  // The key is missing, so the default "ab" is copied and its length, 2, is returned.
  EXPECT_EQ(ini_lookup("[S]\r\nj=1\r\n", "S", "k", "ab", dest, sizeof dest), 2);
  EXPECT_STREQ(dest, "ab");
  // A default of six characters into a 4-byte buffer is cut to 3 characters plus the NUL: "abc",
  // returning 3.
  EXPECT_EQ(ini_lookup("", "S", "k", "abcdef", dest, sizeof dest), 3); // never past the buffer
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(ini_lookup("[S]\r\nk=xy\r\n", "S", "k", "abcdef", dest, 0), 0);
}

TEST(IniRead, MissingFileGivesTheDefault) {
  TempDir dir;
  char dest[16];
  // The missing file gives the default "d", and the result is its length, 1.
  EXPECT_EQ(ini_read_string("S", "k", "d", dest, sizeof dest, (dir / "none.ini").string()), 1);
  EXPECT_STREQ(dest, "d");
}

// The conversion skips leading spaces and tabs, takes one sign and stops at the first non-digit.
// No digits gives 0, and a value out of range saturates to INT32_MAX or INT32_MIN.
TEST(IniRead, DecimalConversion) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -17", -17},
      {"+8", 8},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"\t9", 9},
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},
      {"-99999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_decimal(c.text), c.value) << c.text;
}

struct WriteCase {
  const char* what;
  std::string before;
  const char* key;
  const char* value;
  std::string after;
};

// The cases show where a line goes. An existing key is replaced where it is. A new key goes right
// after its section header. A missing section is added at the end after one empty line. A key that
// was last before the next section gets one empty line after it. Only the rewritten line is given
// CR LF, and every other byte is kept.
TEST(IniWrite, WhereTheLineGoes) {
  const WriteCase cases[] = {
      {"no file", "", "mzmode", "1", "[BasicSettings]\r\nmzmode=1\r\n"},
      {"no section: appended after one empty line", "[Plugin]\r\n0=a.so\r\n", "mzmode", "1",
       "[Plugin]\r\n0=a.so\r\n\r\n[BasicSettings]\r\nmzmode=1\r\n"},
      {"new key right after the header", "[BasicSettings]\r\nsoundmode=1\r\n", "mzmode", "1",
       "[BasicSettings]\r\nmzmode=1\r\nsoundmode=1\r\n"},
      {"comment kept", "[BasicSettings]\r\n#mzmode=1\r\n", "mzmode", "0",
       "[BasicSettings]\r\nmzmode=0\r\n#mzmode=1\r\n"},
      {"middle key, next section untouched",
       "[BasicSettings]\r\na=1\r\nmzmode=0\r\nc=3\r\n[Plugin]\r\n0=a.so\r\n", "mzmode", "1",
       "[BasicSettings]\r\na=1\r\nmzmode=1\r\nc=3\r\n[Plugin]\r\n0=a.so\r\n"},
      {"last key before a section gains one empty line",
       "[BasicSettings]\r\na=1\r\nmzmode=0\r\n[Plugin]\r\n0=a.so\r\n", "mzmode", "1",
       "[BasicSettings]\r\na=1\r\nmzmode=1\r\n\r\n[Plugin]\r\n0=a.so\r\n"},
      {"section in the middle of the file",
       "#top\r\n[Plugin]\r\n0=a.so\r\n\r\n[BasicSettings]\r\nmzmode=0\r\n\r\n[X]\r\ny=1\r\n",
       "mzmode", "1",
       "#top\r\n[Plugin]\r\n0=a.so\r\n\r\n[BasicSettings]\r\nmzmode=1\r\n\r\n[X]\r\ny=1\r\n"},
      {"lines the reader ignores are kept", "stray\r\n[BasicSettings]\r\nno equals\r\nmzmode=0\r\n",
       "mzmode", "1", "stray\r\n[BasicSettings]\r\nno equals\r\nmzmode=1\r\n"},
      {"LF-only file", "[BasicSettings]\nmzmode=0\nz=2\n", "mzmode", "1",
       "[BasicSettings]\r\nmzmode=1\r\nz=2\n"},
      {"no line end at the file's end", "[BasicSettings]\r\nmzmode=0", "mzmode", "1",
       "[BasicSettings]\r\nmzmode=1\r\n"},
      {"longer key with the same start", "[BasicSettings]\r\nmzmode2=5\r\n", "mzmode", "1",
       "[BasicSettings]\r\nmzmode=1\r\nmzmode2=5\r\n"},
      {"header text inside a value is no header",
       "[Plugin]\r\n0=[BasicSettings]\r\n[BasicSettings]\r\na=1\r\n", "mzmode", "1",
       "[Plugin]\r\n0=[BasicSettings]\r\n[BasicSettings]\r\nmzmode=1\r\na=1\r\n"},
      {"commented header is no header", "#[BasicSettings]\r\n", "mzmode", "1",
       "#[BasicSettings]\r\n\r\n[BasicSettings]\r\nmzmode=1\r\n"},
      {"empty value", "[BasicSettings]\r\nqd_filename=a.qdf\r\n", "qd_filename", "",
       "[BasicSettings]\r\nqd_filename=\r\n"},
      {"NUL bytes are kept", "x\0y\r\n[BasicSettings]\r\n"s, "k", "1",
       "x\0y\r\n[BasicSettings]\r\nk=1\r\n"s},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(ini_compose(text, "BasicSettings", c.key, c.value), 0) << c.what;
    EXPECT_EQ(text, c.after) << c.what;
    // Every composed text must read back the value just written.
    EXPECT_EQ(lookup(text, "BasicSettings", c.key), c.value) << c.what;
  }
}

TEST(IniWrite, RewritesKeepExactlyOneEmptyLineBetweenSections) {
  std::string text = "[BasicSettings]\r\nmzmode=0\r\n[Plugin]\r\n0=a.so\r\n";
  const std::string once = "[BasicSettings]\r\nmzmode=1\r\n\r\n[Plugin]\r\n0=a.so\r\n";
  // Composing the same change again must give the same text: the empty line before [Plugin] is
  // added once and never repeated.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ini_compose(text, "BasicSettings", "mzmode", "1"), 0);
    EXPECT_EQ(text, once) << "rewrite " << i;
  }
}

// CR or LF in any part, "=" or a leading "#" in a key, and "]" or CR in a section would change how
// lines are read back, so each is refused.
TEST(IniWrite, RefusesNamesAndValuesThatWouldBreakLines) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"BasicSettings", "tape_filename", "a\r\n[Plugin]\r\n0=evil.so"},
      {"BasicSettings", "tape_filename", "a\nb"},
      {"BasicSettings", "a=b", "1"},
      {"BasicSettings", "k\n", "1"},
      {"BasicSettings", "#k", "1"},
      {"Basic]Settings", "k", "1"},
      {"Basic\rSettings", "k", "1"},
  };
  for (const auto& c : cases) {
    std::string text = "[BasicSettings]\r\nk=1\r\n";
    EXPECT_EQ(ini_compose(text, c.section, c.key, c.value), EINVAL) << c.key << " " << c.value;
    // A refused change returns EINVAL and leaves the text exactly as it was.
    EXPECT_EQ(text, "[BasicSettings]\r\nk=1\r\n");
  }
}

TEST(IniFile, FirstWriteCreatesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = (dir / "Kite2000QR.ini").string();
  EXPECT_EQ(ini_write_string("BasicSettings", "mzmode", "1", path), 0);
  EXPECT_EQ(text_of(path), "[BasicSettings]\r\nmzmode=1\r\n");
  // The integer is written in decimal. As a new key it goes right after the header, so it comes
  // before mzmode.
  EXPECT_EQ(ini_write_int("BasicSettings", "nowZ80Clock", -4000, path), 0);
  EXPECT_EQ(text_of(path), "[BasicSettings]\r\nnowZ80Clock=-4000\r\nmzmode=1\r\n");
  char dest[16];
  // The return value is the length of "-4000", which is 5.
  EXPECT_EQ(ini_read_string("BasicSettings", "nowZ80Clock", "", dest, sizeof dest, path), 5);
  EXPECT_STREQ(dest, "-4000");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(IniFile, ReplacingKeepsPermissionsAndSymbolicLinks) {
  TempDir dir;
  const fs::path real = dir / "real.ini";
  const fs::path link = dir / "Kite2000QR.ini";
  put_text(real, "[BasicSettings]\r\nmzmode=0\r\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // The link's target is absolute, since real is built from the TempDir path.
  fs::create_symlink(real, link);
  EXPECT_EQ(ini_write_string("BasicSettings", "mzmode", "1", link.string()), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(text_of(real), "[BasicSettings]\r\nmzmode=1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, UnreadableFileIsNeitherReadNorReplaced) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  // A folder under the settings file's name cannot be read as a file, so the write must not go
  // ahead and must not replace it.
  fs::create_directory(path); // exists, cannot be read as a file
  EXPECT_NE(ini_write_string("BasicSettings", "mzmode", "1", path.string()), 0);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(leftovers(dir.path()).empty());
  // The profile writer returns 1 on success and 0 on failure, unlike ini_write_string, which
  // returns an error code.
  EXPECT_EQ(WriteProfileString(path.string(), "S", "k", "v"), 0);
}

TEST(IniFile, ReadOnlyFolderKeepsTheOldFile) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  const std::string old = "[BasicSettings]\r\nmzmode=1\r\n";
  put_text(path, old);
  ReadOnlyFolder guard(dir.path());
  // The test is skipped only when the guard cannot make file creation fail in the folder.
  if (!guard.refuses_files())
    GTEST_SKIP() << "this user can create files in a read-only folder and the file system has "
                    "no immutable flag; the failed-write test below still covers the old file";
  EXPECT_NE(ini_write_string("BasicSettings", "mzmode", "0", path.string()), 0);
  EXPECT_EQ(WriteProfileInt(path.string(), "BasicSettings", "mzmode", 0), 0);
  EXPECT_EQ(text_of(path), old);
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(IniFile, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  const std::string old = "[BasicSettings]\r\nmzmode=1\r\n";
  put_text(path, old);
  // A file size limit makes the temporary file's write fail, whoever runs the test.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ turns going over the limit into an EFBIG write error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 16 bytes cannot even hold the header "[BasicSettings]\r\n", which is 17 bytes, so the
    // temporary file's write must fail.
    struct rlimit limit {
      16, 16
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int err =
        ini_write_string("BasicSettings", "tape_filename", "a-long-enough-name.mzt", path.string());
    ::_exit(err == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed with EFBIG";
  EXPECT_EQ(text_of(path), old);
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// The same writes go two ways: one file-level write at a time to "one", and in memory to "batch",
// written by a single commit. The two files must end up byte for byte the same.
TEST(IniFile, BatchGivesTheBytesOfSuccessiveWrites) {
  TempDir dir;
  const std::string one = (dir / "one.ini").string(), batch = (dir / "batch.ini").string();
  const std::string start = "#kept\r\n[Plugin]\r\n0=a.so\r\n[BasicSettings]\r\nb=0\r\n[X]\r\nq=1";
  put_text(one, start);
  put_text(batch, start);
  // The writes cover adding a key, changing it twice, a key in an earlier section, a new section
  // and an empty value in a last section that has no line end.
  const char* writes[][3] = {{"BasicSettings", "a", "1"}, {"BasicSettings", "b", "2"},
                             {"Plugin", "1", "b.so"},     {"New", "n", "3"},
                             {"BasicSettings", "b", "4"}, {"X", "q", ""}};
  IniEdit edit;
  ASSERT_EQ(ini_edit_begin(edit, batch), 0);
  for (auto& w : writes) {
    EXPECT_EQ(ini_write_string(w[0], w[1], w[2], one), 0);
    EXPECT_EQ(ini_edit_set(edit, w[0], w[1], w[2]), 0);
  }
  // ini_edit_set changes only the held text, and the file is untouched until the commit.
  EXPECT_EQ(text_of(batch), start); // nothing written before the commit
  EXPECT_EQ(ini_edit_commit(edit), 0);
  EXPECT_EQ(text_of(batch), text_of(one));
}

TEST(BoardProfile, SectionOfTheBoard) {
  TempDir dir;
  const std::string path = (dir / "Kite2000QR.ini").string();
  const char* id = "0a1b2c3d-0000-1111-2222-333344445555";
  EXPECT_EQ(GetProfileInt(path, id, "BaseAddress"), 0);
  // The profile functions return 1 on success, and the file is created on the first write.
  EXPECT_EQ(WriteProfileInt(path, id, "BaseAddress", 128), 1);
  EXPECT_EQ(WriteProfileString(path, id, "File", "memory.bin"), 1);
  EXPECT_EQ(WriteProfileString(path, id, "Mixed", "12abc"), 1);
  EXPECT_EQ(WriteProfileString(path, id, "Long", std::string(32, '7').c_str()), 1);
  EXPECT_EQ(WriteProfileString(path, id, "Longest", std::string(31, '7').c_str()), 1);
  EXPECT_EQ(GetProfileInt(path, id, "BaseAddress"), 128);
  EXPECT_EQ(GetProfileInt(path, id, "Mixed"), 12);
  // The integer read takes at most 31 characters. A 32-character value does not fit and reads as
  // 0.
  EXPECT_EQ(GetProfileInt(path, id, "Long"), 0);             // more than 31 characters
  // The 31-character value fits but is out of range, so it saturates to INT32_MAX.
  EXPECT_EQ(GetProfileInt(path, id, "Longest"), INT32_MAX);  // saturated conversion
  EXPECT_EQ(GetProfileInt(path, "other", "BaseAddress"), 0); // sections are per board
  char buf[16] = "junk";
  // The return value is the length of "memory.bin", which is 10.
  EXPECT_EQ(GetProfileString(path, id, "File", buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "memory.bin");
  // A missing key returns 0 and clears the buffer, which held "junk".
  EXPECT_EQ(GetProfileString(path, id, "Absent", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // A null buffer returns 0.
  EXPECT_EQ(GetProfileString(path, id, "File", nullptr, 16), 0);
  // The folder does not exist, so the file cannot be created and the write returns 0.
  EXPECT_EQ(WriteProfileString((dir / "no" / "such.ini").string(), id, "k", "v"), 0);
}

} // namespace
} // namespace kite::test
