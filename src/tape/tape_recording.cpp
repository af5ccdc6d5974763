#include "tape/tape_recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kite {
namespace {

constexpr double kShortUs = 190.0, kLongUs = 380.0, kSilenceUs = 10000.0;
constexpr int kSilenceBetweenFiles = 100; // 10 ms each: one second

// Sample values: high is what the deck reads as 1 (a low sample), as it records a 1.
constexpr uint8_t kHighSample = 0x40, kLowSample = 0xC0, kSilentSample = 0x80;

// The deck's read level at its default threshold: 128 or less is high, 131 or more low.
constexpr int kHighAtMost = 128, kLowFrom = 131;

// Leader recognition, as the IPL's loader does it: RUN periods within a quarter of the first,
// then the mean of MEAN more.
constexpr int kRun = 32, kMean = 64;

void append(std::vector<TapePulse>& out, TapePulse p, int count) {
  out.insert(out.end(), count, p);
}

void append_byte(std::vector<TapePulse>& out, uint8_t byte) {
  out.push_back(TapePulse::Long); // start
  for (int bit = 7; bit >= 0; --bit)
    out.push_back((byte >> bit) & 1 ? TapePulse::Long : TapePulse::Short);
}

// --- Reading ---------------------------------------------------------------------------

// One pulse of the recording: from a rising edge of the read level to the next.
struct Period {
  size_t start;  // sample of the rising edge
  uint32_t high; // samples while high
  uint32_t length;
};

std::vector<Period> periods_of(const uint8_t* samples, size_t count, bool inverted) {
  std::vector<Period> periods;
  int level = 0;
  bool have_edge = false;
  size_t rise = 0, fall = 0;
  for (size_t i = 0; i < count; ++i) {
    int next = level;
    if (samples[i] >= kLowFrom)
      next = 0;
    else if (samples[i] <= kHighAtMost)
      next = 1;
    if (next == level) continue;
    level = next;
    const bool high = (level == 1) != inverted;
    if (!high) {
      fall = i;
      continue;
    }
    if (have_edge)
      periods.push_back({rise, static_cast<uint32_t>(std::max(fall, rise) - rise),
                         static_cast<uint32_t>(i - rise)});
    have_edge = true;
    rise = fall = i;
  }
  return periods;
}

enum class Pulse { Short, Long, Broken, End };

// Walks the periods with the threshold of the last leader.
class PulseReader {
public:
  explicit PulseReader(const std::vector<Period>& periods) : p_(periods) {}

  size_t position() const { return i_; }
  size_t sample() const { return i_ < p_.size() ? p_[i_].start : p_.empty() ? 0 : p_.back().start; }

  // Finds the next leader and takes its threshold; false at the end of the recording.
  bool find_leader() {
    while (i_ + kRun + kMean < p_.size()) {
      const double ref = p_[i_].length;
      const double lower = ref - ref / 4 - 1, upper = ref + ref / 4 + 1;
      auto similar = [&](size_t k) { return p_[k].length >= lower && p_[k].length <= upper; };
      size_t k = i_ + 1;
      double sum = 0;
      for (; k < i_ + 1 + kRun + kMean && similar(k); ++k)
        if (k > i_ + kRun) sum += p_[k].length;
      if (ref < 2 || k < i_ + 1 + kRun + kMean) {
        i_ = std::max(k, i_ + 1);
        continue;
      }
      mean_ = sum / kMean;
      i_ = k;
      return true;
    }
    i_ = p_.size();
    return false;
  }

