// The cassette tape settings dialog's logic: what it opens with, OK, CANCEL and Default.
#include "machine/context.h"
#include "ui/tape_settings.h"

#include <gtest/gtest.h>

namespace kite {
namespace {

void customise(MachineContext& c) {
  c.tapePitch = 75;
  c.tapeThreshold = 140;
  c.amplitudeRange = 30;
  c.writeThreshold = 120;
  c.tapemode_reverse = 1;
  c.tapeff_ignore = 1;
  c.tapewrite_interpolation = 0;
}

TEST(TapeSettingsDialog, OpensWithTheSettingsInsideTheRanges) {
  MachineContext c;
  customise(c);
  TapeSettingsDialog d = tape_settings_open(c);
  EXPECT_EQ(d.slider[0], 75);
  EXPECT_EQ(tape_settings_box_text(d, 1), "140");
  EXPECT_TRUE(d.check[0]);
  EXPECT_TRUE(d.check[1]);
  EXPECT_FALSE(d.check[2]);

  // Values only an MTW header or a hand-edited file can give sit at the slider's end.
  c.tapePitch = 255;
  c.tapeThreshold = 0;
  c.amplitudeRange = 500;
  c.writeThreshold = -3;
  d = tape_settings_open(c);
  EXPECT_EQ(d.slider[0], 110);
  EXPECT_EQ(d.slider[1], 40);
  EXPECT_EQ(d.slider[2], 127);
  EXPECT_EQ(d.slider[3], 40);
  tape_settings_set_slider(d, 2, 0);
  EXPECT_EQ(tape_settings_box_text(d, 2), "1");
}

TEST(TapeSettingsDialog, Buttons) {
  MachineContext c;
  customise(c);
  TapeSettingsDialog d = tape_settings_open(c);
  tape_settings_set_slider(d, 0, 90);
  d.check[2] = true;

  // CANCEL keeps the settings.
  EXPECT_EQ(tape_settings_button(d, c, kTapeSettingsCancel), 1);
  EXPECT_EQ(c.tapePitch, 75);
  EXPECT_EQ(c.tapewrite_interpolation, 0);

  // Default changes only the controls, and stays open.
  EXPECT_EQ(tape_settings_button(d, c, kTapeSettingsDefault), 0);
  EXPECT_EQ(c.tapePitch, 75);
  const int defaults[4] = {60, 128, 64, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.slider[i], defaults[i]);
  for (bool check : d.check) EXPECT_FALSE(check);

  // OK stores everything.
  tape_settings_set_slider(d, 3, 150);
  EXPECT_EQ(tape_settings_button(d, c, kTapeSettingsOk), 1);
  EXPECT_EQ(c.tapePitch, 60);
  EXPECT_EQ(c.tapeThreshold, 128);
  EXPECT_EQ(c.amplitudeRange, 64);
  EXPECT_EQ(c.writeThreshold, 150);
  EXPECT_EQ(c.tapemode_reverse, 0);
  EXPECT_EQ(c.tapeff_ignore, 0);
  EXPECT_EQ(c.tapewrite_interpolation, 0);
}

} // namespace
} // namespace kite
