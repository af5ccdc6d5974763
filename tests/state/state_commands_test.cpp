// The States commands: the refusal to save in an IPL, when Save asks for a name, the dialogs'
// contents, the messages of every load result, dropped files and the start-up file.
#include "state/state_commands.h"
#include "state/state_file.h"
#include "state/state_rig.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins a test machine, a front end that records messages and a chooser with a scripted answer.
// files.chooser points at that chooser, so any command that needs a file name asks it.
struct Desk {
  TestMachine t;
  RecordingFrontEnd front;
  ScriptedChooser chooser;
  StateFiles files;
  TempDir dir;
  Desk() {
    t.m.frontend = &front;
    files.chooser = &chooser;
  }
  Machine& m() { return t.m; }
  std::string path(const std::string& name) { return (dir / name).string(); }
  void set_name(const std::string& name) {
    // Copies at most size - 1 bytes, so the buffer's last byte is never written here.
    std::strncpy(m().ctx.ui.state_filename, name.c_str(), sizeof m().ctx.ui.state_filename - 1);
  }
};

TEST(StateCommands, SavingIsRefusedWhileAnIplRuns) {
  Desk d;
  d.chooser.answer = d.path("ipl.mze");
  // In this state state_save_enabled is false and every save path refuses.
  d.m().ctx.run.run_state = 2;
  EXPECT_FALSE(state_save_enabled(d.m()));
  // Two state_save calls and the state_save_as call give the three identical messages. No dialog
  // opens even when with_dialog asks for one.
  for (bool with_dialog : {false, true}) state_save(d.m(), d.files, with_dialog);
  EXPECT_EQ(state_save_as(d.m(), d.files, d.path("ipl.mze")), -1);
  EXPECT_EQ(d.front.messages,
            std::vector<std::string>(3, "States: Save states failed (running IPL)"));
  EXPECT_TRUE(d.chooser.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(d.dir / "ipl.mze"));
  d.m().ctx.run.run_state = 0;
  EXPECT_TRUE(state_save_enabled(d.m()));
}

TEST(StateCommands, SaveAsksForANameUntilOneIsChosenAndAgainAfterALoad) {
  Desk d;
  d.set_name("/states/old.kite");
  // With no name chosen yet, Save shows the dialog; the chooser cancels, so nothing is written.
  EXPECT_EQ(state_save(d.m(), d.files, false), -1) << "cancelled";
  ASSERT_EQ(d.chooser.shown.size(), 1u);
  const StateFileDialog& dialog = d.chooser.shown[0];
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.title, "Select MZ states file");
  EXPECT_EQ(dialog.filters,
            (std::vector<std::pair<std::string, std::string>>{{"States save data (*.mze)", "*.mze"},
                                                              {"All Files (*.*)", "*.*"}}));
  EXPECT_EQ(dialog.filter_index, 1);
  EXPECT_EQ(dialog.default_extension, "mze");
  // The initial path is the remembered name without its ".kite" extension, so the dialog proposes
  // a name in the current format.
  EXPECT_EQ(dialog.initial_path, "/states/old") << "the old format's extension is dropped";
  EXPECT_FALSE(d.files.name_chosen);
  EXPECT_TRUE(d.front.messages.empty());

  const std::string path = d.path("one.mze");
  d.chooser.answer = path;
  d.m().ctx.blocks.main_ram[0] = 1;
  // A chosen answer is saved to and becomes both the remembered name and name_chosen.
  ASSERT_EQ(state_save(d.m(), d.files, false), 0);
  EXPECT_EQ(d.chooser.shown.size(), 2u);
  EXPECT_EQ(std::string(d.m().ctx.ui.state_filename), path);
  EXPECT_TRUE(d.files.name_chosen);

  d.m().ctx.blocks.main_ram[0] = 2;
  state_save(d.m(), d.files, false);
  EXPECT_EQ(d.chooser.shown.size(), 2u) << "Save uses the chosen name";
  // The file's byte at mze::kMemoryOffset holds main_ram[0], which shows the second Save rewrote
  // the same file.
  EXPECT_EQ(read_file(path)[mze::kMemoryOffset], 2);
  state_save(d.m(), d.files, true);
  EXPECT_EQ(d.chooser.shown.size(), 3u) << "Save As always asks";

  d.m().ctx.blocks.main_ram[0] = 3;
  // Loading the chosen file brings back 2 and clears name_chosen, so the next Save asks again.
  ASSERT_EQ(state_load(d.m(), d.files, false), 0);
  EXPECT_EQ(d.m().ctx.blocks.main_ram[0], 2);
  EXPECT_FALSE(d.files.name_chosen);
  EXPECT_EQ(state_save(d.m(), d.files, false), 0);
  EXPECT_EQ(d.chooser.shown.size(), 4u) << "after a load Save asks again";
  EXPECT_TRUE(d.front.messages.empty());
}