  // A pulse: shorter than 3/4 of the leader's or longer than 3 times is no pulse of this
  // recording, except that the last one before a silence counts by its high part.
  Pulse next() {
    if (i_ >= p_.size()) return Pulse::End;
    const Period& p = p_[i_++];
    if (p.length < mean_ * 3 / 4) return Pulse::Broken;
    if (p.length > mean_ * 3) {
      if (p.high < mean_ * 3 / 8 || p.high > mean_ * 3 / 2) return Pulse::Broken;
      return p.high >= mean_ * 3 / 4 ? Pulse::Long : Pulse::Short;
    }
    return p.length >= mean_ * 3 / 2 ? Pulse::Long : Pulse::Short;
  }

private:
  const std::vector<Period>& p_;
  size_t i_ = 0;
  double mean_ = 0;
};

enum class Mark { Header, Body, None, End };

// After a leader: passes it and its tape mark.
Mark read_mark(PulseReader& r, size_t& mark_sample) {
  Pulse p;
  do {
    mark_sample = r.sample();
    p = r.next();
  } while (p == Pulse::Short);
  if (p != Pulse::Long) return p == Pulse::End ? Mark::End : Mark::None;
  int longs = 1, shorts = 0;
  while ((p = r.next()) == Pulse::Long) ++longs;
  if (p != Pulse::Short) return p == Pulse::End ? Mark::End : Mark::None;
  for (shorts = 1; (p = r.next()) == Pulse::Short;) ++shorts;
  if (p != Pulse::Long) return p == Pulse::End ? Mark::End : Mark::None;
  const Mark kind = longs >= kTapeHeaderMark - 10 && longs <= kTapeHeaderMark + 10 ? Mark::Header
                    : longs >= kTapeBodyMark - 10 && longs < kTapeHeaderMark - 10  ? Mark::Body
                                                                                   : Mark::None;
  if (kind == Mark::None || std::abs(shorts - longs) > 10) return Mark::None;
  return kind;
}

// A byte: a long start pulse and 8 bits. False when the recording breaks off.
bool read_byte(PulseReader& r, uint8_t& byte, unsigned& ones) {
  if (r.next() != Pulse::Long) return false;
  unsigned value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const Pulse p = r.next();
    if (p != Pulse::Short && p != Pulse::Long) return false;
    value = value << 1 | (p == Pulse::Long ? 1u : 0u);
  }
  byte = static_cast<uint8_t>(value);
  ones += static_cast<unsigned>(std::popcount(value));
  return true;
}

// `size` bytes into `out` (as many as could be read) and the checksum; true when all were
// read and the checksum matched.
bool read_block(PulseReader& r, size_t size, std::vector<uint8_t>& out) {
  unsigned ones = 0;
  out.clear();
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte;
    if (!read_byte(r, byte, ones)) return false;
    out.push_back(byte);
  }
  uint8_t high, low;
  unsigned ignored = 0;
  if (!read_byte(r, high, ignored) || !read_byte(r, low, ignored)) return false;
  return static_cast<unsigned>(high << 8 | low) == (ones & 0xFFFF);
}

int good_files(const std::vector<DecodedTapeFile>& files) {
  return static_cast<int>(std::count_if(files.begin(), files.end(), [](const DecodedTapeFile& f) {
    return f.header_ok && f.body_ok;
  }));
}

} // namespace

std::string MztFile::name() const {
  std::string text;
  for (size_t i = 1; i <= 16 && header[i] != 0x0D && header[i] != 0x00; ++i)
    text.push_back(static_cast<char>(header[i]));
  return text;
}

bool mzt_parse(const uint8_t* data, size_t size, MztFile& out, std::string& error) {
  if (size < kMztHeaderSize) {
    error = "shorter than its 128-byte header";
    return false;
  }
  std::copy(data, data + kMztHeaderSize, out.header.begin());
  const size_t body = out.size_field();
  if (size - kMztHeaderSize < body) {
    error = "the header announces " + std::to_string(body) + " bytes, the file holds " +
            std::to_string(size - kMztHeaderSize);
    return false;
  }
  out.body.assign(data + kMztHeaderSize, data + kMztHeaderSize + body);
  return true;
}

std::vector<uint8_t> mzt_image(const MztFile& file) {
  std::vector<uint8_t> image(file.header.begin(), file.header.end());
  image.insert(image.end(), file.body.begin(), file.body.end());
  return image;
}

