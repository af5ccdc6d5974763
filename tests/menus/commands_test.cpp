// The commands: the Alt-key table and keyboard-menu characters, the settings the items
// toggle, the bracketing of dialogs, the file choosers and the routing of dropped files.
#include "commands_fixture.h"
#include "ui/menu_model.h"

#include "cpu/z80.h"
#include "input/paste.h"
#include "tape/tape_image.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// f(n) gives the virtual-key code of function key n: f(1) = 0x70, f(9) = 0x78, f(12) = 0x7B.
constexpr int kF1 = 0x70;
constexpr int f(int n) { return kF1 + n - 1; }

// Each case uses a fresh rig, so posted holds only that key's commands. F5 to F7 return 1 yet post
// nothing, while unlisted keys such as 'A' and '0' return 0.
TEST(AltKeys, PostTheirCommands) {
  struct Case {
    int vk;
    int posted; // 0: taken without a command
  };
  const Case cases[] = {
      {'1', cmd::kKeyCursor2468},
      {'2', cmd::kKeyCursor00135},
      {'3', cmd::kKeyTen0Is00},
      {'4', cmd::kKeyZxTabSpace},
      {'5', cmd::kKeyGrphTab},
      {'6', cmd::kKeyTen123},
      {'B', cmd::k24KHz},
      {'C', cmd::kColor},
      {'D', cmd::kDebugger},
      {'G', cmd::kGreen},
      {'N', cmd::k15KHz},
      {'P', cmd::kPause},
      {f(1), cmd::kPause},
      {f(8), cmd::kStatesSave},
      {f(11), cmd::kReset},
      {f(12), cmd::kIplReset},
      {f(5), 0},
      {f(6), 0},
      {f(7), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    CommandRig r;
    // The second argument 1 marks a key press. A non-press returns 0, as the tape test shows with
    // 'P'.
    EXPECT_EQ(r.commands.alt_key(c.vk, 1), 1);
    EXPECT_EQ(r.host.posted, c.posted ? std::vector<int>{c.posted} : std::vector<int>{});
  }
  CommandRig r;
  for (int vk : {int('A'), int('Z'), int('7'), int('0')})
    EXPECT_EQ(r.commands.alt_key(vk, 1), 0) << vk;
  EXPECT_TRUE(r.host.posted.empty());

  // F4 switches to the other monitor.
  r.commands.alt_key(f(4), 1);
  r.ctx().display.displaymode = 1;
  r.commands.alt_key(f(4), 1);
  EXPECT_EQ(r.host.posted, (std::vector<int>{cmd::kColor, cmd::kGreen}));
}

// F9 lowers the clock by 1000 and F10 raises it by 1000, held between 1000 and 400000. For
// example, 1500 goes to 1000 rather than 500, and 399500 goes to 400000.
TEST(AltKeys, ClockStepsStayWithinTheLimits) {
  struct Case {
    int vk;
    int before, after;
  };
  const Case cases[] = {
      {f(9), 4000, 3000},      {f(9), 1500, 1000},      {f(9), 1000, 1000},
      {f(9), 2000, 1000},      {f(10), 4000, 5000},     {f(10), 399500, 400000},
      {f(10), 400000, 400000}, {f(10), 399000, 400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vk) + " at " + std::to_string(c.before));
    CommandRig r;
    r.ctx().clock.nowZ80Clock = c.before;
    EXPECT_EQ(r.commands.alt_key(c.vk, 1), 1);
    EXPECT_EQ(r.ctx().clock.nowZ80Clock, c.after);
    // Changing nowZ80Clock alone is not enough. The processor's own clock must change with it.
    EXPECT_EQ(z80_get_clock(r.m().cpu), c.after) << "the processor runs at the new clock";
  }
}

// Alt-Enter is still reported as taken while restore_countdown is non-zero, but neither it nor
// kFullScreen reaches the host until the countdown is zero.
TEST(AltKeys, EnterTogglesFullScreenUnlessTheRestoreCountdownRuns) {
  CommandRig r;
  EXPECT_EQ(r.commands.alt_key(0x0D, 1), 1);
  EXPECT_EQ(r.host.toggles, 1);
  r.p.restore_countdown = 20;
  EXPECT_EQ(r.commands.alt_key(0x0D, 1), 1);
  r.commands.command(cmd::kFullScreen);
  EXPECT_EQ(r.host.toggles, 1) << "ignored while the window is being restored";
  r.p.restore_countdown = 0;
  r.commands.command(cmd::kFullScreen);
  EXPECT_EQ(r.host.toggles, 2);
}

