// The music unit as the host loads it: the built-in synthesizer rendering a strobed note into
// the recording audio device, the tempo clock on the machine's time (and on a thread of its own
// in the desktop program) and the tempo set through the dialog, the unit without any output (one
// line on stderr, no message box), and a Z80 program through the headless runner whose WAV carries
// its note, the same on every run.
#include "common/byte_order.h"
#include "host/board_host.h"
#include "midi_ports.h"
#include "pitch.h"
#include "sound/audio_record.h"
#include "sound/sound.h"
#include "support/board_slots_rig.h"
#include "support/headless_run.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace kite::test {
namespace {

constexpr const char* kSection = "[31DD2499-F757-481B-9BCA-434D55383030]\r\n";
constexpr int kMiddleC = 60;

struct Boxes : FrontEnd {
  int shown = 0;
  int message_box(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    return ++shown, kIdOk;
  }
};

// The board in slot 0 with its timer on the machine's clock and, when `audio`, the recording
// audio device as the program's output.
class MusicRig : public BoardSlotsRig {
public:
  RecordingAudioOut audio;
  Boxes boxes;
  std::string err; // what the board printed while it loaded
  int64_t now = 0;

  MusicRig(bool with_audio, const std::string& settings) : BoardSlotsRig(KITE_MUSICBOX, kSection) {
    sections = settings;
    tm.m.frontend = &boxes;
    tm.m.boards.show_errors = true;
    tm.m.boards.timer_clock = BoardTimerClock::Machine;
    if (with_audio) {
      tm.m.sound.out = &audio;
      sound_start(tm.m);
    }
    ::testing::internal::CaptureStderr();
    load();
    err = ::testing::internal::GetCapturedStderr();
  }
  ~MusicRig() {
    finalize();
    if (tm.m.sound.out) sound_end(tm.m);
    tm.m.sound.out = nullptr;
  }
  // Lets `ms` of the machine's time pass for the board's timer.
  void pass(int ms) {
    now += ms;
    for (int64_t due; (due = board_timers_next_due(tm.m)) <= now;) board_timers_fire(tm.m, due);
    board_timers_fire(tm.m, now);
  }
  void strobe(uint8_t channel) {
    out(0x9A, static_cast<uint8_t>(channel << 1 | 1));
    out(0x9A, static_cast<uint8_t>(channel << 1));
  }
};

TEST(MusicBox, BuiltInSynthesizerPlaysTheStrobedNoteIntoTheAudioDevice) {
  MusicRig r(true, "MidiOut=built-in\r\n");
  ASSERT_EQ(r.audio.rate, 62000);
  EXPECT_NE(r.err.find("MIDI output: built-in synthesizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.tm.m.boards.timer[0].period_ms, 10) << "120 beats a minute";
  // Nothing sounds before a note.
  r.pass(20);
  EXPECT_EQ(rms(r.audio.render_sources(r.audio.rate / 10)), 0);
  r.out(0x98, 0x24); // middle C, key on
  r.strobe(1);
  r.pass(20); // the next even tick sends it
  const std::vector<int16_t> sound = r.audio.render_sources(r.audio.rate / 2);
  EXPECT_GT(rms(sound), 300);
  EXPECT_EQ(dominant_note(sound, r.audio.rate), kMiddleC);
  // The program's sound switch silences it.
  r.tm.m.ctx.sound.soundmode = 0;
  EXPECT_EQ(rms(r.audio.render_sources(r.audio.rate / 10)), 0);
  r.tm.m.ctx.sound.soundmode = 1;
  // Key off: the note dies away.
  r.out(0x98, 0xA4);
  r.strobe(1);
  r.pass(20);
  r.audio.render_sources(r.audio.rate * 2);
  EXPECT_LT(rms(r.audio.render_sources(r.audio.rate / 10)), 5);
}

TEST(MusicBox, TempoClockOnTheMachinesTimeAndTheTempoDialog) {
  MusicRig r(false, "MidiOut=built-in\r\n");
  const uint8_t first = r.in(0x9A);
  r.pass(10);
  const uint8_t second = r.in(0x9A);
  EXPECT_EQ((first ^ second) & 0xF0, 0xF0) << "the high nibble changes at each tick";
  r.pass(5);
  EXPECT_EQ(r.in(0x9A), second) << "and not between them";
  r.pass(5);
  EXPECT_EQ(r.in(0x9A), first);

  // The dialog's tempo: OK restarts the timer at once, CANCEL changes nothing.
  struct Case {
    int32_t result, tempo, period;
  };
  static int32_t answer, tempo;
  r.tm.m.boards.dialog_runner = [](void*, BoardDialog* d) -> int {
    for (int i = 0; i < d->control_count; i++)
      if (d->controls[i].kind == BOARD_CONTROL_NUMBER) {
        EXPECT_EQ(d->controls[i].minimum, 1) << "a tempo of 0 or less is refused";
        d->controls[i].value = tempo;
      }
    return answer;
  };
  for (const Case c : {Case{1, 100, 12}, Case{0, 200, 12}, Case{1, 120, 10}, Case{1, 1500, 0}}) {
    answer = c.result;
    tempo = c.tempo;
    r.tm.m.boards.slot[0].dialog(nullptr);
    EXPECT_EQ(r.tm.m.boards.timer[0].period_ms, c.period) << c.tempo;
  }
  // At 1500 the period is 0: no more ticks, the clock stands still.
  const uint8_t still = r.in(0x9A);
  r.pass(100);
  EXPECT_EQ(r.in(0x9A), still);
}

// The desktop program's timer: a thread of its own on the wall clock, ended with the board.
TEST(MusicBox, TempoClockRunsOnAWallClockThreadInTheDesktopProgram) {
  BoardSlotsRig r(KITE_MUSICBOX, kSection);
  r.sections = "MidiOut=built-in\r\n";
  r.load();
  ASSERT_TRUE(r.tm.m.boards.timer[0].wall && r.tm.m.boards.timer[0].wall->running());
  const uint8_t first = r.in(0x9A);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (r.in(0x9A) == first && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_NE(r.in(0x9A), first) << "the clock ticks by itself";
  r.finalize();
  EXPECT_FALSE(r.tm.m.boards.timer[0].wall) << "the thread ended with the board";
}

TEST(MusicBox, WithoutAnyOutputThePortsWorkAndOneLineSaysSo) {
  if (board::midi_sequencer_present()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  MusicRig r(false, ""); // no sequencer, no sound output: nothing to play through
  EXPECT_EQ(r.boxes.shown, 0);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no MIDI output"), std::string::npos) << r.err;
  r.out(0x98, 0x24);
  r.strobe(1);
  const uint8_t before = r.in(0x9A);
  r.pass(10);
  EXPECT_NE(r.in(0x9A) & 0xF0, before & 0xF0);
  r.finalize();
  EXPECT_NE(r.settings_file().find("BaseAddress=144"), std::string::npos) << r.settings_file();
}

std::vector<int16_t> wav_samples(const std::string& bytes, int& rate) {
  rate = 0;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return {};
  rate = static_cast<int>(get_le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 24));
  const size_t data = bytes.find("data", 12);
  if (data == std::string::npos || data + 8 > bytes.size()) return {};
  std::vector<int16_t> s((bytes.size() - data - 8) / 2);
  for (size_t i = 0; i < s.size(); i++)
    s[i] = static_cast<int16_t>(
        get_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + data + 8 + 2 * i));
  return s;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MusicBox, Z80ProgramsNoteIsInTheHeadlessRunnersWavTheSameOnEveryRun) {
  TempDir dir;
  {
    std::ofstream ini(dir / "Kite2000QR.ini", std::ios::binary);
    ini << kSection << "MidiOut=built-in\r\n";
  }
  std::string wav[2];
  for (int run = 0; run < 2; run++) {
    const auto path = dir / ("music" + std::to_string(run) + ".wav");
    const RunResult r = run_runner(
        {"--home", dir.path().string(), "--board", std::string("0=") + KITE_MUSICBOX, "--tape",
         std::string(KITE_ASM_DIR) + "/music_note.mzt", "--seconds", "2", "--wav", path.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    wav[run] = file_bytes(path);
  }
  ASSERT_EQ(wav[0], wav[1]) << "the same options give the same WAV";
  int rate = 0;
  const std::vector<int16_t> s = wav_samples(wav[0], rate);
  ASSERT_EQ(rate, 62000);
  ASSERT_EQ(s.size(), 2u * 62000);
  // The program holds the note for 100 edges of the tempo clock (1 s), then keys it off.
  const std::vector<int16_t> held(s.begin() + rate / 10, s.begin() + rate * 6 / 10);
  EXPECT_GT(rms(held), 300);
  EXPECT_EQ(dominant_note(held, rate), kMiddleC);
  const std::vector<int16_t> after(s.end() - rate / 10, s.end());
  EXPECT_LT(rms(after), 5);
}

} // namespace
} // namespace kite::test
