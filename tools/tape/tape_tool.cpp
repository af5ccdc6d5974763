/*
 * Converts between MZT files and wave tape recordings through two commands that run picks. mzt2wav
 * reads each MZT up to the largest size a header can give, parses it, and turns all files together
 * into pulses rendered as 8-bit mono samples written to one WAV. wav2mzt loads samples from a WAV,
 * MTI or MTW, decodes every file on the tape, lists each one and writes it as a numbered MZT,
 * padding what could not be read. Errors go through Io::fail, which prints a line and gives exit
 * code 1; a bad command line gives 2.
 */
#include "tape_tool.h"

#include "common/file_io.h"
#include "sound/wav.h"
#include "tape/tape_image.h"
#include "tape/tape_recording.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kite::tape_tool {
namespace {

constexpr char kUsage[] =
    "usage: kite2000-tape mzt2wav [--rate HZ] IN.mzt... OUT.wav\n"
    "       kite2000-tape wav2mzt IN.wav|IN.mti|IN.mtw OUTPREFIX\n"
    "\n"
    "mzt2wav  writes the MZT files one after the other as a wave tape in the MZ-80B/MZ-2000\n"
    "         recording: 8-bit mono PCM, 44100 samples a second unless --rate (22050 to\n"
    "         192000) says otherwise.\n"
    "wav2mzt  reads every file of a wave tape (WAV, MTI, or the wave behind an MTW's program;\n"
    "         a WAV may also be 16-bit or stereo) and writes each as OUTPREFIX-N.mzt, N\n"
    "         counting from 1, listing its name, size, addresses and checksums. A damaged\n"
    "         file is written with what could be read.\n"
    "\n"
    "Exit code 0; 1 when a file cannot be read or written or a file on the tape is damaged;\n"
    "2 for a bad command line.\n";

// Below 22050 samples a second a short pulse's half is two samples or fewer: too coarse for
// the IPL's loader, which times half pulses.
constexpr int kMinRate = 22050, kMaxRate = 192000;
// The longest wave tape read: about three hours at 44100 samples a second.
constexpr uint64_t kMaxSamples = uint64_t{1} << 29;

// The two output streams; fail prints a prefixed line to err and returns 1, so callers can write
// return io.fail(...).
struct Io {
  std::FILE* out;
  std::FILE* err;
  int fail(const std::string& text) const {
    std::fprintf(err, "kite2000-tape: %s\n", text.c_str());
    return 1;
  }
};

// Up to `limit` bytes of a regular file; false with the reason.
bool read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
               std::string& error) {
  ReadOpen r = open_regular_for_read(path);
  if (r.fd < 0) {
    error = path + ": " + file_error_text(r.error);
    return false;
  }
  // The vector is sized to the smaller of the file's size and limit, so a longer file is read only
  // up to limit.
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(r.size, limit)));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(r.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // An interrupted read is retried; any other error or end of file ends the loop, and the vector
    // is cut to what was read, so a short read still returns true.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(r.fd);
  bytes.resize(done);
  return true;
}

bool has_extension(const std::string& path, const char* ext) {
  return strcasecmp(std::filesystem::path(path).extension().string().c_str(), ext) == 0;
}

// A WAV the deck cannot play (16-bit or stereo): the samples mixed down to 8-bit mono.
bool load_any_wav(const std::string& path, std::vector<uint8_t>& samples, int& rate) {
  WavDescriptor d;
  auto data = wav_load(path, d);
  if (!data) return false;
  // A frame holds one sample for each channel; a partial frame at the end is dropped by the
  // division.
  const size_t frame = static_cast<size_t>(d.channels * d.bytes_per_sample);
  samples.resize(data->size() / frame);
  for (size_t i = 0; i < samples.size(); ++i) {
    int sum = 0;
    for (int c = 0; c < d.channels; ++c) {
      const uint8_t* p = data->data() + i * frame + static_cast<size_t>(c * d.bytes_per_sample);
      // 8-bit samples are unsigned and taken as they are; for a little-endian 16-bit sample p[1]
      // is the signed high byte, moved by 128 into the same 0-255 range, so 7FFFh gives
      // 7Fh+128=255.
      sum += d.bytes_per_sample == 1 ? p[0] : static_cast<int8_t>(p[1]) + 128;
    }
    // Channels are averaged: a stereo pair of 200 and 100 gives 150.
    samples[i] = static_cast<uint8_t>(sum / d.channels);
  }
  rate = d.rate;
  return true;
}

