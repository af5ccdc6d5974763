// What the sound output needs of an audio device: one looping ring of mono PCM that plays
// continuously and whose play position can be read, plus effect sounds played on top of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

// Effect ids a device takes: 0 .. kAudioEffectIds - 1 (the program's effect table uses fewer).
constexpr int kAudioEffectIds = 24;

// Sounds of their own that a device adds to what it plays (a board's synthesizer), one per id
// 0 .. kAudioSources - 1: the function adds `frames` mono 16-bit samples at `rate` into
// `samples`, on the device's thread.
constexpr int kAudioSources = 16;
using AudioSourceFn = void (*)(void* context, int16_t* samples, int32_t frames, int32_t rate);

// The format of effect sample data as it came from its file.
struct AudioFormat {
  int rate = 44100;
  int channels = 1;
  int bits = 16; // 8 (unsigned) or 16 (signed little-endian)
};

// Volumes are in hundredths of a decibel: 0 is full scale, -10000 and below is silence,
// positive values play at full scale.
class AudioOut {
public:
  virtual ~AudioOut() = default;

  // The device itself, before any stream: 1 when it can be used.
  virtual int device_open() = 0;
  virtual void device_close() = 0;

  // The ring: mono, rate samples per second, 8-bit unsigned or 16-bit signed little-endian,
  // ring_bytes long, silent, looping from position 0 at once. 1 on success.
  virtual int stream_open(int rate, int bits, int ring_bytes, int volume) = 0;
  virtual void stream_close() = 0;
  // Byte offset in the ring of the next sample to be played; -1 without a stream.
  virtual int play_position() = 0;
  // Copies bytes into the ring at offset, wrapping at its end. 1 on success.
  virtual int stream_write(int offset, const uint8_t* data, int bytes) = 0;

  // Takes an effect sound in its own format (the device converts it to what it plays). 1 on
  // success. effect_play starts it from its beginning, once; effects_release drops them all.
  virtual int effect_create(int id, const AudioFormat& format, const uint8_t* data, size_t bytes,
                            int volume) = 0;
  virtual int effect_play(int id) = 0;
  virtual void effects_release() = 0;

  // Sets or (fn null) removes source `id`; it outlives stream changes. Once this returns, no
  // call of the source it replaced runs. 1 on success.
  virtual int source_set(int id, AudioSourceFn fn, void* context) = 0;
};

} // namespace kite
