// WAV files for the effect sounds: a strict PCM reader (wav_open / wav_load) and a writer that
// records the sound output (the headless runner's capture).
#pragma once

#include "common/file_io.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kite {

// What wav_open learns about a file; the file is left open at the first sample.
struct WavDescriptor {
  int rate = 44100;
  int channels = 1;
  int bytes_per_sample = 2;
  uint32_t frames = 0;
  std::FILE* file = nullptr;
};

// Result codes of wav_open.
enum : int {
  kWavOk = 0,
  kWavCannotOpen = -1,
  kWavShort = -2,        // header, chunk header or chunk skip could not be read
  kWavNotWave = -11,     // no "WAVE" form type
  kWavNoFmt = -12,       // "fmt " is not the first chunk
  kWavBadFmtSize = -13,  // "fmt " size 0 or above 256
  kWavFmtUnread = -14,   // the "fmt " body could not be read
  kWavBadAlign = -15,    // block align does not match channels and bits
  kWavNotRiff = -20,     // not a RIFF file, or a file of 4 GiB or more
  kWavUnsupported = -21, // not PCM, not 1-2 channels or not 8/16 bits
  kWavPartialFrame = -30 // the data size is not a whole number of frames
};

// Opens and checks a WAV file; 0 with d filled and d.file at the data, or a negative code
// with the file closed.
int wav_open(const std::string& path, WavDescriptor& d);

// Closes the file a successful wav_open left open.
void wav_close(WavDescriptor& d);

// The whole sample data of a WAV file (frames x channels x bytes per sample), or nothing when
// the file is refused or cannot be read.
std::optional<std::vector<uint8_t>> wav_load(const std::string& path, WavDescriptor& d);

// Writes a PCM WAV file: the samples go to a temporary file beside the target, which replaces
// the target only when close() succeeds, so a failed run never destroys an earlier capture.
class WavWriter {
public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // 1 when the temporary file beside `path` was created.
  int open(const std::string& path, int rate, int channels, int bits);
  // 1 when every byte was written; the data stops short of the format's 4 GiB limit.
  int write(const void* data, size_t bytes);
  // Completes the header and puts the file in place; 1 on success.
  int close();

  bool is_open() const { return file_.is_open(); }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  int bits() const { return bits_; }
  uint64_t data_bytes() const { return data_bytes_; }
  // Why the last open, write or close failed: an error code (file_error_text), 0 for none.
  int error() const { return error_ != 0 ? error_ : file_.error(); }

private:
  bool flush();
  static constexpr size_t kBufferBytes = 65536;

  FileReplacement file_; // the shared replacement: the old file stays until close() succeeds
  std::vector<uint8_t> buffer_;
  int rate_ = 0, channels_ = 0, bits_ = 0;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
  int error_ = 0; // a failure of our own, not of the file (the format's size limit)
};

} // namespace kite