// The samples of a wave tape, found as the deck finds them: from the start of a WAV or MTI,
// behind the program of an MTW.
bool load_tape(const std::string& path, std::vector<uint8_t>& samples, int& rate,
               std::string& error) {
  ReadOpen r = open_regular_for_read(path);
  if (r.fd < 0) {
    error = path + ": " + file_error_text(r.error);
    return false;
  }
  const int64_t size = static_cast<int64_t>(r.size);
  int64_t offset = 0;
  // An MTW holds an MZT program first, so the wave begins after the header plus the program's size
  // from bytes 12h-13h, low byte first; bytes 00h 10h put it 4096 bytes past the header.
  if (has_extension(path, ".mtw")) {
    uint8_t header[kMztHeaderSize];
    if (::pread(r.fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
      ::close(r.fd);
      error = path + ": MTW file read error - 1 (Broken header)";
      return false;
    }
    offset = static_cast<int64_t>(kMztHeaderSize) + (header[0x12] | header[0x13] << 8);
  }
  TapeWaveLayout w;
  std::string message;
  if (tape_read_wave_header(r.fd, offset, size, w, message) < 0) {
    ::close(r.fd);
    // The descriptor is closed first; a .wav whose header the wave reader refuses gets a second
    // try through the general loader, which takes 16-bit and stereo files, while other files fail
    // with the reader's message.
    if (has_extension(path, ".wav") && load_any_wav(path, samples, rate)) return true;
    error = path + ": " + message;
    return false;
  }
  // A data end before its start counts as no samples instead of wrapping to a huge unsigned count.
  const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(w.end - w.data_start, 0));
  if (count > kMaxSamples) {
    ::close(r.fd);
    error = path + ": longer than this tool reads (" + std::to_string(kMaxSamples) + " samples)";
    return false;
  }
  samples.resize(static_cast<size_t>(count));
  size_t done = 0;
  // The same retry loop as in read_file: a short read leaves the samples that were read.
  while (done < samples.size()) {
    ssize_t n = ::pread(r.fd, samples.data() + done, samples.size() - done,
                        static_cast<off_t>(w.data_start + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(r.fd);
  samples.resize(done);
  rate = static_cast<int>(w.sample_rate);
  return true;
}

std::string printable(const std::string& text) {
  std::string shown;
  for (char c : text) shown.push_back(c >= 0x20 && c < 0x7F ? c : '.');
  return shown;
}

int mzt2wav(const Io& io, const std::vector<std::string>& args) {
  int rate = 44100;
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rate") {
      char* end = nullptr;
      // A missing value leaves end null and a value with trailing characters leaves *end set, so
      // both are refused, as are "--rate 48000x" and values out of range.
      long v = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
      if (!end || *end || v < kMinRate || v > kMaxRate) {
        std::fprintf(io.err, "kite2000-tape: --rate takes %d to %d\n%s", kMinRate, kMaxRate,
                     kUsage);
        return 2;
      }
      rate = static_cast<int>(v);
      ++i;
    } else {
      names.push_back(args[i]);
    }
  }
  // At least one input and the output are needed; the last name is always the output.
  if (names.size() < 2) {
    std::fputs(kUsage, io.err);
    return 2;
  }
  const std::string target = names.back();
  names.pop_back();

  std::vector<MztFile> files;
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Reading stops at the largest MZT a 16-bit size field can describe, and mzt_parse then
    // decides whether the bytes form a file.
    if (!read_file(name, kMztHeaderSize + 0xFFFF, bytes, error)) return io.fail(error);
    MztFile f;
    if (!mzt_parse(bytes.data(), bytes.size(), f, error)) return io.fail(name + ": " + error);
    files.push_back(std::move(f));
  }
  // All files go into one pulse sequence, so they follow one another on a single tape.
  const std::vector<uint8_t> samples = tape_render(tape_pulses(files), rate);
  WavWriter wav;
  // Open, write and close are tried in order; the first failure skips the rest.
  if (!wav.open(target, rate, 1, 8) || !wav.write(samples.data(), samples.size()) || !wav.close())
    return io.fail(target + ": cannot be written");
  // The length is samples over rate: 441000 samples at 44100 Hz print 10.0 s.
  std::fprintf(io.out, "%s: %zu file%s, %.1f s at %d Hz\n", target.c_str(), files.size(),
               files.size() == 1 ? "" : "s", static_cast<double>(samples.size()) / rate, rate);
  return 0;
}