void tape_append_block(std::vector<TapePulse>& out, const uint8_t* bytes, size_t size, int leader,
                       int mark) {
  append(out, TapePulse::Short, leader);
  append(out, TapePulse::Long, mark);
  append(out, TapePulse::Short, mark);
  out.push_back(TapePulse::Long);
  unsigned ones = 0;
  for (size_t i = 0; i < size; ++i) {
    append_byte(out, bytes[i]);
    ones += static_cast<unsigned>(std::popcount(bytes[i]));
  }
  append_byte(out, static_cast<uint8_t>(ones >> 8));
  append_byte(out, static_cast<uint8_t>(ones));
  out.push_back(TapePulse::Long);
}

std::vector<TapePulse> tape_pulses(const std::vector<MztFile>& files) {
  std::vector<TapePulse> out;
  for (const MztFile& f : files) {
    append(out, TapePulse::Silence, kSilenceBetweenFiles);
    tape_append_block(out, f.header.data(), f.header.size(), kTapeHeaderLeader, kTapeHeaderMark);
    tape_append_block(out, f.body.data(), f.body.size(), kTapeBodyLeader, kTapeBodyMark);
  }
  append(out, TapePulse::Silence, kSilenceBetweenFiles);
  return out;
}

std::vector<uint8_t> tape_render(const std::vector<TapePulse>& pulses, int rate, double stretch) {
  std::vector<uint8_t> samples;
  // Time runs in exact sample units; each phase ends on the sample nearest its true end, so
  // rounding never adds up along the tape.
  const double per_us = rate * stretch / 1e6;
  double time = 0;
  auto phase = [&](double us, uint8_t value) {
    time += us * per_us;
    const size_t until = static_cast<size_t>(std::llround(time));
    if (until > samples.size()) samples.resize(until, value);
  };
  for (TapePulse p : pulses) {
    switch (p) {
    case TapePulse::Short:
      phase(kShortUs, kHighSample);
      phase(kShortUs, kLowSample);
      break;
    case TapePulse::Long:
      phase(kLongUs, kHighSample);
      phase(kLongUs, kLowSample);
      break;
    case TapePulse::Silence: phase(kSilenceUs, kSilentSample); break;
    }
  }
  return samples;
}

std::vector<DecodedTapeFile> tape_decode(const uint8_t* samples, size_t count, bool inverted) {
  const std::vector<Period> periods = periods_of(samples, count, inverted);
  PulseReader r(periods);
  std::vector<DecodedTapeFile> files;
  constexpr size_t kNone = SIZE_MAX;
  size_t waiting = kNone; // the file whose header came last, while its body is still to come
  while (r.find_leader()) {
    size_t at = 0;
    const Mark mark = read_mark(r, at);
    if (mark == Mark::End) break;
    if (mark == Mark::None) continue;
    if (mark == Mark::Header) {
      DecodedTapeFile f;
      f.header_sample = at;
      std::vector<uint8_t> header;
      f.header_ok = read_block(r, kMztHeaderSize, header);
      if (header.size() < kMztHeaderSize) {
        waiting = kNone; // a header broken off: nothing of the file can be told
        continue;
      }
      std::copy(header.begin(), header.end(), f.file.header.begin());
      waiting = files.size();
      files.push_back(std::move(f));
    } else if (waiting != kNone) {
      DecodedTapeFile& f = files[waiting];
      f.body_found = true;
      f.body_ok = read_block(r, f.file.size_field(), f.file.body);
      waiting = kNone;
    }
  }
  return files;
}

TapeDecoding tape_decode_any(const uint8_t* samples, size_t count) {
  TapeDecoding normal{tape_decode(samples, count, false), false};
  if (!normal.files.empty() && good_files(normal.files) == static_cast<int>(normal.files.size()))
    return normal;
  TapeDecoding reversed{tape_decode(samples, count, true), true};
  return good_files(reversed.files) > good_files(normal.files) ? reversed : normal;
}

} // namespace kite
