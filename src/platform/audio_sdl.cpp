#include "platform/audio_sdl.h"

#include <algorithm>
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
  block_start_ = block_bytes_ = 0;
  block_time_ = 0;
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

int SdlAudioOut::play_position() {
  if (!stream_) return -1;
  backend_lock();
  const int start = block_time_ ? block_start_ : mixer_.position();
  const int span = block_bytes_;
  const Uint64 time = block_time_;
  const int ring = mixer_.ring_bytes();
  backend_unlock();
  if (!time || ring <= 0) return start;
  const int B = bits_ / 8;
  const Uint64 elapsed = SDL_GetPerformanceCounter() - time;
  const int64_t frames =
      static_cast<int64_t>(elapsed * static_cast<Uint64>(rate_) / SDL_GetPerformanceFrequency());
  const int64_t ahead = std::min<int64_t>(frames * B, span);
  return static_cast<int>((start + ahead) % ring);
}

void SdlAudioOut::callback(void* userdata, Uint8* out, int bytes) {
  auto* self = static_cast<SdlAudioOut*>(userdata);
  self->block_start_ = self->mixer_.position();
  self->block_bytes_ = bytes;
  self->block_time_ = SDL_GetPerformanceCounter();
  self->mix(out, bytes);
}

} // namespace kite
