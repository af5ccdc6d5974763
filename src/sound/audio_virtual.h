// The audio device of the stepped driver: no sound card, the play position moves on only when
// virtual time is advanced, and what a listener would hear can be captured into a WAV file.
#pragma once

#include "sound/audio_mix.h"
#include "sound/wav.h"

#include <mutex>

namespace kite {

class VirtualAudioOut : public MixingAudioOut {
public:
  int device_open() override { return 1; }
  void device_close() override {}

  // Plays ms of virtual time: the ring and the effects are mixed exactly as a device would
  // play them, the play position moves on, and the frames go to the capture. While no stream
  // is open the capture receives silence for that time.
  void advance_ms(int ms);

  // Everything played from now on goes to the writer (null: nothing is captured). The writer
  // stays the caller's. A stream whose rate or width differs from the writer's is captured as
  // silence of the same length, and capture_mismatch() reports it.
  void set_capture(WavWriter* writer);
  bool capture_mismatch() const { return mismatch_; }

protected:
  int backend_open(int rate, int bits) override;
  void backend_close() override;
  void backend_lock() override { lock_.lock(); }
  void backend_unlock() override { lock_.unlock(); }

private:
  void emit(const uint8_t* data, size_t bytes);

  std::mutex lock_;
  WavWriter* capture_ = nullptr;
  bool mismatch_ = false;
  bool playing_ = false;
  int play_rate_ = 0, play_bits_ = 0;
  int64_t elapsed_ms_ = 0; // since the stream opened or closed
  int64_t frames_done_ = 0;
  std::vector<uint8_t> block_;
};

} // namespace kite
