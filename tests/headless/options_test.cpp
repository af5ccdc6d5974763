// The headless runner's command line.
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::headless {
namespace {

// Puts a program name in front as argv[0], so each test lists only real options, then passes the
// count and pointers to parse_options. `args` is taken by value, so the insert leaves the caller's
// list alone.
bool parse(std::vector<const char*> args, Options& o, std::string& error) {
  args.insert(args.begin(), "kite2000-headless");
  return parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

// One command line with every option. The bare "start.mze" at the end is not an option and becomes
// the state file. "80b" must come back as model 1, and a clock of 0 is accepted.
TEST(HeadlessOptions, AcceptsEveryOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--home",    "/tmp/h",   "--model",      "80b",       "--clock",
                     "0",         "--set",    "tapePitch=70", "--set",     "font_select=1",
                     "--seconds", "2.5",      "--realtime",   "--tape",    "a.mzt",
                     "--fd2",     "b.d88",    "--fdd",        "--type",    "RUN",
                     "--type-at", "3",        "--press",      "SPACE@1.5", "--screenshot",
                     "s.png",     "--text",   "--wav",        "o.wav",     "--save-state",
                     "x.mze",     "--status", "--overlay",    "start.mze"},
                    o, error))
      << error;
  EXPECT_EQ(o.home, "/tmp/h");
  EXPECT_EQ(o.model, 1);
  EXPECT_EQ(o.clock_khz, 0);
  // Each `--set` is split at '=' into a key and a value, and the pairs stay in command-line order.
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0], std::make_pair(std::string("tapePitch"), std::string("70")));
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_TRUE(o.realtime);
  EXPECT_EQ(o.tape, "a.mzt");
  // `--fd2` fills the second drive, fd[1], and the first drive stays empty.
  EXPECT_FALSE(o.fd[0]);
  EXPECT_EQ(o.fd[1], "b.d88");
  EXPECT_TRUE(o.fdd);
  EXPECT_EQ(o.type_text, "RUN");
  EXPECT_DOUBLE_EQ(o.type_at, 3.0);
  ASSERT_EQ(o.presses.size(), 1u);
  EXPECT_EQ(o.presses[0].key, "SPACE");
  EXPECT_DOUBLE_EQ(o.presses[0].at, 1.5);
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_TRUE(o.text && o.status && o.overlay);
  EXPECT_EQ(o.wav, "o.wav");
  EXPECT_EQ(o.save_state, "x.mze");
  EXPECT_EQ(o.state_file, "start.mze");
}

// An empty command line runs 5 seconds and types at 1 second. Model, clock, state file and help
// all stay zero or empty.
TEST(HeadlessOptions, Defaults) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({}, o, error));
  EXPECT_DOUBLE_EQ(o.seconds, 5.0);
  EXPECT_DOUBLE_EQ(o.type_at, 1.0);
  EXPECT_FALSE(o.model || o.clock_khz || o.state_file || o.help);
}

// Each case is matched by a part of the error text, so the three clock cases only need "is not a
// clock". A word, 400001 and -1 are all refused.
TEST(HeadlessOptions, RefusesMalformedInput) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--model", "3000"}, "option --model: '3000' is not 2000 or 80b"},
      {{"--clock", "fast"}, "option --clock: 'fast' is not a clock"},
      {{"--clock", "400001"}, "is not a clock"},
      {{"--clock", "-1"}, "is not a clock"},
      {{"--seconds", "-2"}, "is not a number of seconds"},
      {{"--seconds", "nan"}, "is not a number of seconds"},
      {{"--seconds"}, "option --seconds needs a value"},
      {{"--set", "=5"}, "is not KEY=VALUE"},
      {{"--set", "novalue"}, "is not KEY=VALUE"},
      {{"--press", "A"}, "is not KEY@SECONDS"},
      {{"--press", "A@soon"}, "is not KEY@SECONDS"},
      {{"--fd5", "x.d88"}, "unknown option --fd5"},
      {{"one.mze", "two.mze"}, "only one state file"},
  };
  // A fresh Options for each case keeps a half-finished earlier parse from leaking in. The first
  // argument names the case on a failure.
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

} // namespace
} // namespace kite::headless