// Both 'S' and F3 change soundmode. F2 flips the overlay and asks for both a repaint and a redraw.
// In full screen it also sets extra_passes to 5.
TEST(AltKeys, SoundAndOverlay) {
  CommandRig r;
  for (int vk : {int('S'), f(3)}) {
    const int before = r.ctx().sound.soundmode;
    EXPECT_EQ(r.commands.alt_key(vk, 1), 1);
    EXPECT_NE(r.ctx().sound.soundmode, before);
  }
  r.p.fullscreen = 1;
  EXPECT_EQ(r.commands.alt_key(f(2), 1), 1);
  EXPECT_EQ(r.m().disp.overlay_shown, 1);
  EXPECT_EQ(r.m().disp.repaint_request, 1);
  EXPECT_EQ(r.m().disp.redraw_request, 1);
  EXPECT_EQ(r.p.extra_passes, 5) << "full screen gets its passes";
  r.commands.alt_key(f(2), 1);
  EXPECT_EQ(r.m().disp.overlay_shown, 0);
}

// Worked clock sequence for the menu items: 4000, then up to 5000, then down twice to 3000.
TEST(AltKeys, TheirViewMenuItemsDoTheSame) {
  CommandRig r;
  r.commands.command(cmd::kInfoScreen);
  EXPECT_EQ(r.m().disp.overlay_shown, 1);
  r.commands.command(cmd::kInfoScreen);
  EXPECT_EQ(r.m().disp.overlay_shown, 0);
  r.ctx().display.displaymode = 0;
  r.commands.command(cmd::kMonitorToggle);
  EXPECT_EQ(r.host.posted, std::vector<int>{cmd::kColor});
  r.ctx().clock.nowZ80Clock = 4000;
  r.commands.command(cmd::kClockUp);
  EXPECT_EQ(r.ctx().clock.nowZ80Clock, 5000);
  r.commands.command(cmd::kClockDown);
  r.commands.command(cmd::kClockDown);
  EXPECT_EQ(z80_get_clock(r.m().cpu), 3000);
}

// With no tape, ',', '.' and '/' are still taken (they return 1) but post nothing, and only '\\'
// posts an eject. Locking the loaded tape blocks all four, including the eject.
TEST(MenuCharacters, TapeKeysNeedAnUnlockedTape) {
  CommandRig r;
  // Without a tape only the eject and the clock characters act.
  for (int ch : {',', '.', '/', '\\'}) EXPECT_EQ(r.commands.menu_character(ch), 1);
  EXPECT_EQ(r.host.posted, (std::vector<int>{cmd::kTapeEject}));

  const std::string wav = r.file("t.wav", CommandRig::wave());
  ASSERT_EQ(tape_change(r.m(), wav.c_str(), 1), kTapeWav);
  r.host.posted.clear();
  for (int ch : {',', '.', '/', '\\'}) r.commands.menu_character(ch);
  EXPECT_EQ(r.host.posted, (std::vector<int>{cmd::kTapeRewind, cmd::kTapeFastForward,
                                             cmd::kTapeStop, cmd::kTapeEject}));

  tape_set_lock(r.m(), 1);
  r.host.posted.clear();
  for (int ch : {',', '.', '/', '\\'}) r.commands.menu_character(ch);
  EXPECT_TRUE(r.host.posted.empty()) << "the locked deck takes no manual control";

  // Only key presses take part in the Alt-key table.
  EXPECT_EQ(r.commands.alt_key('P', 0), 0);
  EXPECT_TRUE(r.host.posted.empty());
}

// ']' takes 8000 to 4000. ':' adds 1000, and ';' subtracts 1000 per press, so 5000 becomes 3000
// after two presses. Characters outside the table return 0.
TEST(MenuCharacters, Clock) {
  CommandRig r;
  r.ctx().clock.nowZ80Clock = 8000;
  r.commands.menu_character(']');
  EXPECT_EQ(r.ctx().clock.nowZ80Clock, 4000);
  r.commands.menu_character(':');
  EXPECT_EQ(r.ctx().clock.nowZ80Clock, 5000);
  r.commands.menu_character(';');
  r.commands.menu_character(';');
  EXPECT_EQ(r.ctx().clock.nowZ80Clock, 3000);
  EXPECT_EQ(z80_get_clock(r.m().cpu), 3000);
  EXPECT_EQ(r.commands.menu_character('A'), 0);
  EXPECT_EQ(r.commands.menu_character('<'), 0);
}

