// Start-up: the program directory and settings path, the order init_mz2000 leaves the machine
// in, the size and form rules of the ROM images, and a runner that never writes the settings.
#include "common/program_dirs.h"
#include "display/font.h"
#include "emulation/emulation_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

TEST(StartupPaths, ProgramDirectoryAndSettingsFile) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    const char* executable;
    const char* home;
    const char* settings_name;
    std::string dir, settings;
  };
  const Case cases[] = {
      {"/opt/kite/Kite2000QR", "", "", "/opt/kite", "/opt/kite/Kite2000QR.ini"},
      {"/opt/kite/kite2000-headless", "", "Kite2000QR.ini", "/opt/kite",
       "/opt/kite/Kite2000QR.ini"},
      {"/opt/kite/Kite2000QR", "/srv/mz/", "", "/srv/mz", "/srv/mz/Kite2000QR.ini"},
      {"", "", "", cwd, cwd + "/Kite2000QR.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + " home=" + c.home);
    ProgramPaths p = program_paths(c.executable, c.home, c.settings_name);
    EXPECT_EQ(p.program_dir, c.dir);
    EXPECT_EQ(p.settings_path, c.settings);
  }
}

TEST(Startup, LeavesTheFirstIplPendingWithTheSettingsApplied) {
  Rig rig;
  // The file says MZ-80B and a pitch; the command line's model wins over the file.
  ASSERT_TRUE(write_file(rig.home / "Kite2000QR.ini",
                         bytes_of("[BasicSettings]\nmzmode=1\ntapePitch=70\n")));
  StartupOptions o;
  o.executable = "/nowhere/Kite2000QR";
  o.home = rig.home.path().string();
  o.startup_file = "saved.mze";
  o.overrides = {"mzmode=0"};
  o.host = &rig.driver;
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->program_dir, rig.home.path().string());
  EXPECT_EQ(m->settings_path, (rig.home / "Kite2000QR.ini").string());
  EXPECT_EQ(m->startup_file, "saved.mze");
  EXPECT_EQ(m->ctx.tape.tapePitch, 70);
  EXPECT_EQ(m->ctx.run.mzmode, 0);
  EXPECT_EQ(m->ctx.run.run_state, kIplChoose);
  EXPECT_TRUE(m->cpu.request & kZ80RequestReset);
  EXPECT_EQ(z80_get_clock(m->cpu), 4000);
  EXPECT_FALSE(m->ctx.blocks.ipl_rom_2000 || m->ctx.blocks.ipl_rom_80b ||
               m->ctx.blocks.monitor_image);
  EXPECT_TRUE(m->ctx.blocks.main_ram && m->ctx.blocks.text_vram && m->ctx.blocks.ipl_buffer);
  free_mz2000(*m, false);
}

// An installed program's first start: the user's folder is made and the settings go there;
// the ROM image and font sheets it only reads come from the user's folder before the
// installed folder, and an English sheet only from beside its own sheet.
TEST(Startup, InstalledProgramWritesTheUserFolderAndReadsItFirst) {
  Rig rig;
  const fs::path root = rig.home.path();
  const fs::path shared = root / "usr/share/kite2000", user = root / "config/kite2000";
  fs::create_directories(root / "usr/bin");
  fs::create_directories(shared);
  const auto installed_rom = pattern(2048, 0x11), own_rom = pattern(2048, 0x22);
  ASSERT_TRUE(write_file(shared / "mz20_ipl.rom", installed_rom));
  for (const char* sheet : {"mzfont.bmp", "mzfonte.bmp"})
    fs::copy_file(program_dir() / sheet, shared / sheet);
  const UserEnvironment env{(root / "config").string(), (root / "home").string()};
  StartupOptions o;
  o.executable = (root / "usr/bin/Kite2000QR").string();
  o.user_env = &env;
  o.host = &rig.driver;
  o.frontend = &rig.front;

  auto start = [&](const std::vector<uint8_t>& rom, bool english_sheet) {
    auto m = init_mz2000(o);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->program_dir, user.string());
    EXPECT_EQ(m->settings_path, (user / "Kite2000QR.ini").string());
    ASSERT_TRUE(m->ctx.blocks.ipl_rom_2000);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), m->ctx.blocks.ipl_rom_2000));
    EXPECT_EQ(font_load_bmp(m->disp), 1);
    EXPECT_EQ(m->disp.font.english8_sheet, english_sheet);
    free_mz2000(*m, true);
  };
  start(installed_rom, true);
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_TRUE(fs::exists(user / "Kite2000QR.ini")) << "the settings are written there";
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 3)
      << "nothing is written into the installed folder";
  EXPECT_TRUE(rig.front.messages.empty());

  // The user's own ROM image and sheet win; the installed English sheet does not go with the
  // user's sheet.
  ASSERT_TRUE(write_file(user / "mz20_ipl.rom", own_rom));
  fs::copy_file(program_dir() / "mzfont.bmp", user / "mzfont.bmp");
  start(own_rom, false);
}

