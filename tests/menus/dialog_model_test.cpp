// The settings dialogs' logic: what opening shows, Default, and OK's checks in their order,
// with the values accepted before a failing field kept.
#include "machine/context.h"
#include "ui/device_dialog_model.h"
#include "ui/speed_dialog_model.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Opening shows the clock in MHz, so 8000 becomes "8". Default rewrites only the text fields. OK
// then parses and stores them, turning "4" into 4000.
TEST(SpeedDialog, OpensWithTheSettingsAndDefaults) {
  MachineContext ctx;
  ctx.clock.nowZ80Clock = 8000;
  ctx.memory.memory_waitgramclock_w = 40;
  ctx.sound.frameclock_alpha = -12;
  SpeedDialog d = speed_dialog_open(ctx);
  EXPECT_EQ(d.text, (std::array<std::string, 8>{"8", "17", "17", "34", "40", "34", "34", "-12"}));
  // clock_max_mhz is 400 with the context's default maximum.
  EXPECT_EQ(d.clock_max_mhz, 400);
  speed_dialog_default(d);
  EXPECT_EQ(d.text, (std::array<std::string, 8>{"4", "17", "17", "34", "34", "34", "34", "0"}));
  EXPECT_EQ(ctx.clock.nowZ80Clock, 8000) << "Default stores nothing";
  EXPECT_EQ(speed_dialog_ok(d, ctx), "");
  EXPECT_EQ(ctx.clock.nowZ80Clock, 4000);
  EXPECT_EQ(ctx.memory.memory_waitgramclock_w, 34);
  EXPECT_EQ(ctx.sound.frameclock_alpha, 0);
}

// The check box "Exact Z80" shows Z80Exact, Default clears it, and OK stores it only once every
// field has passed.
TEST(SpeedDialog, ExactZ80CheckBox) {
  MachineContext ctx;
  ctx.clock.Z80Exact = 1;
  SpeedDialog d = speed_dialog_open(ctx);
  EXPECT_TRUE(d.exact_z80);
  speed_dialog_default(d);
  EXPECT_FALSE(d.exact_z80);
  // A failing field 1 stops OK before Z80Exact is stored.
  d.text[1] = "0";
  EXPECT_NE(speed_dialog_ok(d, ctx), "");
  EXPECT_EQ(ctx.clock.Z80Exact, 1) << "a refused OK leaves the processor alone";
  d.text[1] = "17";
  EXPECT_EQ(speed_dialog_ok(d, ctx), "");
  EXPECT_EQ(ctx.clock.Z80Exact, 0);
}

// Accepted ranges: field 0 runs from 1 up to clock_max_mhz (400 here), fields 1 to 6 from 1 to
// 1000, and field 7 from -5000 to 5000. " 12MHz" and "+25" are read by their leading number.
// "12345678901" is cut to 1234567890, which is over 1000.
TEST(SpeedDialog, EachFieldIsCheckedInItsOrder) {
  struct Case {
    int field;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {0, "400", true},   {0, "401", false},         {0, "1", true},      {0, "0", false},
      {0, "", false},     {0, "abc", false},         {0, " 12MHz", true}, {1, "0", false},
      {1, "1001", false}, {1, "1000", true},         {2, "0", false},     {3, "1001", false},
      {4, "0", false},    {5, "1001", false},        {6, "-1", false},    {6, "1", true},
      {7, "-5000", true}, {7, "5000", true},         {7, "5001", false},  {7, "-5001", false},
      {7, "+25", true},   {1, "12345678901", false}, // read as its first ten characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
    MachineContext ctx;
    SpeedDialog d = speed_dialog_open(ctx);
    d.text[c.field] = c.text;
    const std::string message = speed_dialog_ok(d, ctx);
    // A refusal returns the message of the field that failed, taken from kSpeedFieldTable.
    EXPECT_EQ(message, c.accepted ? "" : kSpeedFieldTable[c.field].message);
  }
}

// OK stores fields in order and stops at the first failure. Field 0 stores 12000 and field 1
// stores 20. Field 2 fails, so its value stays 17, and field 3's "99" is never read, leaving 34.
TEST(SpeedDialog, ValuesBeforeTheFailingFieldStayStored) {
  MachineContext ctx;
  SpeedDialog d = speed_dialog_open(ctx);
  d.text[0] = "12";
  d.text[1] = "20";
  d.text[2] = "1001";
  d.text[3] = "99";
  EXPECT_EQ(speed_dialog_ok(d, ctx), "Text V-RAM write wait value range error (1-1000)");
  EXPECT_EQ(ctx.clock.nowZ80Clock, 12000);
  EXPECT_EQ(ctx.memory.memory_waittvramclock_r, 20);
  EXPECT_EQ(ctx.memory.memory_waittvramclock_w, 17) << "the failing field keeps its value";
  EXPECT_EQ(ctx.memory.memory_waitgramclock_r, 34) << "fields after it are not read";
}

TEST(SpeedDialog, ClockFollowsTheMaximum) {
  MachineContext ctx;
  // A maximum of 8500 gives 8 MHz once cut to whole units, so "9" is refused and "8" stores 8000.
  ctx.clock.z80MaxClock = 8500;
  SpeedDialog d = speed_dialog_open(ctx);
  EXPECT_EQ(d.clock_max_mhz, 8);
  d.text[0] = std::string(1, '9');
  EXPECT_EQ(speed_dialog_ok(d, ctx), "System clock value range error");
  d.text[0] = std::string(1, '8');
  EXPECT_EQ(speed_dialog_ok(d, ctx), "");
  EXPECT_EQ(ctx.clock.nowZ80Clock, 8000);
}