// One rig serves every case, so each item is toggled twice to leave the setting as it found it for
// the next case. The check at the end relies on all of them being back at their start.
TEST(Commands, SettingsThatItemsToggle) {
  struct Case {
    int id;
    std::function<int(const MachineContext&)> get;
  };
  const Case cases[] = {
      {cmd::kTapeSpeaker, [](const MachineContext& c) { return int(c.tape.tapespeaker); }},
      {cmd::kTapeDropAutoIpl, [](const MachineContext& c) { return int(c.tape.dropautoipltape); }},
      {cmd::kTapeSounds, [](const MachineContext& c) { return int(c.sound.enable_soundtape); }},
      {cmd::kFdInterface, [](const MachineContext& c) { return int(c.disk.enable_fddif); }},
      {cmd::kFdFast, [](const MachineContext& c) { return int(c.disk.fd_exec_fast); }},
      {cmd::kFdIgnoreCrc, [](const MachineContext& c) { return int(c.disk.fd_ignore_crc); }},
      {cmd::kFdErase17, [](const MachineContext& c) { return int(c.disk.fd_erase_sct17crc); }},
      {cmd::kDropToFd2, [](const MachineContext& c) { return int(c.disk.droptofd2); }},
      {cmd::kFdDropAutoIpl, [](const MachineContext& c) { return int(c.disk.dropautoipl); }},
      {cmd::kFdSounds, [](const MachineContext& c) { return int(c.sound.enable_soundfdd); }},
      {cmd::kEnglishFont, [](const MachineContext& c) { return int(c.display.font_english); }},
      {cmd::kReverseBlank, [](const MachineContext& c) { return int(c.display.consoler_cblank); }},
      {cmd::kVBlankSpecial, [](const MachineContext& c) { return int(c.display.vblankspecial); }},
      {cmd::kForceReadOnly, [](const MachineContext& c) { return int(c.disk.forcereadonly); }},
      {cmd::kAutoInitIo,
       [](const MachineContext& c) { return int(c.memory.enable_autoinitio_reset); }},
      {cmd::kIplMemoryInit, [](const MachineContext& c) { return int(c.memory.iplmemclr); }},
      {cmd::kIplMemoryZero, [](const MachineContext& c) { return int(c.memory.iplmemzclr); }},
      {cmd::kSound, [](const MachineContext& c) { return int(c.sound.soundmode); }},
      {cmd::kSoundInterpolation,
       [](const MachineContext& c) { return int(c.sound.enable_soundtminterpolations); }},
  };
  CommandRig r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Values are compared as truth values because a setting such as soundmode may hold more than 0
    // and 1.
    const int before = c.get(r.ctx()) != 0;
    r.commands.command(c.id);
    EXPECT_EQ(c.get(r.ctx()) != 0, !before);
    r.commands.command(c.id);
    EXPECT_EQ(c.get(r.ctx()) != 0, before);
  }
  // The controller follows its three options.
  r.commands.command(cmd::kFdFast);
  r.commands.command(cmd::kFdErase17);
  EXPECT_EQ(r.m().fdc.fast, 1);
  EXPECT_EQ(r.m().fdc.ignore_crc, 0);
  EXPECT_EQ(r.m().fdc.erase17, 1);
}

