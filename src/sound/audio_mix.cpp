/*
 * Mixes the output of an audio device. AudioMixer holds a looping byte ring, kVoices one-shot
 * effect voices already converted to mono 16-bit at the ring's rate, and kAudioSources callback
 * sources, and render() sums them block by block into the device's buffer. MixingAudioOut wraps
 * one mixer for the AudioOut interface and takes the subclass's backend lock around each change
 * the device thread could see. The mixer is configured before backend_open starts the pulls, and
 * it is reset only after backend_close returns. Effects are converted by audio_convert_effect
 * outside the lock, then handed over by move.
 */
#include "sound/audio_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kite {

// A volume of -2000 gives 32768 * 10^(-1) = 3276.8, rounded to 3277. 0 dB gives 32768, which with
// the mixer's (s * gain) >> 15 leaves a sample unchanged.
int audio_gain_q15(int volume) {
  if (volume >= 0) return 32768;
  if (volume <= -10000) return 0;
  return static_cast<int>(std::lround(32768.0 * std::pow(10.0, volume / 2000.0)));
}

std::vector<int16_t> audio_convert_effect(const AudioFormat& format, const uint8_t* data,
                                          size_t bytes, int rate) {
  // Rejected formats give an empty result, which effect_create reports as failure.
  if (format.rate < 100 || format.rate > 200000 || rate <= 0) return {};
  if (format.channels != 1 && format.channels != 2) return {};
  if (format.bits != 8 && format.bits != 16) return {};
  const int bps = format.bits / 8;
  // Bytes past the last whole frame are ignored: 1001 bytes of 16-bit mono are 500 frames.
  const size_t frame = static_cast<size_t>(format.channels * bps);
  const uint64_t frames = bytes / frame;
  if (frames == 0) return {};
  // The frame count is scaled by the rate ratio: 500 frames at 22050 Hz resampled to 44100 Hz give
  // 1000 samples.
  const uint64_t out_len =
      frames * static_cast<uint64_t>(rate) / static_cast<uint64_t>(format.rate);
  if (out_len == 0 || out_len > static_cast<uint64_t>(kMaxEffectSamples)) return {};

  // Reads frame i as a signed 16-bit value. 8-bit unsigned samples are centred on 128 and scaled
  // by 256, 16-bit samples are read little-endian, and the channels are averaged.
  auto sample = [&](uint64_t i) -> int {
    const uint8_t* p = data + i * frame;
    int sum = 0;
    for (int c = 0; c < format.channels; ++c, p += bps)
      sum += bps == 1 ? (p[0] - 128) * 256 : static_cast<int16_t>(p[0] | p[1] << 8);
    return sum / format.channels;
  };

  std::vector<int16_t> out;
  // An allocation failure becomes an empty result instead of an exception.
  try {
    out.resize(static_cast<size_t>(out_len));
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (uint64_t j = 0; j < out_len; ++j) {
    // Output sample j lies at j * format.rate / rate source frames, and frac weights the step to
    // the next frame. The product is 64-bit because it can exceed 32 bits. For 22050 to 44100 Hz,
    // j = 1 gives idx 0 and frac 22050, halfway between frames 0 and 1.
    uint64_t num = j * static_cast<uint64_t>(format.rate);
    uint64_t idx = num / static_cast<uint64_t>(rate);
    int64_t frac = static_cast<int64_t>(num % static_cast<uint64_t>(rate));
    int a = sample(idx);
    // The last frame has no successor, so it is held.
    int b = idx + 1 < frames ? sample(idx + 1) : a;
    out[j] = static_cast<int16_t>(a + (b - a) * frac / rate);
  }
  return out;
}

void AudioMixer::configure(int rate, int bits, int ring_bytes, int volume) {
  rate_ = rate;
  bits_ = bits;
  sample_bytes_ = bits / 8;
  // Silence is 0x80 for unsigned 8-bit data and 0 for 16-bit.
  ring_.assign(static_cast<size_t>(ring_bytes), bits == 8 ? 0x80 : 0x00);
  position_ = 0;
  gain_ = audio_gain_q15(volume);
}

void AudioMixer::reset() {
  ring_.clear();
  ring_.shrink_to_fit();
  position_ = 0;
}

void AudioMixer::write(int offset, const uint8_t* data, int bytes) {
  const int n = static_cast<int>(ring_.size());
  if (n == 0 || bytes <= 0) return;
  // The offset is reduced into the ring, and negative offsets wrap from the end. In a 100-byte
  // ring, offset -10 becomes 90, so 30 bytes land as 10 at 90 and 20 at 0. Writes longer than the
  // ring wrap again over what they wrote.
  offset %= n;
  if (offset < 0) offset += n;
  while (bytes > 0) {
    int run = std::min(bytes, n - offset);
    std::memcpy(ring_.data() + offset, data, static_cast<size_t>(run));
    data += run;
    bytes -= run;
    offset = 0;
  }
}

// Replacing a voice's data stops it, so play_voice must be called to hear the new sound.
void AudioMixer::set_voice(int id, std::vector<int16_t>&& pcm, int volume) {
  if (id < 0 || id >= kVoices) return;
  Voice& v = voices_[id];
  v.pcm = std::move(pcm);
  v.gain = audio_gain_q15(volume);
  v.pos = 0;
  v.playing = false;
}

void AudioMixer::play_voice(int id) {
  // Starting a voice that is already playing restarts it from its first sample.
  if (id < 0 || id >= kVoices || voices_[id].pcm.empty()) return;
  voices_[id].pos = 0;
  voices_[id].playing = true;
}

void AudioMixer::clear_voices() {
  for (Voice& v : voices_) v = Voice{};
}

bool AudioMixer::voice_playing(int id) const {
  return id >= 0 && id < kVoices && voices_[id].playing;
}

void AudioMixer::set_source(int id, AudioSourceFn fn, void* context) {
  if (id < 0 || id >= kAudioSources) return;
  // A null function also clears the context, so render skips the slot.
  sources_[id] = {fn, fn ? context : nullptr};
}

void AudioMixer::render(uint8_t* out, int bytes) {
  const int B = sample_bytes_;
  const int frames_total = bytes / B;
  constexpr int kBlock = 256;
  int32_t acc[kBlock];
  const int n = static_cast<int>(ring_.size());

  // Works in blocks of kBlock frames so that acc and each source's buffer stay on the stack. Each
  // block is built from the ring, then the voices, then the sources, and is clamped once at the
  // end.
  for (int done = 0; done < frames_total;) {
    const int frames = std::min(kBlock, frames_total - done);
    // The ring, scaled by the stream volume.
    if (n == 0) {
      std::fill(acc, acc + frames, 0);
    } else {
      for (int f = 0; f < frames; ++f) {
        const uint8_t* p = ring_.data() + position_;
        int s = B == 1 ? (p[0] - 128) * 256 : static_cast<int16_t>(p[0] | p[1] << 8);
        acc[f] = (s * gain_) >> 15;
        position_ += B;
        // position_ stays a multiple of B because the ring is a whole number of samples, so
        // wrapping to 0 keeps it aligned.
        if (position_ >= n) position_ = 0;
      }
    }
    // The effects on top, each until its end.
    for (Voice& v : voices_) {
      if (!v.playing) continue;
      size_t left = v.pcm.size() - v.pos;
      // A voice fills at most the first m frames of the block. Once its data is used up it stops,
      // and later blocks skip it.
      int m = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(frames)));
      const int16_t* src = v.pcm.data() + v.pos;
      for (int f = 0; f < m; ++f) acc[f] += (src[f] * v.gain) >> 15;
      v.pos += static_cast<size_t>(m);
      if (v.pos >= v.pcm.size()) v.playing = false;
    }
    // The boards' sounds (without one the output stays as it was, sample for sample).
    for (const Source& src : sources_) {
      // Sources are not called while there is no ring, so they are neither heard nor advanced
      // between streams.
      if (!src.fn || n == 0) continue;
      int16_t samples[kBlock] = {};
      src.fn(src.context, samples, frames, rate_);
      for (int f = 0; f < frames; ++f) acc[f] += samples[f];
    }
    uint8_t* o = out + static_cast<size_t>(done) * B;
    for (int f = 0; f < frames; ++f) {
      // The sum of ring, voices and sources can exceed 16 bits, so it is clamped here. 8-bit
      // output then takes the high byte offset by 128.
      int s = std::clamp(acc[f], -32768, 32767);
      if (B == 1) {
        o[f] = static_cast<uint8_t>((s >> 8) + 128);
      } else {
        o[2 * f] = static_cast<uint8_t>(s);
        o[2 * f + 1] = static_cast<uint8_t>(s >> 8);
      }
    }
    done += frames;
  }
  // A partial sample at the end (never asked for by the devices) stays defined.
  if (bytes % B) out[bytes - 1] = B == 1 ? 0x80 : 0;
}