int wav2mzt(const Io& io, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fputs(kUsage, io.err);
    return 2;
  }
  std::vector<uint8_t> samples;
  int rate = 0;
  std::string error;
  if (!load_tape(args[0], samples, rate, error)) return io.fail(error);
  const TapeDecoding tape = tape_decode_any(samples.data(), samples.size());
  // A tape with no file at all is an error, and a reversed polarity is only noted before the
  // listing.
  if (tape.files.empty()) return io.fail(args[0] + ": no file found on the tape");
  if (tape.inverted) std::fputs("The recording's polarity is reversed.\n", io.out);

  int result = 0;
  for (size_t n = 0; n < tape.files.size(); ++n) {
    const DecodedTapeFile& d = tape.files[n];
    const MztFile& f = d.file;
    const std::string target = args[1] + "-" + std::to_string(n + 1) + ".mzt";
    // The body state is picked in order: absent, intact, shorter than the header's size, or full
    // length with a bad checksum.
    const char* body = !d.body_found                    ? "no body"
                       : d.body_ok                      ? "body ok"
                       : f.body.size() < f.size_field() ? "body broken off"
                                                        : "body checksum error";
    const bool good = d.header_ok && d.body_ok;
    std::fprintf(
        io.out,
        "%zu: \"%s\" attribute %02Xh, %u bytes, load %04Xh, exec %04Xh, at %.2f s: "
        "header %s, %s -> %s%s\n",
        n + 1, printable(f.name()).c_str(), f.attribute(), f.size_field(), f.load_address(),
        f.exec_address(), rate > 0 ? static_cast<double>(d.header_sample) / rate : 0.0,
        d.header_ok ? "ok" : "checksum error", body, target.c_str(), good ? "" : " (damaged)");
    // What could not be read is left as zeros, so that the file keeps the size its header gives.
    std::vector<uint8_t> image = mzt_image(f);
    // A short body is padded with zeros to the header size plus the size field: a 1000-byte file
    // read to 600 bytes is written full length with 400 zero bytes.
    image.resize(kMztHeaderSize + f.size_field(), 0);
    // A write failure is reported, and the loop goes on to the remaining files.
    const int written = replace_file(target, image.data(), image.size());
    if (written != 0) {
      io.fail(target + ": " + file_error_text(written));
      result = 1;
    }
    // A damaged file is still written, but the exit code becomes 1.
    if (!good) result = 1;
  }
  return result;
}

} // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const Io io{out, err};
  // The program name is skipped when argc counts it; with no arguments left only the usage is
  // printed.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, err);
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h") {
    // Help asked for goes to the normal output with exit code 0, unlike the usage shown for a bad
    // command line.
    std::fputs(kUsage, out);
    return 0;
  }
  if (command == "mzt2wav") return mzt2wav(io, args);
  if (command == "wav2mzt") return wav2mzt(io, args);
  std::fprintf(err, "kite2000-tape: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return 2;
}

} // namespace kite::tape_tool
