// An audio device for tests: it plays nothing, keeps the ring and the effects it was given,
// counts every call, lets the test move the play position and make any step fail.
#pragma once

#include "sound/audio_out.h"

#include <mutex>
#include <vector>

namespace kite {

class RecordingAudioOut : public AudioOut {
public:
  struct Effect {
    bool created = false;
    AudioFormat format;
    std::vector<uint8_t> data;
    int volume = 0;
  };

  // Steps to fail.
  bool fail_device = false;
  bool fail_stream = false;
  bool fail_write = false;

  int device_open() override;
  void device_close() override;
  int stream_open(int rate, int bits, int ring_bytes, int volume) override;
  void stream_close() override;
  int play_position() override;
  int stream_write(int offset, const uint8_t* data, int bytes) override;
  int effect_create(int id, const AudioFormat& format, const uint8_t* data, size_t bytes,
                    int volume) override;
  int effect_play(int id) override;
  void effects_release() override;
  int source_set(int id, AudioSourceFn fn, void* context) override;

  // What the sources add to `frames` samples of silence at the stream's rate, as the device
  // would mix them.
  std::vector<int16_t> render_sources(int frames);

  // The play position the device reports from now on (taken modulo the ring size).
  void set_play_position(int position);
  // Moves the play position on by bytes, as playing would.
  void advance(int bytes);

  // What the device was given (read them while no other thread uses the device).
  bool device = false;
  bool stream = false;
  int device_opens = 0, stream_opens = 0, writes = 0, releases = 0;
  int rate = 0, bits = 0, volume = 0;
  std::vector<uint8_t> ring;
  int last_write_offset = -1, last_write_bytes = 0;
  Effect effects[kAudioEffectIds];
  std::vector<int> plays; // effect ids in the order they were started

private:
  struct Source {
    AudioSourceFn fn = nullptr;
    void* context = nullptr;
  };
  Source sources_[kAudioSources];
  std::mutex lock_;
  int position_ = 0;
};

} // namespace kite