// --- MixingAudioOut -----------------------------------------------------------------------

int MixingAudioOut::stream_open(int rate, int bits, int ring_bytes, int volume) {
  // A second open while a stream exists fails without touching the running stream.
  if (stream_) return 0;
  // The ring must hold a whole number of samples so that the play position stays sample-aligned.
  if (rate <= 0 || (bits != 8 && bits != 16) || ring_bytes <= 0 || ring_bytes % (bits / 8))
    return 0;
  try {
    // The mixer is set up without the lock before backend_open, because the device starts calling
    // mix() only from backend_open.
    mixer_.configure(rate, bits, ring_bytes, volume);
  } catch (const std::bad_alloc&) {
    mixer_.reset();
    return 0;
  }
  // On failure the ring is released, so the mixer is left without a ring.
  if (!backend_open(rate, bits)) {
    mixer_.reset();
    return 0;
  }
  stream_ = true;
  rate_ = rate;
  bits_ = bits;
  return 1;
}

void MixingAudioOut::stream_close() {
  if (!stream_) return;
  // The backend is stopped first. After backend_close no mix() runs, so the mixer can be reset
  // without the lock. Sources are kept.
  backend_close();
  mixer_.reset();
  mixer_.clear_voices();
  stream_ = false;
}

int MixingAudioOut::play_position() {
  if (!stream_) return -1;
  // The position is read under the lock because render moves it on the device thread.
  backend_lock();
  int p = mixer_.position();
  backend_unlock();
  return p;
}

