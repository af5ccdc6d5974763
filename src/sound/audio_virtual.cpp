/*
 * Drives the MixingAudioOut mixer from virtual time instead of a sound card. backend_open and
 * backend_close only mark the stream as playing and restart the frame count. advance_ms pulls the
 * due frames through mix() and passes them to the capture writer. lock_ serves as the backend
 * lock, so mix() runs under the same mutex the base class takes for every change.
 */
#include "sound/audio_virtual.h"

#include <algorithm>

namespace kite {

int VirtualAudioOut::backend_open(int rate, int bits) {
  std::lock_guard g(lock_);
  playing_ = true;
  play_rate_ = rate;
  play_bits_ = bits;
  elapsed_ms_ = 0;
  frames_done_ = 0;
  return 1;
}

void VirtualAudioOut::backend_close() {
  std::lock_guard g(lock_);
  playing_ = false;
  elapsed_ms_ = 0;
  frames_done_ = 0;
}

void VirtualAudioOut::set_capture(WavWriter* writer) {
  std::lock_guard g(lock_);
  capture_ = writer;
  // A new writer starts with no mismatch recorded.
  mismatch_ = false;
}

void VirtualAudioOut::emit(const uint8_t* data, size_t bytes) {
  if (capture_ && capture_->is_open()) capture_->write(data, bytes);
}

void VirtualAudioOut::advance_ms(int ms) {
  if (ms <= 0) return;
  std::lock_guard g(lock_);
  const bool capturing = capture_ && capture_->is_open();
  if (!playing_ && !capturing) return;
  // Frames are counted from the start of the stretch so that rates that are not a multiple
  // of 100 Hz neither drift nor round.
  const int rate = playing_ ? play_rate_ : capture_->rate();
  // At 11025 Hz, 10 ms steps give 110, 220, 330 and then 441 frames in total after 40 ms. Counting
  // 110 frames per step would lose one.
  elapsed_ms_ += ms;
  const int64_t due = elapsed_ms_ * rate / 1000;
  int64_t frames = due - frames_done_;
  frames_done_ = due;

  // Mixed frames go straight to the writer only when it is mono with the stream's rate and width.
  // Otherwise the stream is still mixed so that the play position moves, and the capture gets
  // silence instead.
  const bool matches = capturing && playing_ && capture_->rate() == play_rate_ &&
                       capture_->bits() == play_bits_ && capture_->channels() == 1;
  if (capturing && playing_ && !matches) mismatch_ = true;

  constexpr int64_t kChunk = 4096;
  if (playing_) {
    for (int64_t left = frames; left > 0;) {
      const int64_t n = std::min(left, kChunk);
      block_.resize(static_cast<size_t>(n * (play_bits_ / 8)));
      mix(block_.data(), static_cast<int>(block_.size()));
      if (matches) emit(block_.data(), block_.size());
      left -= n;
    }
  }
  if (capturing && !matches) {
    // Silence of the capture's own format for the same stretch of time.
    int64_t left = playing_ ? frames * capture_->rate() / play_rate_ : frames;
    const int frame_bytes = capture_->channels() * capture_->bits() / 8;
    while (left > 0) {
      const int64_t n = std::min(left, kChunk);
      block_.assign(static_cast<size_t>(n * frame_bytes), capture_->bits() == 8 ? 0x80 : 0x00);
      emit(block_.data(), block_.size());
      left -= n;
    }
  }
}

} // namespace kite
