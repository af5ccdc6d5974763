// The mixing half of an audio device, shared by the SDL device and the virtual one: the
// looping ring played at its rate with the effect voices added on top, one block at a time.
#pragma once

#include "sound/audio_out.h"

#include <cstdint>
#include <vector>

namespace kite {

// Linear gain in 1/32768 units for a volume in hundredths of a decibel (0 dB at most).
int audio_gain_q15(int volume);

// Converts effect data to mono 16-bit at the given rate (stereo averaged, linear
// interpolation). Empty when the data cannot be played: rates outside 100-200000 Hz, no whole
// frame, or a result longer than kMaxEffectSamples.
constexpr int64_t kMaxEffectSamples = int64_t{1} << 26;
std::vector<int16_t> audio_convert_effect(const AudioFormat& format, const uint8_t* data,
                                          size_t bytes, int rate);

// Not thread-safe: its owner serialises access (the device lock).
class AudioMixer {
public:
  static constexpr int kVoices = kAudioEffectIds;

  // A silent ring of ring_bytes, playing from position 0. The arguments are checked by the
  // caller (rate > 0, bits 8 or 16, ring a positive multiple of the sample size).
  void configure(int rate, int bits, int ring_bytes, int volume);
  // No ring: render gives silence.
  void reset();
  bool has_ring() const { return !ring_.empty(); }
  int rate() const { return rate_; }
  int bits() const { return bits_; }

  int position() const { return position_; }
  int ring_bytes() const { return static_cast<int>(ring_.size()); }
  void write(int offset, const uint8_t* data, int bytes);

  void set_voice(int id, std::vector<int16_t>&& pcm, int volume);
  void play_voice(int id);
  void clear_voices();
  bool voice_playing(int id) const;

  // Sources are mixed after the ring and the effects, at the ring's rate; reset keeps them.
  void set_source(int id, AudioSourceFn fn, void* context);

  // Fills bytes (whole samples of the ring's format) with the next stretch of sound and moves
  // the play position on.
  void render(uint8_t* out, int bytes);

private:
  struct Voice {
    std::vector<int16_t> pcm;
    int gain = 0;
    size_t pos = 0;
    bool playing = false;
  };
  std::vector<uint8_t> ring_;
  int rate_ = 0, bits_ = 16, sample_bytes_ = 2;
  int position_ = 0;
  int gain_ = 32768;
  Voice voices_[kVoices];
  struct Source {
    AudioSourceFn fn = nullptr;
    void* context = nullptr;
  };
  Source sources_[kAudioSources];
};

// An AudioOut built on AudioMixer: subclasses supply the device that pulls the frames and the
// lock that keeps the mixer away from the device while it is changed.
class MixingAudioOut : public AudioOut {
public:
  int stream_open(int rate, int bits, int ring_bytes, int volume) override;
  void stream_close() override;
  int play_position() override;
  int stream_write(int offset, const uint8_t* data, int bytes) override;
  int effect_create(int id, const AudioFormat& format, const uint8_t* data, size_t bytes,
                    int volume) override;
  int effect_play(int id) override;
  void effects_release() override;
  int source_set(int id, AudioSourceFn fn, void* context) override;

protected:
  // Starts the device pulling frames through mix(); 1 on success.
  virtual int backend_open(int rate, int bits) = 0;
  // Stops it; no mix() call runs after this returns.
  virtual void backend_close() = 0;
  virtual void backend_lock() = 0;
  virtual void backend_unlock() = 0;

  // Called by the device with its lock held (or from within backend_lock).
  void mix(uint8_t* out, int bytes) { mixer_.render(out, bytes); }

  AudioMixer mixer_;
  bool stream_ = false;
  int rate_ = 0, bits_ = 0;
};

} // namespace kite