int MixingAudioOut::stream_write(int offset, const uint8_t* data, int bytes) {
  if (!stream_) return 0;
  backend_lock();
  mixer_.write(offset, data, bytes);
  backend_unlock();
  return 1;
}

int MixingAudioOut::effect_create(int id, const AudioFormat& format, const uint8_t* data,
                                  size_t bytes, int volume) {
  if (!stream_ || id < 0 || id >= AudioMixer::kVoices) return 0;
  // Converted before the lock is taken: the device keeps playing meanwhile.
  std::vector<int16_t> pcm = audio_convert_effect(format, data, bytes, rate_);
  // Unplayable data fails and leaves the voice that already has this id unchanged.
  if (pcm.empty()) return 0;
  backend_lock();
  mixer_.set_voice(id, std::move(pcm), volume);
  backend_unlock();
  return 1;
}

int MixingAudioOut::effect_play(int id) {
  if (!stream_) return 0;
  backend_lock();
  // Returns 1 whenever a stream is open, even when play_voice ignores the id because it has no
  // data.
  mixer_.play_voice(id);
  backend_unlock();
  return 1;
}

// Allowed without a stream. Because render runs with the device lock held, a source replaced here
// is never called after this returns.
int MixingAudioOut::source_set(int id, AudioSourceFn fn, void* context) {
  if (id < 0 || id >= kAudioSources) return 0;
  backend_lock();
  mixer_.set_source(id, fn, context);
  backend_unlock();
  return 1;
}

void MixingAudioOut::effects_release() {
  backend_lock();
  // Drops every voice, playing or not, whether or not a stream is open.
  mixer_.clear_voices();
  backend_unlock();
}

} // namespace kite
