// The settings catalogue: what start-up makes of each key, what shutdown writes, and that the
// two meet again.
#include "config/settings.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes and copies them into a string unchanged, so the "\r\n" line ends stay and
// comparisons are byte for byte.
std::string text_of(const fs::path& path) {
  auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// ASSERT_TRUE inside a void helper returns only from this helper when the write fails; the calling
// test then goes on with whatever file is there.
void put_text(const fs::path& path, std::string_view text) {
  ASSERT_TRUE(write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// Gives a key's value as text, in the form settings_value produces. A key it does not know fails
// the expectation, tagged with the key, and yields an empty string.
std::string value_of(const MachineContext& ctx, const char* key) {
  std::string out;
  EXPECT_TRUE(settings_value(ctx, key, out)) << key;
  return out;
}

// What a normal exit writes after the machine settings, as the paste engine and the floppy
// drives write their keys: the paste keys, then drive 1 to 4.
void write_owner_keys(const std::string& path) {
  EXPECT_EQ(settings_write_int(path, "paste_environment", 0), 0);
  EXPECT_EQ(settings_write_int(path, "paste_wait", 1), 0);
  EXPECT_EQ(settings_write_int(path, "paste_wait_cr", 59), 0);
  // The order of these writes decides where the new keys land in the file, so the batch in
  // WriteAllGivesTheBytesOfOneWritePerKey repeats it exactly.
  for (int d = 1; d <= 4; ++d) {
    char key[32];
    std::snprintf(key, sizeof key, "drive%d_filename", d);
    EXPECT_EQ(settings_write_name(path, key, ""), 0);
  }
}

// With no file at the path, reading leaves the defaults. Writing them, plus the owner keys, must
// give exactly this file.
TEST(SettingsCatalogue, FirstStartAndNormalExitWriteEveryDefault) {
  TempDir dir;
  const std::string path = (dir / "Kite2000QR.ini").string();
  MachineContext ctx;
  settings_read_all(ctx, path); // no file yet: the defaults stay
  EXPECT_EQ(settings_write_all(&ctx, path), 0);
  write_owner_keys(path);

  // Each new key lands right below the section header, so the file lists keys in reverse of the
  // order written. The drive keys, written last, come first, and UI_Language, at the end, was
  // written first by settings_write_all.
  const char* lines[] = {
      "[BasicSettings]",
      "drive4_filename=",
      "drive3_filename=",
      "drive2_filename=",
      "drive1_filename=",
      "paste_wait_cr=59",
      "paste_wait=1",
      "paste_environment=0",
      "Z80Exact=0",
      "qd_filename=",
      "tape_countspeed_2500=70500",
      "tape_countspeed_80B=56000",
      "tape_countspeed_2000=58500",
      "tapecounter_mode=0",
      "tape_filename=",
      "tapeff_ignore=0",
      "tapewrite_interpolation=0",
      "tapemode_reverse=0",
      "writeThreshold=128",
      "amplitudeRange=64",
      "tapeThreshold=128",
      "tapePitch=60",
      "state_filename=",
      "memory_waitgram80bclock_w=34",
      "memory_waitgram80bclock_r=34",
      "memory_waitgramclock_w=34",
      "memory_waitgramclock_r=34",
      "memory_waittvramclock_w=17",
      "memory_waittvramclock_r=17",
      "frameclock_alpha=0",
      "greencolor_reverse_background_blue=1",
      "greencolor_reverse_background_green=253",
      "greencolor_reverse_background_red=2",
      "greencolor_reverse_foreground_blue=1",
      "greencolor_reverse_foreground_green=1",
      "greencolor_reverse_foreground_red=1",
      "greencolor_normal_background_blue=1",
      "greencolor_normal_background_green=1",
      "greencolor_normal_background_red=2",
      "greencolor_normal_foreground_blue=1",
      "greencolor_normal_foreground_green=253",
      "greencolor_normal_foreground_red=1",
      "fullscreen_bpp=16",
      "fullscreen_resolution=0",
      "fullscreen_device=0",
      "keyboard_mode=0",
      "consoler_cblank=0",
      "font_english=0",
      "font_select=0",
      "iplmemzclr=0",
      "iplmemclr=1",
      "enable_autoinitio_reset=1",
      "dropautoipltape=1",
      "dropautoipl=1",
      "droptofd2=0",
      "forcereadonly=0",
      "fd_erase_sct17crc=0",
      "fd_ignore_crc=0",
      "fd_exec_fast=0",
      "enable_fddif=0",
      "tapespeaker=0",
      "vblankspecial=0",
      "screen_highreso=1",
      "displaymode=0",
      "sound_volume2=95",
      "sound_volume1=75",
      "sound_delaytime_ms=500",
      "sound_playbuffer_ms=200",
      "sound_freq=62000",
      "sound_bit=16",
      "enable_soundfdd=1",
      "enable_soundtape=1",
      "enable_soundtminterpolations=1",
      "soundmode=1",
      "z80MaxClock=400000",
      "nowZ80Clock=4000",
      "mzmode=0",
      "UI_Language=-1",
  };
  std::string expected;
  // Every line, the last included, ends in CRLF, with nothing after it.
  for (const char* line : lines) expected += std::string(line) + "\r\n";
  EXPECT_EQ(text_of(path), expected);
  // The catalogue's keys, plus the 7 owner keys (3 paste, 4 drives) and the header line, must
  // equal the list's length. A key added to the catalogue without a line here fails this check.
  EXPECT_EQ(settings_key_count() + 7 + 1, static_cast<int>(std::size(lines)));
}

TEST(SettingsCatalogue, WriteAllGivesTheBytesOfOneWritePerKey) {
  TempDir dir;
  const std::string single = (dir / "single.ini").string(), all = (dir / "all.ini").string();
  // The start has a comment line, a section before BasicSettings with a blank line after it, two
  // keys already set, and a section after. Both ways of writing must keep the other sections and
  // rewrite mzmode and paste_wait where they stand.
  const std::string start = "# mine\r\n[Plugin]\r\n0=qd.so\r\n\r\n[BasicSettings]\r\nmzmode=0\r\n"
                            "paste_wait=3\r\n[0a1b]\r\nDebug=1\r\n";
  put_text(single, start);
  put_text(all, start);
  MachineContext ctx;
  // A return of 1 means the line set a field; both values differ from the defaults, so a key the
  // writer skipped would show.
  ASSERT_EQ(settings_apply(ctx, "mzmode=1"), 1);
  ASSERT_EQ(settings_apply(ctx, "tape_filename=/home/u/tapes/game.mzt"), 1);
  // Writes each key alone, in catalogue index order, through the generic ini writer, with the text
  // the context gives for it. This is the reference that settings_write_all must match byte for
  // byte.
  for (int i = 0; i < settings_key_count(); ++i) {
    const char* key = settings_key_name(i);
    EXPECT_EQ(ini_write_string(kBasicSettings, key, value_of(ctx, key).c_str(), single), 0);
  }
  EXPECT_EQ(settings_write_all(&ctx, all), 0);
  EXPECT_EQ(text_of(all), text_of(single));

  // The whole shutdown written at once matches it too.
  write_owner_keys(single);
  const std::string batch = (dir / "batch.ini").string();
  put_text(batch, start);
  // Changes go into edit between ini_edit_begin and ini_edit_commit. The file is compared only
  // after the commit.
  IniEdit edit;
  ASSERT_EQ(ini_edit_begin(edit, batch), 0);
  EXPECT_EQ(settings_put_all(edit, ctx), 0);
  // Same keys, values and order as write_owner_keys, since new keys are placed by the order they
  // arrive.
  settings_put_int(edit, "paste_environment", 0);
  settings_put_int(edit, "paste_wait", 1);
  settings_put_int(edit, "paste_wait_cr", 59);
  for (const char* key :
       {"drive1_filename", "drive2_filename", "drive3_filename", "drive4_filename"})
    settings_put_name(edit, key, "");
  EXPECT_EQ(ini_edit_commit(edit), 0);
  EXPECT_EQ(text_of(batch), text_of(single));
}

// A null context makes settings_write_all return 0 without creating the file.
TEST(SettingsCatalogue, NoContextWritesNothing) {
  TempDir dir;
  EXPECT_EQ(settings_write_all(nullptr, (dir / "Kite2000QR.ini").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "Kite2000QR.ini"));
}

// mzmode is read with load(), as an atomic. Every other key must stay equal to a fresh context's.
TEST(SettingsCatalogue, OnlyMzmodeGivesAnMz80bWithEveryOtherDefault) {
  MachineContext ctx, defaults;
  settings_read_text(ctx, "[BasicSettings]\r\nmzmode=1\r\n");
  EXPECT_EQ(ctx.run.mzmode.load(), 1);
  for (int i = 0; i < settings_key_count(); ++i) {
    const char* key = settings_key_name(i);
    if (std::strcmp(key, "mzmode") != 0) {
      EXPECT_EQ(value_of(ctx, key), value_of(defaults, key)) << key;
    }
  }
}

TEST(SettingsCatalogue, ValuesAreKeptInTheFieldsWidth) {
  // 259 characters is the longest name kept. One more, in the last case, drops the line and leaves
  // the name empty.
  const std::string name259(259, 'n');
  // Numbers are stored in the field's own width. Unsigned 8-bit fields wrap: 300 - 256 gives 44,
  // and -1 gives 255. Signed 8-bit fields give 255 as -1 and 128 as -128. Colour components are
  // clamped to 0..255 instead. A leading space and a trailing unit are accepted; names keep their
  // spaces.
  const struct {
    std::string line;
    const char* key;
    std::string value; // as write-all would write it back
  } cases[] = {
      {"sound_volume1=300", "sound_volume1", "44"},
      {"keyboard_mode=-1", "keyboard_mode", "255"},
      {"UI_Language=255", "UI_Language", "-1"},
      {"fullscreen_bpp=300", "fullscreen_bpp", "44"},
      {"sound_bit=128", "sound_bit", "-128"},
      {"greencolor_normal_foreground_green=999", "greencolor_normal_foreground_green", "255"},
      {"greencolor_reverse_background_red=-5", "greencolor_reverse_background_red", "0"},
      {"greencolor_normal_background_blue=256", "greencolor_normal_background_blue", "255"},
      {"nowZ80Clock= 6000", "nowZ80Clock", "6000"},
      {"nowZ80Clock=8000MHz", "nowZ80Clock", "8000"},
      {"nowZ80Clock=fast", "nowZ80Clock", "0"}, // present but not a number: no range checks
      {"frameclock_alpha=-5000", "frameclock_alpha", "-5000"},
      {"nowZ80Clock=", "nowZ80Clock", "4000"}, // empty: the default stays
      {"mzmode=7", "mzmode", "7"},
      {"tape_filename=" + name259, "tape_filename", name259},
      {"tape_filename=" + name259 + "x", "tape_filename", ""}, // too long: absent
      {"state_filename= spaced name.mzs ", "state_filename", " spaced name.mzs "},
  };
  // Each case runs twice, through a file read and through settings_apply, each on a fresh context,
  // so the two paths must agree.
  for (const auto& c : cases) {
    MachineContext ctx;
    settings_read_text(ctx, "[BasicSettings]\r\n" + c.line + "\r\n");
    EXPECT_EQ(value_of(ctx, c.key), c.value) << c.line;
    // --set gives the same as the line in the file.
    MachineContext set;
    settings_apply(set, c.line);
    EXPECT_EQ(value_of(set, c.key), c.value) << c.line;
  }
}

// settings_apply returns 1 when it set a field. It returns -1 for a known key whose value is
// refused (empty or too long), leaving the field as it was. It returns 0 for anything that is not
// a key line: wrong case, no '=', an owner key, or a '#' comment.
TEST(SettingsCatalogue, ApplyReportsWhatTheLineDid) {
  MachineContext ctx;
  EXPECT_EQ(settings_apply(ctx, "nowZ80Clock=8000"), 1);
  EXPECT_EQ(ctx.clock.nowZ80Clock, 8000);
  EXPECT_EQ(settings_apply(ctx, "nowZ80Clock="), -1);
  EXPECT_EQ(settings_apply(ctx, "tape_filename=" + std::string(260, 'x')), -1);
  EXPECT_EQ(ctx.clock.nowZ80Clock, 8000);
  // Key names match case-sensitively: nowz80clock is not nowZ80Clock.
  EXPECT_EQ(settings_apply(ctx, "nowz80clock=6000"), 0);
  EXPECT_EQ(settings_apply(ctx, "nowZ80Clock 6000"), 0);
  EXPECT_EQ(settings_apply(ctx, "paste_wait=3"), 0); // kept by its owner, not the context
  EXPECT_EQ(settings_apply(ctx, "#mzmode=1"), 0);
  EXPECT_EQ(ctx.clock.nowZ80Clock, 8000);
  EXPECT_EQ(ctx.run.mzmode.load(), 0);
}

TEST(SettingsCatalogue, EveryKeyRoundTripsToItsOwnField) {
  TempDir dir;
  const std::string path = (dir / "Kite2000QR.ini").string();
  // A value for each key that no other key has, so two keys sharing a field would show.
  MachineContext ctx;
  // Odd indices get -(i+1) and even ones i+1, so every key's number is unique. For example, key 1
  // gets -2 and key 8 gets 9.
  std::vector<std::string> values;
  for (int i = 0; i < settings_key_count(); ++i) {
    const char* key = settings_key_name(i);
    std::string current = value_of(ctx, key);
    // Keys with "filename" in them hold names, so they get a path that contains a space.
    bool is_name = std::strstr(key, "filename") != nullptr;
    values.push_back(is_name ? "/media/" + std::string(key) + "/x y.img"
                             : std::to_string(i % 2 ? -(i + 1) : i + 1));
    // These fields keep an unsigned 8-bit value, so a negative would wrap or clamp and could meet
    // another key's value. 200 + i keeps them positive and distinct.
    if (std::strncmp(key, "greencolor", 10) == 0 || !std::strcmp(key, "keyboard_mode") ||
        !std::strncmp(key, "sound_volume", 12))
      values.back() = std::to_string(200 + i); // unsigned 8-bit
    // Every catalogue key must be settable by --set, and must then differ from its default, or a
    // key mapped to no field would pass unseen.
    ASSERT_EQ(settings_apply(ctx, std::string(key) + "=" + values.back()), 1) << key;
    ASSERT_NE(value_of(ctx, key), current) << key;
  }
  EXPECT_EQ(settings_write_all(&ctx, path), 0);
  MachineContext back;
  settings_read_all(back, path);
  for (int i = 0; i < settings_key_count(); ++i)
    EXPECT_EQ(value_of(back, settings_key_name(i)), values[i]) << settings_key_name(i);

  // A few keys checked against the field itself.
  EXPECT_EQ(back.ui.UI_Language, 1);
  // These values show the catalogue order. UI_Language, 1, is key 0. mzmode, -2, is key 1.
  // sound_bit, 9, is key 8. The colour, 200 + 47, is key 47. tapePitch, 57, is key 56. The count
  // speed, -68, is key 67.
  EXPECT_EQ(back.run.mzmode.load(), -2);
  EXPECT_EQ(back.sound.sound_bit, 9);
  EXPECT_EQ(back.display.greencolor_reverse_background_blue, 247);
  EXPECT_EQ(back.tape.tapePitch, 57);
  EXPECT_EQ(back.tape.tape_countspeed_2500, -68);
  EXPECT_STREQ(back.disk.qd_filename, "/media/qd_filename/x y.img");
  EXPECT_STREQ(back.ui.state_filename, "/media/state_filename/x y.img");
}

TEST(SettingsCatalogue, OwnerKeysReadWithTheirDefaults) {
  TempDir dir;
  const std::string path = (dir / "Kite2000QR.ini").string();
  // With no file, the default given is returned.
  EXPECT_EQ(settings_read_int(path, "paste_wait_cr", 59), 59);
  put_text(path, "[BasicSettings]\r\npaste_wait=\r\npaste_wait_cr=12\r\ndrive2_filename=b.d88\r\n");
  // An empty value also gives the default.
  EXPECT_EQ(settings_read_int(path, "paste_wait", 1), 1);
  EXPECT_EQ(settings_read_int(path, "paste_wait_cr", 59), 12);
  // Starts with stale text, to show that an absent key empties the buffer. The return value is the
  // length read.
  char name[kNameLength] = "stale";
  EXPECT_EQ(settings_read_name(path, "drive1_filename", name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(settings_read_name(path, "drive2_filename", name, sizeof name), 5);
  EXPECT_STREQ(name, "b.d88");
}

TEST(SettingsCatalogue, FailedShutdownWriteKeepsTheOldFile) {
  TempDir dir;
  const fs::path path = dir / "Kite2000QR.ini";
  // A directory at the path makes both the write and the replace fail.
  fs::create_directory(path); // the settings path cannot be read or replaced
  MachineContext ctx;
  EXPECT_NE(settings_write_all(&ctx, path.string()), 0);
  EXPECT_TRUE(fs::is_directory(path));
  settings_read_all(ctx, path.string()); // and reading it keeps every default
  // 4000 is the nowZ80Clock default, so reading the directory changed nothing.
  EXPECT_EQ(ctx.clock.nowZ80Clock, 4000);
}

} // namespace
} // namespace kite::test
