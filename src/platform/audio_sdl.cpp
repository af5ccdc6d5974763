#include "platform/audio_sdl.h"

#include <cstring>

namespace kite {

SdlAudioOut::~SdlAudioOut() {
  stream_close();
  device_close();
}

int SdlAudioOut::device_open() {
  if (subsystem_ || direct_) return 1;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    subsystem_ = true;
    return 1;
  }
  // No driver starts at all (no sound system on this host): the dummy driver still paces.
  if (SDL_AudioInit("dummy") == 0) {
    direct_ = true;
    return 1;
  }
  return 0;
}

void SdlAudioOut::device_close() {
  stream_close();
  if (direct_) SDL_AudioQuit();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  direct_ = subsystem_ = false;
}

std::string SdlAudioOut::driver() const {
  const char* d = (subsystem_ || direct_) ? SDL_GetCurrentAudioDriver() : nullptr;
  return d ? d : "";
}

SDL_AudioDeviceID SdlAudioOut::open_device(int rate, int bits) {
  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof want);
  want.freq = rate;
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlAudioOut::callback;
  want.userdata = this;
  SDL_AudioSpec have;
  // No format changes allowed: SDL converts to whatever the hardware takes, so the ring is
  // consumed at exactly the rate and width it was written for.
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

int SdlAudioOut::backend_open(int rate, int bits) {
  if (!subsystem_ && !direct_) return 0;
  SDL_AudioDeviceID dev = open_device(rate, bits);
  if (dev == 0) {
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && std::strcmp(current, "dummy") == 0) return 0;
    // A driver that starts but has no device to open (no sound card): fall back to dummy.
    if (SDL_AudioInit("dummy") != 0) return 0;
    direct_ = true;
    dev = open_device(rate, bits);
    if (dev == 0) return 0;
  }
  device_ = dev;
  SDL_PauseAudioDevice(device_, 0);
  return 1;
}

void SdlAudioOut::backend_close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudioOut::backend_lock() {
  if (device_) SDL_LockAudioDevice(device_);
}

void SdlAudioOut::backend_unlock() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

void SdlAudioOut::callback(void* self, Uint8* out, int bytes) {
  static_cast<SdlAudioOut*>(self)->mix(out, bytes);
}

} // namespace kite