// A run must not leave a settings file behind unless the program's shutdown asks for it (the
// drives keep their file names there).
TEST(Startup, ReleaseWritesTheDriveNamesOnlyWhenAsked) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    Rig rig;
    rig.start();
    free_mz2000(rig.m(), save);
    rig.machine.reset();
    EXPECT_EQ(fs::exists(rig.home / "Kite2000QR.ini"), save);
  }
}

TEST(StartupRoms, IplRomSizes) {
  struct Case {
    const char* file;
    size_t size;
    bool used;
    const char* message;
  };
  const Case cases[] = {
      {"mz20_ipl.rom", 2047, false, "IPL ROM for MZ-2000 \"mz20_ipl.rom\" read error.\n"},
      {"mz20_ipl.rom", 2048, true, ""},
      {"mz20_ipl.rom", 4096, true, ""}, // only the first 2048 bytes count
      {"mz80bipl.rom", 100, false, "IPL ROM for MZ-80B \"mz80bipl.rom\" read error.\n"},
      {"mz80bipl.rom", 2048, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size));
    Rig rig;
    const auto bytes = pattern(c.size, 0x31);
    ASSERT_TRUE(write_file(rig.home / c.file, bytes));
    ::testing::internal::CaptureStderr();
    rig.start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    const bool mz2000 = std::string(c.file) == "mz20_ipl.rom";
    const uint8_t* image =
        mz2000 ? rig.m().ctx.blocks.ipl_rom_2000 : rig.m().ctx.blocks.ipl_rom_80b;
    ASSERT_EQ(image != nullptr, c.used);
    if (image) {
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2048, image));
    }
    // The model's own image decides between the real IPL and the internal one.
    if (mz2000) {
      rig.run(0.05);
      EXPECT_EQ(rig.state(), c.used ? kIplRom : kIplWaitKey);
    }
  }
}

TEST(StartupRoms, MonitorSizesAndForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  };
  auto monitor = [](size_t size, uint8_t first, uint8_t second, size_t mark_at, uint8_t mark) {
    auto v = pattern(size, 0x10);
    v[0] = first;
    v[1] = second;
    v[0x80] = 0x00;
    v[mark_at] = mark;
    return v;
  };
  const Case cases[] = {
      {"2048 bytes", monitor(2048, 0xC3, 0x00, 0x80, 0xE9),
       "Monitor for Internal IPL \"mzmonipl.bin\" read error.\n"},
      {"2049 bytes, MZ-2000", monitor(2049, 0xC3, 0x00, 0x80, 0xE9), ""},
      {"2049 bytes, MZ-80B", monitor(2049, 0xC3, 0x00, 0x80, 0x3E), ""},
      {"no monitor mark", monitor(4096, 0xC3, 0x00, 0x80, 0x21),
       "Monitor for Internal IPL \"mzmonipl.bin\" data error.\n"},
      {"01h 18h: no header", monitor(4096, 0x01, 0x18, 0x80, 0xE9), ""},
      {"01h 00h: a tape header in front", monitor(4096, 0x01, 0x00, 0x80 + 128, 0xE9), ""},
      {"a tape header, then no mark", monitor(4096, 0x01, 0x00, 0x80, 0xE9),
       "Monitor for Internal IPL \"mzmonipl.bin\" data error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ASSERT_TRUE(write_file(rig.home / "mzmonipl.bin", c.file));
    ::testing::internal::CaptureStderr();
    rig.start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    const uint8_t* image = rig.m().ctx.blocks.monitor_image;
    ASSERT_EQ(image != nullptr, *c.message == 0);
    if (!image) continue;
    const bool header = c.file[0] == 0x01 && c.file[1] != 0x18;
    const size_t from = header ? 128 : 0;
    const size_t moved = std::min<size_t>(c.file.size() - from, 4096 - from);
    EXPECT_TRUE(std::equal(c.file.begin() + from, c.file.begin() + from + moved, image));
    if (header) { // the last 128 bytes keep what the file had there
      EXPECT_TRUE(std::equal(c.file.end() - 128, c.file.end(), image + 4096 - 128));
    }
  }
}

} // namespace
} // namespace kite::test
