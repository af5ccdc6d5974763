/*
 * Implements AudioOut without sound, for tests. Each call takes lock_, records its arguments and
 * counts in the public fields, and honours the fail_ flags. The play position never moves on its
 * own: the test sets it with set_play_position or moves it with advance, both taken modulo the
 * current ring size. Sources are stored as a device would store them and are called only from
 * render_sources, at the rate of the last opened stream.
 */
#include "sound/audio_record.h"

#include <algorithm>
#include <cstring>

namespace kite {

int RecordingAudioOut::device_open() {
  std::lock_guard g(lock_);
  // Counted even when the open fails.
  ++device_opens;
  if (fail_device) return 0;
  device = true;
  return 1;
}

void RecordingAudioOut::device_close() {
  std::lock_guard g(lock_);
  device = false;
}

int RecordingAudioOut::stream_open(int r, int b, int ring_bytes, int v) {
  std::lock_guard g(lock_);
  ++stream_opens;
  if (fail_stream || !device || ring_bytes <= 0) return 0;
  stream = true;
  rate = r;
  bits = b;
  volume = v;
  // Each successful open replaces the ring with silence (0x80 for 8-bit) and puts the position
  // back at 0. stream_close keeps the ring for inspection.
  ring.assign(static_cast<size_t>(ring_bytes), b == 8 ? 0x80 : 0x00);
  position_ = 0;
  return 1;
}

void RecordingAudioOut::stream_close() {
  std::lock_guard g(lock_);
  stream = false;
}

int RecordingAudioOut::play_position() {
  std::lock_guard g(lock_);
  return stream ? position_ : -1;
}

int RecordingAudioOut::stream_write(int offset, const uint8_t* data, int bytes) {
  std::lock_guard g(lock_);
  if (!stream || fail_write) return 0;
  ++writes;
  last_write_offset = offset;
  last_write_bytes = bytes;
  const int n = static_cast<int>(ring.size());
  // Copies in runs that wrap at the ring's end. In a 100-byte ring, offset 90 with 30 bytes gives
  // 10 bytes at 90 and 20 at 0.
  for (int done = 0; done < bytes;) {
    const int at = (offset + done) % n;
    const int run = std::min(bytes - done, n - at);
    std::memcpy(ring.data() + at, data + done, static_cast<size_t>(run));
    done += run;
  }
  return 1;
}

int RecordingAudioOut::effect_create(int id, const AudioFormat& format, const uint8_t* data,
                                     size_t bytes, int v) {
  std::lock_guard g(lock_);
  if (!device || id < 0 || id >= kAudioEffectIds || bytes == 0) return 0;
  Effect& e = effects[id];
  e.created = true;
  e.format = format;
  // The data is copied, so the caller's buffer may be freed after the call.
  e.data.assign(data, data + bytes);
  e.volume = v;
  return 1;
}

int RecordingAudioOut::effect_play(int id) {
  std::lock_guard g(lock_);
  // Only ids created since the last effects_release are recorded.
  if (id < 0 || id >= kAudioEffectIds || !effects[id].created) return 0;
  plays.push_back(id);
  return 1;
}

void RecordingAudioOut::effects_release() {
  std::lock_guard g(lock_);
  ++releases;
  for (Effect& e : effects) e = Effect{};
}

void RecordingAudioOut::set_play_position(int position) {
  std::lock_guard g(lock_);
  const int n = static_cast<int>(ring.size());
  // Negative positions wrap from the end: -30 in a 100-byte ring gives 70. Without a ring the
  // position is 0.
  position_ = n > 0 ? ((position % n) + n) % n : 0;
}

void RecordingAudioOut::advance(int bytes) {
  std::lock_guard g(lock_);
  const int n = static_cast<int>(ring.size());
  // Summed in 64 bits so that a large step cannot overflow before the modulo.
  if (n > 0) position_ = static_cast<int>((static_cast<int64_t>(position_) + bytes) % n);
}

int RecordingAudioOut::source_set(int id, AudioSourceFn fn, void* context) {
  std::lock_guard g(lock_);
  if (id < 0 || id >= kAudioSources) return 0;
  sources_[id] = {fn, fn ? context : nullptr};
  return 1;
}

std::vector<int16_t> RecordingAudioOut::render_sources(int frames) {
  std::lock_guard g(lock_);
  // Each source writes into its own cleared buffer and is then added to the total, clamped to 16
  // bits after each source. Frames of zero or less give an empty result and no calls.
  std::vector<int16_t> mix(static_cast<size_t>(frames > 0 ? frames : 0));
  std::vector<int16_t> one(mix.size());
  for (const Source& src : sources_) {
    if (!src.fn || mix.empty()) continue;
    std::fill(one.begin(), one.end(), 0);
    src.fn(src.context, one.data(), frames, rate);
    for (size_t i = 0; i < mix.size(); i++)
      mix[i] = static_cast<int16_t>(std::clamp(mix[i] + one[i], -32768, 32767));
  }
  return mix;
}

} // namespace kite
