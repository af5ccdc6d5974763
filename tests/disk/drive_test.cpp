// Drives: loading image files, the write-back question on change and eject, writing images
// back through a temporary file, and the queries of the status line and the menus.
#include "disk/disk_fixture.h"
#include "support/paths.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// Names are sorted so the comparison with an expected list does not depend on the order the
// directory iterator gives. The write-back tests use this to show that no temporary file is left
// beside the image.
std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every case writes the image under the same name "disk.img", so the extension gives no hint. The
// kind comes only from the signature check that the fourth argument of disk_load turns on.
TEST(DiskLoad, RecognisesTheKindBySignatureOrExtension) {
  TempDir dir;
  struct Case {
    Layout layout;
    int signature_kinds;
    int kind;
  };
  // With signature_kinds 0 a DSK file is not looked into and loads as a 2D image of the whole
  // file's size.
  const Case cases[] = {{Layout::Raw2D, 0, kDisk2D},
                        {Layout::D88, 1, kDiskD88},
                        {Layout::Dsk, 1, kDiskDsk},
                        {Layout::ExtendedDsk, 1, kDiskExtendedDsk},
                        // A DSK file given as a 2D image stays a 2D image.
                        {Layout::Dsk, 0, kDisk2D}};
  for (const Case& c : cases) {
    SCOPED_TRACE(layout_name(c.layout));
    // A fresh machine per case keeps the drive state of one load from carrying into the next.
    DiskMachine dm;
    auto image = build_image(standard_disk(2), c.layout);
    auto path = dir / "disk.img";
    ASSERT_TRUE(write_file(path, image));
    // The fifth argument 0 lets errors show a message and the sixth 0 loads writable; drive index
    // 1 is the second drive.
    ASSERT_EQ(disk_load(dm.m, 1, path.string(), c.signature_kinds, 0, 0), 1);
    const FloppyDrive& d = dm.drive(1);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.size, static_cast<int>(image.size()));
    EXPECT_EQ(d.writable, 1);
    EXPECT_EQ(d.modified, 0);
    EXPECT_STREQ(d.file_name, path.c_str());
    EXPECT_TRUE(dm.front.messages.empty());
  }
}

