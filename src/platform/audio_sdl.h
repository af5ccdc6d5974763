// The program's audio device: SDL2 plays the ring in the configured rate and width and mixes
// the effects in its callback; without a usable sound card it runs SDL's dummy driver, which
// keeps real-time positions, so the machine behaves the same with or without speakers.
#pragma once

#include "sound/audio_mix.h"

#include <SDL2/SDL.h>
#include <string>

namespace kite {

class SdlAudioOut : public MixingAudioOut {
public:
  ~SdlAudioOut() override;
  int device_open() override;
  void device_close() override;
  // Moves on smoothly between the device's callbacks (which take whole blocks), from the
  // start of the block being played at the rate it plays.
  int play_position() override;

  // The SDL driver in use ("dummy" after a fall-back), empty while closed.
  std::string driver() const;

protected:
  int backend_open(int rate, int bits) override;
  void backend_close() override;
  void backend_lock() override;
  void backend_unlock() override;

private:
  static void callback(void* self, Uint8* out, int bytes);
  SDL_AudioDeviceID open_device(int rate, int bits);

  SDL_AudioDeviceID device_ = 0;
  // The block the last callback took: where it began in the ring, its size, and when.
  int block_start_ = 0;
  int block_bytes_ = 0;
  Uint64 block_time_ = 0;
  bool subsystem_ = false; // SDL_InitSubSystem succeeded
  bool direct_ = false;    // the dummy driver was started with SDL_AudioInit
};

} // namespace kite