TEST(StateCommands, OldFormatNamesAreNotWritten) {
  Desk d;
  // The extension check ignores case: ".KITE" counts as the old format and the save is refused
  // before any file is made.
  d.chooser.answer = d.path("old.KITE");
  EXPECT_EQ(state_save(d.m(), d.files, true), -1);
  EXPECT_EQ(d.front.messages,
            std::vector<std::string>{"States: Old 'kite' states files are support importing only"});
  EXPECT_FALSE(std::filesystem::exists(d.dir / "old.KITE"));
}

TEST(StateCommands, TheLoadDialogPreselectsTheCurrentNamesFormat) {
  struct Case {
    const char* name;
    int index;
    const char* extension;
  };
  for (const Case& c :
       {Case{"", 1, "mze"}, Case{"/s/a.mze", 1, "mze"}, Case{"/s/b.KITE", 2, "kite"},
        Case{"/s/c.txt", 3, ""}, Case{"/s.d/noext", 1, "mze"}}) {
    SCOPED_TRACE(c.name);
    Desk d;
    d.set_name(c.name);
    d.m().ctx.blocks.main_ram[0] = 0x5A;
    EXPECT_EQ(state_load(d.m(), d.files, true), -1) << "cancelled";
    ASSERT_EQ(d.chooser.shown.size(), 1u);
    const StateFileDialog& dialog = d.chooser.shown[0];
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.title, "Select MZ states file");
    EXPECT_EQ(dialog.filters.size(), 3u);
    EXPECT_EQ(dialog.filters[1].first, "old Kite-2000 states save data (*.kite)");
    EXPECT_EQ(dialog.filter_index, c.index);
    EXPECT_EQ(dialog.default_extension, c.extension);
    EXPECT_EQ(dialog.initial_path, c.name);
    // A cancelled load leaves memory as it was.
    EXPECT_EQ(d.m().ctx.blocks.main_ram[0], 0x5A);
    EXPECT_TRUE(d.front.messages.empty());
  }
}

TEST(StateCommands, EveryLoadResultHasItsMessage) {
  Desk d;
  TestMachine source;
  const std::string s = state_image(source.m);
  const Bytes good(s.begin(), s.end());
  Bytes cut = good;
  // Cut to 3000 bytes the file ends early, giving the ReadFile message.
  cut.resize(3000);
  Bytes sizes = good;
  // Clearing byte 16 gives the structure size message.
  sizes[16] = 0;
  // The good image up to the boards offset, then a 64-byte chunk header, gives the chunk
  // allocation message.
  Bytes big(good.begin(), good.begin() + mze::kBoardsOffset);
  Bytes header(64, 0);
  std::memcpy(header.data(), "INFO\1\0\0\0\xff\xff\xff\x7f", 12);
  big.insert(big.end(), header.begin(), header.end());
  ASSERT_TRUE(write_file(d.dir / "cut.mze", cut));
  ASSERT_TRUE(write_file(d.dir / "sizes.mze", sizes));
  ASSERT_TRUE(write_file(d.dir / "big.mze", big));
  // A good mze image under a ".kite" name fails as the old format, so the extension, not the
  // contents, picks the reader.
  ASSERT_TRUE(write_file(d.dir / "new.kite", good));
  // A name without an extension gives the unknown-error message, the only one ending in a newline,
  // even for a file inside a folder whose name has a dot.
  ASSERT_TRUE(write_file(d.dir / "noext", good));
  ASSERT_TRUE(write_file(d.dir / "good.MZE", good));
  // Opening a folder reports the system's error text after the CreateFile message.
  std::filesystem::create_directory(d.dir / "folder.d");
  ASSERT_TRUE(write_file(d.dir / "folder.d" / "noext", good));

  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"missing.mze", "Load states failed (CreateFile) (No such file or directory)"},
      {"folder.d", "Load states failed (CreateFile) (Is a directory)"},
      {"cut.mze", "Load states failed (ReadFile)"},
      {"sizes.mze", "Load states failed (Structure size error)"},
      {"big.mze", "Load states failed (Chunk malloc())"},
      {"new.kite", "Load states failed (Eyecache or version error)"},
      {"noext", "Load states failed (Unknown error: -9999)\n"},
      {"folder.d/noext", "Load states failed (Unknown error: -9999)\n"},
      {"good.MZE", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    d.front.messages.clear();
    d.m().ctx.run.ipl_request = 0;
    const std::string before = d.m().ctx.ui.state_filename;
    EXPECT_EQ(state_load_file(d.m(), d.files, d.path(c.file)), c.message ? -1 : 0);
    // Every message names the file first.
    EXPECT_EQ(d.front.messages,
              c.message ? std::vector<std::string>{"States: " + d.path(c.file) + ": " + c.message}
                        : std::vector<std::string>{});
    // A failed load keeps the name from before the call.
    EXPECT_EQ(std::string(d.m().ctx.ui.state_filename), c.message ? before : d.path(c.file))
        << "only a file that loaded becomes the state file name";
  }
}