// The all-zero file of 1043456 bytes is the largest that loads; one byte more gives the size
// error.
TEST(DiskLoad, FailuresShowTheirMessageOrOnlyKeepTheNameWhenSilent) {
  TempDir dir;
  // The size limit, on D88 files without tracks (a 2D image that large has too many tracks).
  std::vector<uint8_t> fits(1043456, 0);
  ASSERT_TRUE(write_file(dir / "fits.d88", fits));
  fits.push_back(0);
  ASSERT_TRUE(write_file(dir / "big.d88", fits));
  struct Case {
    std::string path;
    int result;
    const char* message; // null: no message; else after "<path>: "
  };
  // 300 characters exceed the file system's name limit, giving the open error, and also the
  // drive's name buffer, so the name check below skips it.
  const std::string long_name = (dir / std::string(300, 'x')).string();
  const Case cases[] = {
      {(dir / "fits.d88").string(), 1, nullptr},
      {(dir / "big.d88").string(), 0, "The disk image file is too big."},
      {(dir / "missing.2d").string(), 0,
       "Disk image file read open error (No such file or directory)"},
      {dir.path().string(), 0, "Disk image file read open error (Is a directory)"},
      {long_name, 0, "Disk image file read open error (File name too long)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    // Only the ".d88" files get signature checking, as an extension would give it.
    const int kinds = c.path.ends_with(".d88") ? 1 : 0;
    // Loaded loudly, a failure shows exactly one "DISK UNIT" message, prefixed with the path, and
    // leaves the drive empty with no name.
    DiskMachine loud;
    EXPECT_EQ(disk_load(loud.m, 0, c.path, kinds, 0, 0), c.result);
    if (c.message) {
      ASSERT_EQ(loud.front.messages.size(), 1u);
      EXPECT_EQ(loud.front.messages[0].text, c.path + ": " + c.message);
      EXPECT_EQ(loud.front.messages[0].title, "DISK UNIT");
      EXPECT_EQ(loud.drive(0).kind, kDiskEmpty);
      EXPECT_STREQ(loud.drive(0).file_name, "");
    }
    // Loaded quietly, with the fifth argument 1, no message is shown.
    DiskMachine quiet;
    EXPECT_EQ(disk_load(quiet.m, 0, c.path, kinds, 1, 0), c.result);
    EXPECT_TRUE(quiet.front.messages.empty());
    // The failed path is still kept as the drive's name, but only when it fits
    // kDiskFileNameLength.
    if (c.result == 0 && c.path.size() < kDiskFileNameLength) {
      EXPECT_EQ(quiet.drive(0).file_name, c.path);
    }
  }
}

// A failed load changes nothing: the old image stays in the drive under its own name.
TEST(DiskLoad, FailedLoadLeavesTheDriveAsItWas) {
  // A quiet load of a missing file fails but leaves the earlier image and its name in the drive.
  TempDir dir;
  ASSERT_TRUE(write_file(dir / "a.2d", image_2d(standard_disk(2))));
  DiskMachine dm;
  ASSERT_EQ(disk_load(dm.m, 0, (dir / "a.2d").string(), 0, 0, 0), 1);
  EXPECT_EQ(disk_load(dm.m, 0, (dir / "gone.2d").string(), 0, 1, 0), 0);
  EXPECT_EQ(dm.drive(0).kind, kDisk2D);
  EXPECT_EQ(dm.drive(0).file_name, (dir / "a.2d").string());
  // Write-back returns 0 because the image was never modified, so no file named after the failed
  // load is created.
  EXPECT_EQ(disk_write_back(dm.m, 0), 0);
  EXPECT_FALSE(fs::exists(dir / "gone.2d"));
}

// Protection can come from three sources: the file's permissions, the read-only load flag, or the
// D88 protect byte. With the protect byte the drive's writable flag stays 1, yet the disk still
// counts as protected and the status field shows 'r'.
TEST(DiskLoad, WriteProtection) {
  TempDir dir;
  auto path = dir / "disk.d88";
  struct Case {
    const char* what;
    bool file_read_only;
    int read_only;
    uint8_t protect_byte;
    int writable;
    bool protected_;
  };
  const Case cases[] = {{"writable", false, 0, 0, 1, false},
                        {"read-only file", true, 0, 0, 0, true},
                        {"read-only load", false, 1, 0, 0, true},
                        {"D88 write-protect byte", false, 0, 0x10, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a mode 0444 file, which could not be opened for writing, so
    // it is removed first.
    fs::remove(path);
    ASSERT_TRUE(write_file(path, image_d88(standard_disk(1), 0, c.protect_byte)));
    if (c.file_read_only) ::chmod(path.c_str(), 0444);
    DiskMachine dm;
    ASSERT_EQ(disk_load(dm.m, 0, path.string(), 1, 0, c.read_only), 1);
    EXPECT_EQ(dm.drive(0).writable, c.writable);
    EXPECT_EQ(disk_is_write_protected(dm.m, 0), c.protected_);
    EXPECT_EQ(disk_is_loaded_writable(dm.m, 0), !c.protected_);
    EXPECT_EQ(disk_status_field(dm.m, 0), c.protected_ ? "FD1:+r " : "FD1:+  ");
  }
}

// A 40-cylinder 2D image (80 × 4096 = 327680 bytes) is loaded into drive 0. One byte is flipped
// and the modified flag is set directly, without going through the controller. `path` is declared
// after `dir`, so `dir` exists when `path` is built from it.
struct ModifiedDisk {
  TempDir dir;
  DiskMachine dm;
  fs::path path = dir / "work.2d";
  std::vector<uint8_t> original = image_2d(standard_disk(40));

  ModifiedDisk() {
    write_file(path, original);
    disk_load(dm.m, 0, path.string(), 0, 0, 0);
    dm.drive(0).image[100] ^= 0xFF;
    dm.drive(0).modified = 1;
  }
  // changed() gives the file content expected after a successful write-back.
  std::vector<uint8_t> changed() const {
    auto v = original;
    v[100] ^= 0xFF;
    return v;
  }
};

// The mode is set to 0640 before the write so the replacement can be checked to carry it over.
TEST(DiskWriteBack, ReplacesTheFileWholeAndKeepsItsPermissions) {
  ModifiedDisk md;
  ::chmod(md.path.c_str(), 0640);
  ASSERT_EQ(disk_write_back(md.dm.m, 0), 1);
  EXPECT_EQ(read_file(md.path), md.changed());
  EXPECT_EQ(md.dm.drive(0).modified, 0);
  EXPECT_EQ(folder_entries(md.dir.path()), std::vector<std::string>{"work.2d"});
  // Masking with 07777 drops the file type bits, leaving only the permission bits to compare.
  struct stat st {};
  ASSERT_EQ(::stat(md.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing modified: nothing to write.
  EXPECT_EQ(disk_write_back(md.dm.m, 0), 0);
}

// The drive's name is a link in another folder. The write must reach the target, leave the link a
// link, and leave nothing new beside it.
TEST(DiskWriteBack, WritesThroughASymbolicLinkToItsTarget) {
  ModifiedDisk md;
  fs::create_directory(md.dir / "links");
  auto link = md.dir / "links" / "disk.2d";
  fs::create_symlink(md.path, link);
  // snprintf cuts the name to the buffer length, terminator included.
  std::snprintf(md.dm.drive(0).file_name, kDiskFileNameLength, "%s", link.c_str());
  ASSERT_EQ(disk_write_back(md.dm.m, 0), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(md.path), md.changed());
  EXPECT_EQ(folder_entries(md.dir / "links"), std::vector<std::string>{"disk.2d"});
}

// A write that fails part-way (here the file size limit) leaves the old image as it was.
TEST(DiskWriteBack, FailureKeepsTheOldImageAndTheModifiedFlag) {
  // The size limit of 65536 bytes is below the 327680-byte image, so the write stops part-way.
  // Ignoring SIGXFSZ keeps the process alive, and the write then fails with "File too large".
  ModifiedDisk md;
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 65536;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int result = disk_write_back(md.dm.m, 0);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_file(md.path), md.original);
  EXPECT_EQ(md.dm.drive(0).modified, 1);
  EXPECT_EQ(folder_entries(md.dir.path()), std::vector<std::string>{"work.2d"});
  ASSERT_EQ(md.dm.front.messages.size(), 1u);
  // Drive index 0 is named "Drive 1" in messages.
  EXPECT_EQ(md.dm.front.messages[0].text,
            "Drive 1 image file \"" + md.path.string() + "\" write data error (File too large)");
  EXPECT_EQ(md.dm.front.messages[0].title, "DISK UNIT");
}

// The name points into a folder removed afterwards, so the write fails at the open and the
// modified flag stays set.
TEST(DiskWriteBack, FolderThatIsGoneGivesTheOpenError) {
  ModifiedDisk md;
  fs::create_directory(md.dir / "sub");
  std::string name = (md.dir / "sub" / "x.2d").string();
  std::snprintf(md.dm.drive(0).file_name, kDiskFileNameLength, "%s", name.c_str());
  fs::remove(md.dir / "sub");
  EXPECT_EQ(disk_write_back(md.dm.m, 0), 0);
  ASSERT_EQ(md.dm.front.messages.size(), 1u);
  EXPECT_EQ(md.dm.front.messages[0].text,
            "Drive 1 image file \"" + name + "\" write open error (No such file or directory)");
  EXPECT_EQ(md.dm.drive(0).modified, 1);
}

// The write-back question of change and eject: Cancel keeps everything, Yes writes first,
// No discards; a write-back that fails keeps the modified image in the drive.
TEST(DiskChange, WriteBackQuestionDecidesWhatHappensToTheModifiedImage) {
  // break_write points the drive's name into a removed folder, so the "Yes" answer's write-back
  // fails. The change then returns 0 and keeps the 2D image.
  struct Case {
    const char* what;
    int answer;
    bool break_write;
    int result;
    bool file_changed;
    bool replaced;
  };
  const Case cases[] = {{"Cancel", kIdCancel, false, 0, false, false},
                        {"Yes", kIdYes, false, 1, true, true},
                        {"No", kIdNo, false, 1, false, true},
                        {"Yes, write fails", kIdYes, true, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModifiedDisk md;
    auto other = md.dir / "other.d88";
    write_file(other, image_d88(standard_disk(1)));
    // Only the first question is answered from the queue; a later error message gets the default
    // Ok or Cancel. This is why at least one message, not exactly one, is required.
    md.dm.front.answers = {c.answer};
    if (c.break_write) {
      fs::create_directory(md.dir / "sub");
      std::string name = (md.dir / "sub" / "work.2d").string();
      std::snprintf(md.dm.drive(0).file_name, kDiskFileNameLength, "%s", name.c_str());
      fs::remove(md.dir / "sub");
    }
    // The name is taken before the change, because a replaced drive carries the new file's name.
    std::string shown_name = md.dm.drive(0).file_name;
    EXPECT_EQ(disk_change(md.dm.m, 0, other.string(), 1, 0, 0), c.result);
    ASSERT_GE(md.dm.front.messages.size(), 1u);
    EXPECT_EQ(md.dm.front.messages[0].text,
              "Drive 1 image was modified. Writeback to \"" + shown_name + "\" ?");
    EXPECT_EQ(md.dm.front.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(read_file(md.path), c.file_changed ? md.changed() : md.original);
    // The kind shows which image is in the drive: D88 means other.d88 replaced the 2D image.
    EXPECT_EQ(md.dm.drive(0).kind, c.replaced ? kDiskD88 : kDisk2D);
    if (!c.replaced) {
      EXPECT_EQ(md.dm.drive(0).modified, 1);
    }
  }
}

// Mode 0 asks and empties the drive on No. Mode 1 asks but never empties. Mode 2 empties without
// asking, so the queued answer goes unused. Cancel gives 0; every other case gives 1.
TEST(DiskEject, ModesAskCheckOrEmpty) {
  struct Case {
    int mode;
    int answer;
    int result;
    bool asked, emptied;
  };
  const Case cases[] = {{0, kIdNo, 1, true, true},
                        {0, kIdCancel, 0, true, false},
                        {1, kIdNo, 1, true, false},
                        {1, kIdCancel, 0, true, false},
                        {2, kIdCancel, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.answer));
    ModifiedDisk md;
    md.dm.front.answers = {c.answer};
    EXPECT_EQ(disk_eject(md.dm.m, 0, c.mode), c.result);
    EXPECT_EQ(md.dm.front.messages.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(md.dm.drive(0).kind == kDiskEmpty, c.emptied);
    // The name stays as the file dialog's starting point.
    EXPECT_EQ(md.dm.drive(0).file_name, md.path.string());
  }
  // Ejecting an empty drive in mode 0 still succeeds.
  DiskMachine empty;
  EXPECT_EQ(disk_eject(empty.m, 2, 0), 1);
}

// The status character goes '-' for empty, '+' for loaded, 'W' once modified and '*' while
// selected with the motor on. disk_drive_state gives 1 for loaded and 2 for modified.
TEST(DiskQueries, StatusFieldsAndDialogNames) {
  DiskMachine dm;
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(disk_status_field(dm.m, d), "FD" + std::to_string(d + 1) + ":-  ");
  EXPECT_EQ(disk_dialog_file_name(dm.m, 0), "");

  dm.insert(1, standard_disk(1), Layout::D88);
  std::snprintf(dm.drive(1).file_name, kDiskFileNameLength, "/disks/b.d88");
  // Drive 3 keeps a name with no image, as after an eject. Its loaded name is empty while its
  // dialog name is the kept one.
  std::snprintf(dm.drive(3).file_name, kDiskFileNameLength, "/disks/old.2d"); // ejected since
  EXPECT_EQ(disk_status_field(dm.m, 1), "FD2:+  ");
  EXPECT_EQ(disk_drive_state(dm.m, 1), 1);
  dm.drive(1).modified = 1;
  EXPECT_EQ(disk_status_field(dm.m, 1), "FD2:W  ");
  EXPECT_TRUE(disk_is_loaded_modified(dm.m, 1));
  EXPECT_EQ(disk_drive_state(dm.m, 1), 2);
  // select writes drive control 0x84 | 1: the motor bit with drive 1.
  dm.select(1);
  EXPECT_EQ(disk_status_field(dm.m, 1), "FD2:*  ");
  EXPECT_TRUE(disk_is_active(dm.m, 1));
  dm.select(1, false); // motor off
  EXPECT_FALSE(disk_is_active(dm.m, 1));

  EXPECT_EQ(disk_loaded_file_name(dm.m, 1), "/disks/b.d88");
  EXPECT_EQ(disk_loaded_file_name(dm.m, 3), "");
  EXPECT_EQ(disk_dialog_file_name(dm.m, 3), "/disks/old.2d");
  // Drive 0 has no name of its own, so its dialog name here is drive 1's.
  EXPECT_EQ(disk_dialog_file_name(dm.m, 0), "/disks/b.d88");
}

} // namespace
} // namespace kite::test
