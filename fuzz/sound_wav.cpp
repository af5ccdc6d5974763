// Fuzz target: the effect-sound WAV reader (wav_open, wav_load) and the conversion of what it
// returns to the device format.
#include "sound/audio_mix.h"
#include "sound/wav.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, reached by path as the reader wants.
int memory_file() {
  static const int fd = ::memfd_create("kite-fuzz-wav", 0);
  return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memory_file();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  kite::WavDescriptor d;
  if (kite::wav_open(path, d) == kite::kWavOk) kite::wav_close(d);
  if (auto pcm = kite::wav_load(path, d)) {
    kite::AudioFormat format{d.rate, d.channels, d.bytes_per_sample * 8};
    for (int rate : {8000, 62000})
      kite::audio_convert_effect(format, pcm->data(), pcm->size(), rate);
  }
  return 0;
}