TEST(StateCommands, DroppedFilesByExtension) {
  struct Case {
    const char* path;
    bool state;
  };
  for (const Case& c :
       {Case{"a.mze", true}, Case{"/x/A.MzE", true}, Case{"b.kite", true}, Case{"c.mzt", false},
        Case{"mze", false}, Case{"/d.mze/file", false}, Case{"e.mze.wav", false}})
    EXPECT_EQ(state_is_state_file(c.path), c.state) << c.path;
}

TEST(StateCommands, TheStartupFileLoadsOnceTheProcessorHasReset) {
  Desk d;
  // With no start-up file set there is nothing to do.
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::None);
  const std::string path = d.path("start.mze");
  d.m().ctx.blocks.main_ram[0x10] = 0x44;
  d.m().cpu.clock = 5000; // saved from a machine that ran
  ASSERT_EQ(state_write(d.m(), path), 0);
  d.m().ctx.blocks.main_ram[0x10] = 0;
  // Clearing the clock makes the machine look as if its processor has not run yet.
  d.m().cpu.clock = 0;

  d.m().startup_file = path;
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::Waiting)
      << "the processor has not run yet";
  // A reset that has only been requested still counts as waiting, and memory is untouched.
  z80_request_reset(d.m().cpu);
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::Waiting);
  EXPECT_EQ(d.m().ctx.blocks.main_ram[0x10], 0);
  d.t.run(100); // the reset is carried out
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::Loaded);
  EXPECT_EQ(d.m().ctx.blocks.main_ram[0x10], 0x44);
  EXPECT_EQ(std::string(d.m().ctx.ui.state_filename), path);
  // The start-up name is cleared on success, so the next call returns None.
  EXPECT_TRUE(d.m().startup_file.empty());
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::None) << "only once";

  d.m().startup_file = d.path("missing.mze");
  // A missing start-up file fails with the same message a normal load gives.
  EXPECT_EQ(state_load_startup(d.m(), d.files), StartupLoad::Failed);
  EXPECT_EQ(d.front.messages, std::vector<std::string>{
                                  "States: " + d.path("missing.mze") +
                                  ": Load states failed (CreateFile) (No such file or directory)"});
}

TEST(StateCommands, ANameTooLongToKeepIsUsedButNotRemembered) {
  Desk d;
  d.set_name("/states/kept.mze");
  std::filesystem::path deep = d.dir.path();
  // Three 100-letter folders make the path at least 260 bytes long.
  for (int i = 0; i < 3; ++i) deep /= std::string(100, 'a' + i);
  std::filesystem::create_directories(deep);
  const std::string path = (deep / "long.mze").string();
  ASSERT_GE(path.size(), 260u);
  // The save succeeds, but the name is too long to keep: the remembered name stays the old one and
  // name_chosen stays false.
  ASSERT_EQ(state_save_as(d.m(), d.files, path), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::string(d.m().ctx.ui.state_filename), "/states/kept.mze");
  EXPECT_FALSE(d.files.name_chosen) << "the next Save asks for a name";
  // Loading the long path works too and likewise leaves the remembered name unchanged.
  EXPECT_EQ(state_load_file(d.m(), d.files, path), 0);
  EXPECT_EQ(std::string(d.m().ctx.ui.state_filename), "/states/kept.mze");
}

} // namespace
} // namespace kite::test
