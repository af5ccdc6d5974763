// The cassette tape settings dialog's logic: what it opens with, OK, CANCEL and Default.
#include "machine/context.h"
#include "ui/tape_settings.h"

#include <gtest/gtest.h>

namespace kite {
namespace {

void customise(MachineContext& c) {
  c.tape.tapePitch = 75;
  c.tape.tapeThreshold = 140;
  c.tape.amplitudeRange = 30;
  c.tape.writeThreshold = 120;
  c.tape.tapemode_reverse = 1;
  c.tape.tapeff_ignore = 1;
  c.tape.tapewrite_interpolation = 0;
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
  c.tape.tapePitch = 255;
  c.tape.tapeThreshold = 0;
  c.tape.amplitudeRange = 500;
  c.tape.writeThreshold = -3;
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
  EXPECT_EQ(c.tape.tapePitch, 75);
  EXPECT_EQ(c.tape.tapewrite_interpolation, 0);

  // Default changes only the controls, and stays open.
  EXPECT_EQ(tape_settings_button(d, c, kTapeSettingsDefault), 0);
  EXPECT_EQ(c.tape.tapePitch, 75);
  const int defaults[4] = {60, 128, 64, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.slider[i], defaults[i]);
  for (bool check : d.check) EXPECT_FALSE(check);

  // OK stores everything.
  tape_settings_set_slider(d, 3, 150);
  EXPECT_EQ(tape_settings_button(d, c, kTapeSettingsOk), 1);
  EXPECT_EQ(c.tape.tapePitch, 60);
  EXPECT_EQ(c.tape.tapeThreshold, 128);
  EXPECT_EQ(c.tape.amplitudeRange, 64);
  EXPECT_EQ(c.tape.writeThreshold, 150);
  EXPECT_EQ(c.tape.tapemode_reverse, 0);
  EXPECT_EQ(c.tape.tapeff_ignore, 0);
  EXPECT_EQ(c.tape.tapewrite_interpolation, 0);
}

} // namespace
} // namespace kite
