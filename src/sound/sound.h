// Sound output: the beeper line rendered from clock-stamped edges into a looping ring that an
// audio device plays, and the mechanical effect sounds mixed on top of it.
#pragma once

#include "sound/audio_out.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kite {

struct Machine;
struct MachineContext;
class AudioOut;

// The effect sounds, in the order of their table (the order is part of the interface).
enum class SoundEffect : int {
  FddMotor,       // "fddmotor.wav"      floppy motor running
  FddMotorStart,  // "fddmotor_st.wav"   floppy motor start
  FddEject,       // "fddeject.wav"      floppy eject
  FddSeek,        // "fddseek.wav"       head steps (several)
  FddSeek1,       // "fddseek1.wav"      head step (one)
  CmtEject2000,   // "cmteject2000.wav"  tape eject, MZ-2000
  CmtPlay2000,    // "cmtplay2000.wav"   tape play or record, MZ-2000
  CmtStop2000,    // "cmtstop2000.wav"   tape stop, MZ-2000
  CmtFf2000,      // "cmtff2000.wav"     fast-forward winding, MZ-2000
  CmtRew2000,     // "cmtrew2000.wav"    rewind winding, MZ-2000
  CmtFfStart2000, // "cmtffst2000.wav"   winding start, MZ-2000
  CmtEject80b,    // "cmteject80b.wav"   tape eject, MZ-80B
  CmtPlay80b,     // "cmtplay80b.wav"    play, record or winding start, MZ-80B
  CmtStop80b,     // "cmtstop80b.wav"    tape stop, MZ-80B
  CmtFf80b,       // "cmtff80b.wav"      fast-forward winding, MZ-80B
  CmtRew80b,      // "cmtrew80b.wav"     rewind winding, MZ-80B
  // The boards' sounds, played when a board asks (board_extensions.h's PlaySound); they follow
  // the program's sound switch alone.
  QdEject, // "qdeject.wav"  Quick Disk ejected
  QdSet,   // "qdset.wav"    Quick Disk inserted
  QdSeek,  // "qdseek.wav"   Quick Disk motor on
};
constexpr int kSoundEffectCount = 19;

// Values derived from the sound settings (integer arithmetic, as the ring is laid out).
struct SoundConfig {
  int rate = 62000;    // samples per second
  int bits = 16;       // 8 or 16
  int B = 2;           // bytes per sample
  int T = 20;          // timer ticks per refill
  int C = 24800;       // bytes written per refill
  int S = 25312;       // timeline size in bytes
  int D = 62000;       // delay bytes
  int N = 173600;      // ring size in bytes
  int high = 93000;    // the band of write distances ahead of the play position
  int low = 54250;     //
  int target = 73626;  // the distance aimed at
  int volume1 = -2500; // beeper volume, hundredths of a decibel
  int volume2 = -500;  // effect volume, hundredths of a decibel
};

// Settings that the dialogs can never produce (a hand-edited file) are brought into the
// dialogs' ranges first: rate 1000-192000 Hz, buffer and delay times 10-1000 ms.
SoundConfig sound_derive(const MachineContext& ctx);

struct SoundBufferInfo {
  int low = 50;
  int distance = 0;
  int high = 100;
};

struct SoundEffectEntry {
  std::vector<uint8_t> data; // samples in the file's own format
  int64_t size = -1;         // bytes; -1 while not loaded
  bool buffer = false;       // the device holds it
};

// A sound that a board adds to the output (its synthesizer), as the device calls it.
struct SoundSource {
  Machine* machine = nullptr;
  AudioSourceFn fn = nullptr;
  void* context = nullptr;
};

struct Sound {
  // The device the ring plays through: set by the program (or a test) before sound_start;
  // null means no device, and the machine runs silently.
  AudioOut* out = nullptr;

  std::recursive_mutex lock;          // the sound lock; taken again inside shut-down
  std::atomic<bool> lock_open{false}; // from sound_start to sound_end
  std::atomic<int> ready{0};          // the output was set up
  // The program found no audio device to play through (set by the program): the information
  // page says so instead of showing the ring's figures.
  std::atomic<bool> no_device{false};

  SoundConfig cfg;
  bool stream = false; // the ring is open on the device

  // Timeline: S bytes of samples (8-bit unsigned or 16-bit signed little-endian) and one
  // written flag per sample index; an unwritten sample repeats the one before it.
  std::vector<uint8_t> timeline;
  std::vector<uint8_t> written;
  std::vector<uint8_t> scratch; // one refill of output
  std::vector<uint8_t> silence; // N bytes of silence

  int write_cursor = 0;
  int corr_current = -1; // write distance after the last refill; -1 until measured
  int corr_previous = -1;
  uint64_t refill_base = 0; // processor clock at the start of the timeline
  int last_level = 0;       // beeper line, 0/1
  int last_value = 0;       // running sample value carried into the next refill
  int last_edge = 0;        // sample index of the last edge
  int tick_count = 0;

  // For the status screen (read from other threads without the lock).
  std::atomic<int> info_low{50};
  std::atomic<int> info_distance{0};
  std::atomic<int> info_high{100};

  SoundEffectEntry effects[kSoundEffectCount];
  SoundSource sources[kAudioSources]; // by board slot
};

// Output lifecycle. sound_start opens the sound lock and sets the output up (1 when ready);
// sound_reconfigure rebuilds it from the current settings at once; sound_end shuts
// it down and closes the lock.
int sound_start(Machine& m);
void sound_reconfigure(Machine& m);
void sound_end(Machine& m);

// The beeper line (PPI port C bit 2, or the tape speaker) changed to level (0 or non-zero).
void sound_beeper_level(Machine& m, int level);

// Every 10 ms timer tick: every T ticks the accumulated timeline goes into the ring.
void sound_tick(Machine& m);

// Silence everywhere, re-anchored at the current clock and play position.
void sound_clear(Machine& m);

// Low mark, current write distance, high mark (50, 0, 100 before the first set-up).
SoundBufferInfo sound_buffer_info(const Machine& m);

// Adds a board's own sound to the output, mixed with the machine's while the program's sound
// is on (source `id`, one per board slot; fn null removes it, and no call of the old source
// runs once this returns). Returns the output's rate in Hz, or 0 when there is no output (the
// source is not taken).
int sound_source_set(Machine& m, int id, AudioSourceFn fn, void* context);

// Effect sounds: loaded from the program directory by the set-up, freed by the shut-down.
void sound_effects_load(Machine& m);
void sound_effects_free(Machine& m);

// Plays an effect from its start (restarting it when it sounds already): -1 when the effect
// is not loaded, 0 otherwise (also when sound or the effect's group is switched off).
int sound_effect_play(Machine& m, SoundEffect effect);

// The effect's file name and its group: floppy (enable_soundfdd), tape (enable_soundtape) or
// a board's (sound switch only).
const char* sound_effect_file(SoundEffect effect);
bool sound_effect_is_floppy(SoundEffect effect);
bool sound_effect_is_board(SoundEffect effect);
// The board sound whose file is `file_name`, or none.
std::optional<SoundEffect> sound_board_effect(const char* file_name);

} // namespace kite