// Each case uses a fresh rig with the clock first moved to 5000, so items that set the clock show
// a change. Two values are packed into one number: 1 means ipl_request 1 with mzmode 0, and 11
// means mzmode 1. For kPause, 1 means paused and not stopped.
TEST(Commands, ValuesThatItemsSet) {
  struct Case {
    int id;
    std::function<int(CommandRig&)> get;
    int value;
  };
  const Case cases[] = {
      {cmd::kCounter2000, [](CommandRig& r) { return int(r.ctx().tape.tapecounter_mode); }, 0},
      {cmd::kCounter2500, [](CommandRig& r) { return int(r.ctx().tape.tapecounter_mode); }, 1},
      {cmd::kCounterKbytes, [](CommandRig& r) { return int(r.ctx().tape.tapecounter_mode); }, 2},
      {cmd::kCounterBytes, [](CommandRig& r) { return int(r.ctx().tape.tapecounter_mode); }, 3},
      {cmd::kClock4, [](CommandRig& r) { return z80_get_clock(r.m().cpu); }, 4000},
      {cmd::kClock6, [](CommandRig& r) { return z80_get_clock(r.m().cpu); }, 6000},
      {cmd::kClock8, [](CommandRig& r) { return z80_get_clock(r.m().cpu); }, 8000},
      {cmd::kClock400, [](CommandRig& r) { return r.ctx().clock.nowZ80Clock; }, 400000},
      {cmd::kColor, [](CommandRig& r) { return r.ctx().display.displaymode; }, 1},
      {cmd::kGreen, [](CommandRig& r) { return r.ctx().display.displaymode; }, 0},
      {cmd::k24KHz, [](CommandRig& r) { return int(r.ctx().display.screen_highreso); }, 1},
      {cmd::kWindowX1, [](CommandRig& r) { return r.host.picture_w; }, 640},
      {cmd::kWindowX15, [](CommandRig& r) { return r.host.picture_h; }, 600},
      {cmd::kWindowX2, [](CommandRig& r) { return r.host.picture_w; }, 1280},
      {cmd::kExit, [](CommandRig& r) { return r.host.closes; }, 1},
      {cmd::kModel2000,
       [](CommandRig& r) { return r.ctx().run.ipl_request + 10 * r.ctx().run.mzmode; }, 1},
      {cmd::kModel80B,
       [](CommandRig& r) { return r.ctx().run.ipl_request + 10 * r.ctx().run.mzmode; }, 11},
      {cmd::kReset, [](CommandRig& r) { return r.ctx().run.reset_request.load(); }, 1},
      {cmd::kPause, [](CommandRig& r) { return r.ctx().run.paused + 10 * r.ctx().run.stopped; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CommandRig r;
    r.ctx().clock.nowZ80Clock = 5000;
    r.commands.command(c.id);
    EXPECT_EQ(c.get(r), c.value);
  }
  CommandRig r;
  // kIplReset posts the model command that matches mzmode, kModel2000 for 0 and kModel80B for 1.
  r.commands.command(cmd::kIplReset);
  r.ctx().run.mzmode = 1;
  r.commands.command(cmd::kIplReset);
  EXPECT_EQ(r.host.posted, (std::vector<int>{cmd::kModel2000, cmd::kModel80B}))
      << "IPL reset keeps the model";
  // An unknown command id is ignored and shows no message.
  r.commands.command(12345);
  EXPECT_TRUE(r.front.messages.empty());
}

// Worked cases: kKeyCursor2468 on 0x02 gives 0x01 and on 0x03 gives 0x00. kKeyZxTabSpace on 0x18
// clears only 0x08, giving 0x10. kKeyTen123 on 0x3F clears 0x20, giving 0x1F.
TEST(Commands, KeyDefinitionBits) {
  struct Case {
    uint8_t before;
    int id;
    uint8_t after;
  };
  const Case cases[] = {
      {0x00, cmd::kKeyCursor2468, 0x01},  {0x01, cmd::kKeyCursor2468, 0x00},
      {0x02, cmd::kKeyCursor2468, 0x01},  {0x03, cmd::kKeyCursor2468, 0x00},
      {0x01, cmd::kKeyCursor00135, 0x02}, {0x03, cmd::kKeyCursor00135, 0x00},
      {0x00, cmd::kKeyTen0Is00, 0x04},    {0x10, cmd::kKeyZxTabSpace, 0x08},
      {0x18, cmd::kKeyZxTabSpace, 0x10},  {0x08, cmd::kKeyGrphTab, 0x10},
      {0x00, cmd::kKeyTen123, 0x20},      {0x3F, cmd::kKeyTen123, 0x1F},
  };
  for (const Case& c : cases) {
    CommandRig r;
    r.ctx().ui.keyboard_mode = c.before;
    r.commands.command(c.id);
    EXPECT_EQ(r.ctx().ui.keyboard_mode, c.after) << c.id << " from " << int(c.before);
  }
  // The host key table is rebuilt for the new bits.
  CommandRig r;
  // After the command, all 256 entries of the machine's key table must equal a table built from
  // scratch for mode 0x04.
  r.commands.command(cmd::kKeyTen0Is00);
  KeyTarget expected[256];
  key_build_table(expected, 0x04);
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(r.m().keys.table[k].row, expected[k].row) << k;
    EXPECT_EQ(r.m().keys.table[k].mask, expected[k].mask) << k;
  }
}

// Each item stores its setting (1, 0 or -1) in UI_Language, leaving ui_language at 0, and shows
// the restart message exactly once.
TEST(Commands, LanguageChangesWaitForARestart) {
  struct Case {
    int id;
    int8_t setting;
  };
  for (const Case& c : {Case{cmd::kLanguageJapanese, 1}, Case{cmd::kLanguageEnglish, 0},
                        Case{cmd::kLanguageAuto, -1}}) {
    CommandRig r;
    r.ctx().ui.UI_Language = 5;
    r.commands.command(c.id);
    EXPECT_EQ(r.ctx().ui.UI_Language, c.setting);
    EXPECT_EQ(r.ctx().ui.ui_language, 0) << "the language in force stays";
    EXPECT_EQ(
        r.front.messages,
        std::vector<std::string>{"Kite-2000: Please restart this application after change this"});
  }
}

// Turning interpolation off must not disturb a processor clock that was set to 6000.
TEST(Commands, InterpolationKeepsTheClock) {
  CommandRig r;
  r.ctx().clock.nowZ80Clock = 6000;
  z80_set_clock(r.m().cpu, 6000);
  r.commands.command(cmd::kSoundInterpolation);
  EXPECT_EQ(z80_get_clock(r.m().cpu), 6000);
  EXPECT_EQ(r.ctx().sound.enable_soundtminterpolations, 0);
}

// While any of these dialogs runs, ctx.run.stopped is 1, and it is back at 0 afterwards. The host
// hook is removed once and installed once around each dialog.
TEST(Commands, DialogsAreBracketed) {
  struct Case {
    int id;
    DialogKind kind;
  };
  const Case cases[] = {{cmd::kHardwareSpeed, DialogKind::HardwareSpeed},
                        {cmd::kDeviceConfig, DialogKind::DeviceConfig},
                        {cmd::kAbout, DialogKind::About},
                        {cmd::kTapeSettings, DialogKind::TapeSettings},
                        {cmd::kPasteSettings, DialogKind::PasteSettings},
                        {cmd::kPlugins, DialogKind::Plugins},
                        {cmd::kGettingStarted, DialogKind::GettingStarted},
                        {cmd::kKeyboardMap, DialogKind::KeyboardMap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CommandRig r;
    int stopped_inside = -1;
    r.host.dialog_result = [&](DialogKind) {
      stopped_inside = r.ctx().run.stopped;
      return 2;
    };
    r.commands.command(c.id);
    EXPECT_EQ(r.host.dialogs, std::vector<DialogKind>{c.kind});
    EXPECT_EQ(stopped_inside, 1) << "the machine is held while the dialog is open";
    EXPECT_EQ(r.ctx().run.stopped, 0);
    EXPECT_EQ(r.host.hook_removed, 1);
    EXPECT_EQ(r.host.hook_installed, 1);
  }
  // Dialogs of parts the front end lacks stay closed.
  CommandRig r;
  // With plugins and paste turned off in features, their dialogs never open.
  r.commands.features.plugins = false;
  r.commands.features.paste = false;
  r.commands.command(cmd::kPlugins);
  r.commands.command(cmd::kPasteSettings);
  EXPECT_TRUE(r.host.dialogs.empty());
}

// Only an accepted dialog (result 1) passes nowZ80Clock on to the processor. After a cancel the
// stored field keeps 20000, but the processor stays at 12000.
TEST(Commands, SpeedDialogOkSetsTheProcessorClock) {
  CommandRig r;
  r.host.dialog_result = [&](DialogKind) {
    r.ctx().clock.nowZ80Clock = 12000; // what the dialog stored
    return 1;
  };
  r.commands.command(cmd::kHardwareSpeed);
  EXPECT_EQ(z80_get_clock(r.m().cpu), 12000);

  // Cancelled after storing a field: the value stays but the processor keeps its clock.
  r.host.dialog_result = [&](DialogKind) {
    r.ctx().clock.nowZ80Clock = 20000;
    return 2;
  };
  r.commands.command(cmd::kHardwareSpeed);
  EXPECT_EQ(r.ctx().clock.nowZ80Clock, 20000);
  EXPECT_EQ(z80_get_clock(r.m().cpu), 12000);
}

// menu_loop_begin holds the machine and menu_loop_end releases it. Only in full screen does the
// end also ask for one paint and set extra_passes to 5.
TEST(Commands, MenuLoopHoldsTheMachine) {
  CommandRig r;
  r.commands.menu_loop_begin();
  EXPECT_EQ(r.ctx().run.stopped, 1);
  r.commands.menu_loop_end();
  EXPECT_EQ(r.ctx().run.stopped, 0);
  EXPECT_EQ(r.host.paints, 0) << "in a window nothing is repainted";
  r.p.fullscreen = 1;
  r.commands.menu_loop_begin();
  r.commands.menu_loop_end();
  EXPECT_EQ(r.host.paints, 1);
  EXPECT_EQ(r.p.extra_passes, 5);

  r.host.clipboard = true;
  r.commands.features.paste = false;
  // With the paste feature off, menu_facts reports no clipboard text even though the host has
  // some.
  EXPECT_FALSE(r.commands.menu_facts().clipboard_text) << "no paste: the clipboard is not asked";
  r.commands.features.paste = true;
  EXPECT_TRUE(r.commands.menu_facts().clipboard_text);
  EXPECT_TRUE(r.commands.menu_facts().fullscreen);
}

// Copy and paste each hold the machine only for the length of the host call.
TEST(Commands, ClipboardWithTheMachineHeld) {
  CommandRig r;
  r.commands.command(cmd::kCopy);
  EXPECT_EQ(r.host.copies, 1);
  EXPECT_EQ(r.host.stopped_in_clipboard, 1);
  r.host.stopped_in_clipboard = -1;
  r.commands.command(cmd::kPaste);
  EXPECT_EQ(r.host.pastes, 1);
  EXPECT_EQ(r.host.stopped_in_clipboard, 1);
  EXPECT_EQ(r.ctx().run.stopped, 0);

  // Paste Stop ends a running paste.
  paste_init(r.m());
  paste_start(r.m(), "ABC");
  ASSERT_TRUE(paste_running(r.m()));
  r.commands.command(cmd::kPasteStop);
  // The paste needs ticks to finish after the stop. Up to 200 are allowed, and 0xFF from
  // key_read_all means no key is left held.
  for (int tick = 0; tick < 200 && paste_running(r.m()); ++tick) paste_tick(r.m());
  EXPECT_FALSE(paste_running(r.m())) << "the paste ended within its closing steps";
  EXPECT_EQ(key_read_all(r.m()), 0xFF) << "every key released";
  paste_end(r.m());
}

// The byte 0x5A marks the RAM so a later load can be seen. The first save has no state name yet,
// so it opens a save chooser without a read-only box and defaults to "mze".
TEST(Commands, StatesSavedAndLoadedByMenuAndDrop) {
  CommandRig r;
  const std::string path = (r.dir / "s.mze").string();
  r.ctx().blocks.main_ram[0x1234] = 0x5A;
  r.host.choices = {FileChoice{path, false}};
  r.commands.command(cmd::kStatesSave); // no name yet: Save asks for one
  ASSERT_EQ(r.host.choosers.size(), 1u);
  EXPECT_TRUE(r.host.choosers[0].save);
  EXPECT_FALSE(r.host.choosers[0].read_only_box);
  EXPECT_EQ(r.host.choosers[0].default_extension, "mze");
  ASSERT_TRUE(std::filesystem::exists(path))
      << (r.front.messages.empty() ? "" : r.front.messages[0]);

  r.ctx().blocks.main_ram[0x1234] = 0;
  // Dropping the file loads it and records its path as the state name.
  r.commands.drop_files({path});
  EXPECT_EQ(r.ctx().blocks.main_ram[0x1234], 0x5A) << "the dropped state was loaded";
  EXPECT_EQ(std::string(r.ctx().ui.state_filename), path);

  r.ctx().blocks.main_ram[0x1234] = 0;
  r.host.choices = {FileChoice{path, false}};
  r.commands.command(cmd::kStatesLoad);
  EXPECT_EQ(r.host.choosers.back().filter_index, 1);
  EXPECT_FALSE(r.host.choosers.back().save);
  EXPECT_EQ(r.ctx().blocks.main_ram[0x1234], 0x5A);

  // While the IPL runs a save is refused with its message.
  r.ctx().run.run_state = 1;
  r.front.messages.clear();
  r.commands.command(cmd::kStatesSaveAs);
  EXPECT_EQ(r.front.messages.size(), 1u);
  EXPECT_EQ(r.ctx().run.stopped, 0);
}

// The filter index is 1-based and chosen by the name's extension, ignoring case. An unknown
// extension gets the last filter and no default extension: "b.txt" gives index 9, which is "*.*".
TEST(FileChoosers, FilterAndDefaultExtensionFollowTheCurrentName) {
  struct Case {
    const char* current;
    int index;
    const char* extension;
  };
  // Filter 1 is every tape image, the choice while there is no name yet.
  const Case tape[] = {
      {"", 1, "mzt"},      {"/a/b.MZT", 2, "mzt"},     {"b.mzf", 3, "mzf"}, {"b.mtw", 4, "mtw"},
      {"b.Mti", 5, "mti"}, {"b.dat", 6, "dat"},        {"b.wav", 7, "wav"}, {"b.HEX", 8, "hex"},
      {"b.txt", 9, ""},    {"/a.mzt/noext", 1, "mzt"},
  };
  for (const Case& c : tape) {
    const FileChooserRequest s = tape_file_chooser(c.current);
    EXPECT_EQ(s.filter_index, c.index) << c.current;
    EXPECT_EQ(s.default_extension, c.extension) << c.current;
    EXPECT_EQ(s.initial_path, c.current);
  }
  const FileChooserRequest t = tape_file_chooser("");
  EXPECT_EQ(t.title, "Select a tape image file");
  ASSERT_EQ(t.filters.size(), 9u);
  EXPECT_EQ(t.filters[0], std::make_pair(std::string("All tape images"),
                                         std::string("*.mzt;*.mzf;*.mtw;*.mti;*.dat;*.wav;*.hex")));
  EXPECT_EQ(t.filters[2].first, "MZ tape for Foreign emulators (*.mzf)");
  EXPECT_EQ(t.filters[8].second, "*.*");
  // The first filter covers every extension the deck reads, and nothing else.
  for (const char* name : {"a.mzt", "a.mzf", "a.mtw", "a.mti", "a.dat", "a.wav", "a.hex"}) {
    EXPECT_EQ(file_kind(name), FileKind::Tape) << name;
    EXPECT_NE(t.filters[0].second.find(std::string("*.") + file_extension_lower(name)),
              std::string::npos)
        << name;
  }

  const Case disk[] = {
      {"", 1, "d88"},    {"x.d88", 2, "d88"}, {"x.D20", 2, "d20"}, {"x.d77", 2, "d77"},
      {"x.2D", 3, "2d"}, {"x.dsk", 4, "dsk"}, {"x.img", 5, ""},
  };
  for (const Case& c : disk) {
    // The drive argument counts from 0, so 2 appears in the title as "drives 3".
    const FileChooserRequest s = disk_file_chooser(2, c.current);
    EXPECT_EQ(s.filter_index, c.index) << c.current;
    EXPECT_EQ(s.default_extension, c.extension) << c.current;
  }
  const FileChooserRequest d = disk_file_chooser(2, "");
  EXPECT_EQ(d.title, "Select a disk image file for drives 3");
  EXPECT_EQ(d.filters[0], std::make_pair(std::string("All disk images"),
                                         std::string("*.d88;*.d20;*.d77;*.2d;*.dsk")));
  EXPECT_EQ(d.filters[1], std::make_pair(std::string("Disk images D88 (*.d88 *.d20 *.d77)"),
                                         std::string("*.d88;*.d20;*.d77")));
}

// The current name "old.mti" makes the chooser open on filter 5. The ticked read-only box loads
// the tape without write access.
TEST(FileChoosers, TapeChangeOrExec) {
  CommandRig r;
  const std::string wav = r.file("t.wav", CommandRig::wave());
  std::snprintf(r.ctx().tape.tape_filename, kNameLength, "%s",
                (r.dir / "old.mti").string().c_str());
  r.host.choices = {FileChoice{wav, true}};
  r.commands.command(cmd::kTapeChange);
  ASSERT_EQ(r.host.choosers.size(), 1u);
  EXPECT_EQ(r.host.choosers[0].filter_index, 5) << "opens on the current name's kind";
  EXPECT_EQ(std::string(r.ctx().tape.tape_filename), wav);
  EXPECT_EQ(tape_is_loaded(r.m()), 1);
  EXPECT_EQ(tape_is_writable(r.m()), 0) << "the read-only box was ticked";
  EXPECT_EQ(r.ctx().run.stopped, 0);

  // A file that is no tape image.
  r.host.choices = {FileChoice{r.file("notes.txt", {'x'}), false}};
  r.commands.command(cmd::kTapeChange);
  EXPECT_EQ(r.front.messages,
            std::vector<std::string>{"Kite-2000: A unknown type extentions filename found"});

  // Cancelled: nothing changes.
  const std::string before = r.ctx().tape.tape_filename;
  // The choices queue is now empty, so the chooser counts as cancelled.
  r.commands.command(cmd::kTapeChange);
  EXPECT_EQ(std::string(r.ctx().tape.tape_filename), before);
}

// disk_drive_state reads 0 for an empty drive, 1 for a loaded image and 2 for a modified one.
TEST(FileChoosers, DiskChange) {
  CommandRig r;
  const std::string d88 = r.file("a.d88", CommandRig::empty_d88());
  r.host.choices = {FileChoice{d88, false}};
  r.commands.command(cmd::kDiskChange3); // drive 3
  ASSERT_EQ(r.host.choosers.size(), 1u);
  EXPECT_EQ(r.host.choosers[0].title, "Select a disk image file for drives 3");
  EXPECT_EQ(disk_drive_state(r.m(), 2), 1);
  EXPECT_EQ(disk_loaded_file_name(r.m(), 2), d88);
  EXPECT_TRUE(disk_is_loaded_writable(r.m(), 2));

  struct Case {
    std::string name;
    const char* message;
  };
  const Case refused[] = {{"a.img", "Kite-2000: A unknown extention filename found"},
                          {"noext", "Kite-2000: A no extentions filename specified"},
                          {"folder.d88", "DISK UNIT: {path}: Disk image file read open error (Is a "
                                         "directory)"}};
  for (const Case& c : refused) {
    r.front.messages.clear();
    const std::string path =
        c.name == "folder.d88" ? (r.dir / c.name).string() : r.file(c.name, {0});
    if (c.name == "folder.d88") std::filesystem::create_directory(path);
    r.host.choices = {FileChoice{path, false}};
    r.commands.command(cmd::kDiskChange3);
    std::string message = c.message;
    if (const size_t at = message.find("{path}"); at != std::string::npos)
      message.replace(at, 6, path);
    EXPECT_EQ(r.front.messages, std::vector<std::string>{message});
    EXPECT_EQ(disk_drive_state(r.m(), 2), 1) << "the old disk stays in the drive";
    EXPECT_EQ(disk_loaded_file_name(r.m(), 2), d88);
  }

  // A modified image: Cancel at the write-back question ends the command before the chooser.
  r.host.choices = {FileChoice{d88, true}};
  r.commands.command(cmd::kDiskChange3);
  EXPECT_FALSE(disk_is_loaded_writable(r.m(), 2)) << "read-only box";
  r.m().disk.drive[2].modified = 1;
  r.front.messages.clear();
  r.front.answers = {kIdCancel};
  // Cancel at the write-back question must stop the command before any chooser is opened, so the
  // chooser count stays the same.
  const size_t choosers = r.host.choosers.size();
  r.commands.command(cmd::kDiskChange3);
  EXPECT_EQ(r.host.choosers.size(), choosers);
  EXPECT_EQ(r.front.messages.size(), 1u);
  EXPECT_EQ(disk_drive_state(r.m(), 2), 2) << "the modified image stays";

  // Eject asks the same question; No empties the drive.
  r.front.answers = {kIdNo};
  r.commands.command(cmd::kDiskEject3);
  EXPECT_EQ(disk_drive_state(r.m(), 2), 0);
  EXPECT_EQ(r.ctx().run.stopped, 0);
}

// Only the first dropped path is used: the disk loads into drive 1 and the tape stays empty. An
// empty list does nothing and leaves the machine running.
TEST(DroppedFiles, OnlyTheFirstCounts) {
  CommandRig r;
  const std::string d88 = r.file("a.d88", CommandRig::empty_d88());
  const std::string wav = r.file("t.wav", CommandRig::wave());
  r.commands.drop_files({d88, wav});
  EXPECT_EQ(disk_drive_state(r.m(), 0), 1);
  EXPECT_EQ(tape_is_loaded(r.m()), 0);
  r.commands.drop_files({});
  EXPECT_EQ(r.ctx().run.stopped, 0);
}

// A fresh rig per case. Disk cases get the empty D88 header, "b.2d" gets 4096 raw bytes, tape
// cases get the wave, and any other name gets three bytes. "missing.d88" is never written.
TEST(DroppedFiles, Routing) {
  struct Case {
    const char* what;
    std::string name;
    std::function<void(MachineContext&)> settings;
    int drive;       // the drive that got the image, -1 none
    bool tape;       // the deck got the tape
    int ipl_request; // an IPL reset was asked for
    const char* message;
  };
  auto none = [](MachineContext&) {};
  const std::vector<Case> cases = {
      {"D88 to drive 1 with auto IPL", "a.d88", none, 0, false, 1, nullptr},
      {"upper-case D88 with drop to FD2: drive 2 and no IPL", "A.D88",
       [](MachineContext& c) { c.disk.droptofd2 = 1; }, 1, false, 0, nullptr},
      {"2D without auto IPL", "b.2d", [](MachineContext& c) { c.disk.dropautoipl = 0; }, 0, false,
       0, nullptr},
      {"WAV, floppy interface off: IPL", "t.WAV", none, -1, true, 1, nullptr},
      {"WAV, interface on, a program runs: IPL", "t.wav",
       [](MachineContext& c) {
         c.disk.enable_fddif = 1;
         c.run.run_state = 0;
       },
       -1, true, 1, nullptr},
      {"WAV, interface on, the IPL runs: no IPL", "t.wav",
       [](MachineContext& c) {
         c.disk.enable_fddif = 1;
         c.run.run_state = 1;
       },
       -1, true, 0, nullptr},
      {"WAV without tape auto IPL", "t.wav", [](MachineContext& c) { c.tape.dropautoipltape = 0; },
       -1, true, 0, nullptr},
      {"no extension", "noext", none, -1, false, 0, "Kite-2000: A no extentions filename found"},
      {"unknown extension", "x.txt", none, -1, false, 0,
       "Kite-2000: A unknown type extentions filename found"},
      {"Quick Disk without a board", "q.q20", none, -1, false, 0,
       "Kite-2000: No Quick Disk board is installed"},
      {"a disk image that cannot be read starts nothing", "missing.d88", none, -1, false, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandRig r;
    c.settings(r.ctx());
    std::vector<uint8_t> bytes = {1, 2, 3};
    if (c.name == "a.d88" || c.name == "A.D88" || c.name == "b.2d") bytes = CommandRig::empty_d88();
    if (c.name == "b.2d") bytes.assign(4096, 0xE5);
    if (c.tape) bytes = CommandRig::wave();
    const std::string path =
        c.name == "missing.d88" ? (r.dir / c.name).string() : r.file(c.name, bytes);
    r.commands.drop_files({path});
    // Only drives 0 and 1 are checked, since dropping routes only to these two.
    for (int d = 0; d < 2; ++d) EXPECT_EQ(disk_drive_state(r.m(), d) != 0, d == c.drive) << d;
    EXPECT_EQ(tape_is_loaded(r.m()) != 0, c.tape);
    if (c.tape) {
      EXPECT_EQ(std::string(r.ctx().tape.tape_filename), path);
      EXPECT_EQ(tape_is_writable(r.m()), 1);
    }
    EXPECT_EQ(r.ctx().run.ipl_request, c.ipl_request);
    if (c.message) {
      EXPECT_EQ(r.front.messages, std::vector<std::string>{c.message});
    } else if (c.drive >= 0 || c.tape) {
      EXPECT_TRUE(r.front.messages.empty());
    }
    EXPECT_EQ(r.ctx().run.stopped, 0);
  }
}

// forcereadonly applies to both routes: the disk loads without write access and so does the tape.
TEST(DroppedFiles, ForceReadOnly) {
  CommandRig r;
  r.ctx().disk.forcereadonly = 1;
  r.commands.drop_files({r.file("a.d88", CommandRig::empty_d88())});
  EXPECT_FALSE(disk_is_loaded_writable(r.m(), 0));
  r.commands.drop_files({r.file("t.wav", CommandRig::wave())});
  EXPECT_EQ(tape_is_writable(r.m()), 0);
}

TEST(DroppedFiles, ANameTooLongIsRefused) {
  CommandRig r;
  // The 300-character name is refused before any load, so tape_filename stays empty.
  const std::string path = "/" + std::string(300, 'a') + ".wav";
  r.commands.drop_files({path});
  EXPECT_EQ(r.front.messages,
            std::vector<std::string>{std::string("Kite-2000: ") + kMsgNameTooLong});
  EXPECT_EQ(r.ctx().tape.tape_filename[0], 0);
}

} // namespace
} // namespace kite::test