// A mode with refresh 0 is listed without a Hz part, as the resolution items show.
std::vector<DisplayDevice> devices() {
  std::vector<DisplayDevice> list(1);
  list[0].name = "Default";
  list[0].modes = {{640, 480, 0}, {800, 600, 60}};
  return list;
}

// The volume bar runs the other way from the volume, so volume 100 shows as bar 0. Resolution
// items start with "Auto", so stored resolution 2 selects "800 x 600 (60Hz)". Bits 8 and BPP 32
// open as index 1.
TEST(DeviceDialog, OpensWithTheSettings) {
  MachineContext ctx;
  ctx.sound.sound_bit = 8;
  ctx.sound.sound_volume1 = 100;
  ctx.sound.sound_volume2 = 0;
  ctx.display.fullscreen_resolution = 2;
  ctx.display.fullscreen_bpp = 32;
  DeviceDialog d = device_dialog_open(ctx, devices());
  EXPECT_EQ(d.play_buffer, "200");
  EXPECT_EQ(d.delay, "500");
  EXPECT_EQ(d.frequency, "62000");
  EXPECT_EQ(d.bits, 1);
  EXPECT_EQ(d.volume_bar[0], 0) << "the top of the bar is loudest";
  EXPECT_EQ(d.volume_bar[1], 100);
  EXPECT_EQ(device_dialog_volume(d, 0), 100);
  EXPECT_EQ(device_dialog_volume(d, 1), 0);
  EXPECT_EQ(d.device_items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d.device, 0);
  EXPECT_EQ(d.resolution_items,
            (std::vector<std::string>{"Auto", "640 x 480", "800 x 600 (60Hz)"}));
  EXPECT_EQ(d.resolution, 2);
  EXPECT_EQ(d.bpp, 1);

  // Default sets the selections to index 0, which OK stores as 16 bits, 16 BPP and resolution 0.
  device_dialog_default(d);
  EXPECT_EQ(d.bits, 0);
  EXPECT_EQ(device_dialog_volume(d, 0), 75);
  EXPECT_EQ(device_dialog_volume(d, 1), 95);
  EXPECT_EQ(d.resolution, 0);
  EXPECT_EQ(ctx.sound.sound_bit, 8) << "Default stores nothing";
  EXPECT_EQ(device_dialog_ok(d, ctx), "");
  EXPECT_EQ(ctx.sound.sound_bit, 16);
  EXPECT_EQ(ctx.sound.sound_volume1, 75);
  EXPECT_EQ(ctx.display.fullscreen_resolution, 0);
  EXPECT_EQ(ctx.display.fullscreen_bpp, 16);
}

// Ranges shown: play buffer 10 to 1000, delay up to 1000 with empty refused, and frequency 1000 to
// 192000. Each selection fails at -1.
TEST(DeviceDialog, Validation) {
  struct Case {
    const char* what;
    void (*edit)(DeviceDialog&);
    const char* message; // empty: accepted
  };
  const Case cases[] = {
      {"play buffer 9", [](DeviceDialog& d) { d.play_buffer = std::string(1, '9'); },
       "Sound Play Buffers (Time) value range error"},
      {"play buffer 10", [](DeviceDialog& d) { d.play_buffer = "10"; }, ""},
      {"play buffer 1001", [](DeviceDialog& d) { d.play_buffer = "1001"; },
       "Sound Play Buffers (Time) value range error"},
      {"delay 1000", [](DeviceDialog& d) { d.delay = "1000"; }, ""},
      {"delay empty", [](DeviceDialog& d) { d.delay = ""; }, "Sound Delay Times value range error"},
      {"frequency 999", [](DeviceDialog& d) { d.frequency = "999"; },
       "Sound Frequency value range error"},
      {"frequency 192000", [](DeviceDialog& d) { d.frequency = "192000"; }, ""},
      {"frequency 192001", [](DeviceDialog& d) { d.frequency = "192001"; },
       "Sound Frequency value range error"},
      {"no bits", [](DeviceDialog& d) { d.bits = -1; }, "Sound bits select error"},
      {"no device", [](DeviceDialog& d) { d.device = -1; }, "Display device select error"},
      {"no resolution", [](DeviceDialog& d) { d.resolution = -1; },
       "Display resolution select error"},
      {"no BPP", [](DeviceDialog& d) { d.bpp = -1; }, "Display BPP select error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineContext ctx;
    DeviceDialog d = device_dialog_open(ctx, devices());
    c.edit(d);
    EXPECT_EQ(device_dialog_ok(d, ctx), c.message);
  }
}

// The delay "5" fails after the play buffer has stored 20, and the frequency after it is never
// read, so it stays 62000.
TEST(DeviceDialog, AcceptedValuesStayWhenALaterOneFails) {
  MachineContext ctx;
  DeviceDialog d = device_dialog_open(ctx, devices());
  d.play_buffer = "20";
  d.delay = std::string(1, '5');
  d.frequency = "44100";
  EXPECT_EQ(device_dialog_ok(d, ctx), "Sound Delay Times value range error");
  // The user cancels now: the new play buffer stays for the next sound restart.
  EXPECT_EQ(ctx.sound.sound_playbuffer_ms, 20);
  EXPECT_EQ(ctx.sound.sound_delaytime_ms, 500);
  EXPECT_EQ(ctx.sound.sound_freq, 62000);

  // A stored device the list does not hold opens without a selection and fails after the
  // sound values were stored.
  ctx.display.fullscreen_device = 3;
  d = device_dialog_open(ctx, devices());
  EXPECT_EQ(d.device, -1);
  d.volume_bar[0] = 40;
  EXPECT_EQ(device_dialog_ok(d, ctx), "Display device select error");
  EXPECT_EQ(ctx.sound.sound_volume1, 60);
}

} // namespace
} // namespace kite::test
