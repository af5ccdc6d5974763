// Replacing files through a temporary file, and opening regular files only.
#include "common/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/paths.h"

namespace fs = std::filesystem;
using kite::test::TempDir;

namespace {

// Reads the file in binary mode, so the bytes, CR LF included, are compared exactly as written.
std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
// file closed before the caller's next step.
void put_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Names in the folder other than the ones given.
std::vector<std::string> others(const fs::path& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Any name not listed is collected. Tests expect an empty result, which shows the replacement
    // left no temporary file in the folder.
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

} // namespace

// The first call creates a file that does not exist yet. The second call replaces it after a
// chmod, and the mode must survive the replacement.
TEST(FileReplace, WritesNewAndReplacesOldKeepingPermissions) {
  TempDir dir;
  const fs::path path = dir / "a.mem";
  ASSERT_EQ(kite::replace_file(path.string(), "first"), 0);
  EXPECT_EQ(text_of(path), "first");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(kite::replace_file(path.string(), "second"), 0);
  EXPECT_EQ(text_of(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 keeps the permission bits plus the setuid, setgid and sticky bits and drops the
  // file-type bits, so only the mode set by chmod is compared.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(others(dir.path(), {"a.mem"}).empty());
}

// The link target "real/disk.d88" is relative, so it resolves against the link's own folder. The
// replacement must write through the link: the link stays a link and the real file gets the new
// text.
TEST(FileReplace, FollowsASymbolicLinkAndKeepsIt) {
  TempDir dir;
  fs::create_directory(dir / "real");
  put_text(dir / "real" / "disk.d88", "old");
  fs::create_symlink("real/disk.d88", dir / "link.d88");
  ASSERT_EQ(kite::replace_file((dir / "link.d88").string(), "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.d88"));
  EXPECT_EQ(text_of(dir / "real" / "disk.d88"), "new");
  // Only the target's folder is checked, because that is where a temporary file next to the real
  // file would be left.
  EXPECT_TRUE(others(dir / "real", {"disk.d88"}).empty());
}

// A folder is refused with the system's EISDIR. A FIFO and the character device /dev/null get the
// library's own kFileNotRegular code instead.
TEST(FileReplace, RefusesTargetsThatAreNotRegularFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(kite::replace_file((dir / "folder").string(), "x"), EISDIR);
  EXPECT_EQ(kite::replace_file((dir / "fifo").string(), "x"), kite::kFileNotRegular);
  EXPECT_EQ(kite::replace_file("/dev/null", "x"), kite::kFileNotRegular);
  EXPECT_EQ(kite::file_error_text(kite::kFileNotRegular), "not a regular file");
  // file_failure_text quotes the path and puts the error text in brackets. For an errno value such
  // as ENOSPC it uses the system's message, as the next check shows.
  EXPECT_EQ(kite::file_failure_text("/x/fifo", kite::kFileNotRegular),
            "'/x/fifo' (not a regular file)");
  EXPECT_EQ(kite::file_failure_text("a.wav", ENOSPC), "'a.wav' (No space left on device)");
  EXPECT_TRUE(others(dir.path(), {"folder", "fifo"}).empty());
}

TEST(FileReplace, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path path = dir / "sramboard.mem";
  put_text(path, "stored");
  // A file size limit makes the temporary file's write fail, whoever runs the test.
  const pid_t child = ::fork();
  // The limit is set only in a forked child, so the test process itself keeps writing without a
  // size limit.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, going over RLIMIT_FSIZE sends SIGXFSZ, which would kill the child. With the
    // signal ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both 4 bytes. The 16-byte text "longer than four" cannot fit, so
    // the failure comes in the write step, not at create.
    struct rlimit limit {
      4, 4
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // replace_file reports the stage where it stopped through this out-parameter. Starting at None
    // shows that the call really set it.
    kite::FileStep step = kite::FileStep::None;
    ::_exit(kite::replace_file(path.string(), "longer than four", &step) == EFBIG &&
                    step == kite::FileStep::Write
                ? 0
                : 1);
  }
  // The child's verdict comes back as its exit code: 0 when both the error and the step match, 1
  // otherwise.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed with EFBIG as it wrote";
  // The file keeps its old contents and no temporary file remains, so the failed write was rolled
  // back in full.
  EXPECT_EQ(text_of(path), "stored");
  EXPECT_TRUE(others(dir.path(), {"sramboard.mem"}).empty());
}

TEST(FileReplace, ReadOnlyFolderKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path folder = dir / "locked";
  fs::create_directory(folder);
  const fs::path path = folder / "Kite2000QR.ini";
  put_text(path, "stored");
  ::chmod(path.c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  // Root writes anywhere: the child gives that up first, so the folder's mode counts.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Running as root, the child switches to another uid before trying the write, so the 0555 mode
    // applies to it. If the switch fails, it exits with 2, which fails the status check.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    // Here the failure must come at Create, the step that makes the temporary file in the locked
    // folder.
    kite::FileStep step = kite::FileStep::None;
    ::_exit(kite::replace_file(path.string(), "new settings", &step) == EACCES &&
                    step == kite::FileStep::Create
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  // The folder was made writable again on the previous line, before any ASSERT can end the test,
  // so TempDir can still delete the file inside.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "the replacement should have failed with EACCES as it created its file";
  EXPECT_EQ(text_of(path), "stored");
  EXPECT_TRUE(others(folder, {"Kite2000QR.ini"}).empty());
}

TEST(FileReplace, AbandonedReplacementKeepsTheOldFile) {
  TempDir dir;
  const fs::path path = dir / "capture.wav";
  put_text(path, "old");
  {
    // open starts a replacement and write fills its temporary file. Leaving this block without
    // finishing must throw the temporary file away.
    kite::FileReplacement file;
    ASSERT_EQ(file.open(path.string()), 0);
    ASSERT_EQ(file.write("partial", 7), 0);
    // While the replacement is open, its temporary file exists on disk.
    EXPECT_TRUE(fs::exists(file.temp_path()));
  }
  // Once the object is gone, the target still holds its old text and its temporary file is
  // deleted.
  EXPECT_EQ(text_of(path), "old");
  EXPECT_TRUE(others(dir.path(), {"capture.wav"}).empty());
}

TEST(FileReplace, RemovesTemporaryFilesOfProcessesThatAreGone) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  // A child that exits at once leaves a process id that no longer runs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // The child has been reaped, so its process id no longer belongs to a running process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // A temporary file's name is the target name, a dot, the writer's process id, a dash, a
  // six-character tag and ".kite-tmp".
  const std::string stale = "Kite2000QR.ini." + std::to_string(child) + "-Ab12Cd.kite-tmp";
  const std::string ours = "Kite2000QR.ini." + std::to_string(::getppid()) + "-Ab12Cd.kite-tmp";
  put_text(dir / stale, "left by a killed writer");
  put_text(dir / ours, "a live writer's"); // our parent runs: its file stays
  // This name belongs to a different target file, so the cleanup must leave it even though its
  // process id differs.
  put_text(dir / "other.ini.1-Ab12Cd.kite-tmp", "another target's");
  // Replacing the target also deletes its own temporary files whose process is gone. Files for a
  // running process and files for other targets are kept.
  ASSERT_EQ(kite::replace_file(path.string(), "[BasicSettings]\r\n"), 0);
  EXPECT_FALSE(fs::exists(dir / stale));
  EXPECT_TRUE(fs::exists(dir / ours));
  EXPECT_TRUE(fs::exists(dir / "other.ini.1-Ab12Cd.kite-tmp"));
}

TEST(FileOpen, OnlyRegularFilesAreOpenedAndAFifoNeverWaits) {
  TempDir dir;
  put_text(dir / "tape.mzt", "12345");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  // A regular file opens with a valid descriptor, and its size is reported: 5 bytes for "12345".
  kite::ReadOpen ok = kite::open_regular_for_read((dir / "tape.mzt").string());
  ASSERT_GE(ok.fd, 0);
  EXPECT_EQ(ok.size, 5u);
  ::close(ok.fd);

  // Each refused path is paired with its error code. Both the descriptor opener and the stdio
  // opener must refuse it with the same code.
  const struct {
    std::string path;
    int error;
  } refused[] = {{(dir / "fifo").string(), kite::kFileNotRegular},
                 {"/dev/zero", kite::kFileNotRegular},
                 {(dir / "folder").string(), EISDIR},
                 {(dir / "missing").string(), ENOENT}};
  for (const auto& c : refused) {
    kite::ReadOpen r = kite::open_regular_for_read(c.path);
    EXPECT_LT(r.fd, 0) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
    int err = 0;
    EXPECT_EQ(kite::fopen_regular(c.path, &err), nullptr) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
  }

  std::string bytes;
  // The limit is a largest allowed size: a 5-byte file passes with a limit of 5.
  EXPECT_EQ(kite::read_regular_file((dir / "tape.mzt").string(), bytes, 5), 0);
  EXPECT_EQ(bytes, "12345");
  // With a limit of 4, the same file gives kFileTooLarge, and the output string is emptied even
  // though it still held "12345" from the call before.
  EXPECT_EQ(kite::read_regular_file((dir / "tape.mzt").string(), bytes, 4), kite::kFileTooLarge);
  EXPECT_TRUE(bytes.empty());
}
