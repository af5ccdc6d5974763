// The MZ-80B/MZ-2000 cassette recording: MZT files turned into the pulses that the machine
// records and those into 8-bit PCM, and PCM read back into pulses, blocks and MZT files. Used
// by the tape conversion tool and the tests; the internal IPL's tape loader reads the same
// format on the emulated machine.
//
// Every bit is one pulse, high then low: a short pulse (190 us high, 190 us low) is 0, a long
// one (380 us each) is 1. A block is a leader of short pulses, a tape mark (40 long, 40 short,
// 1 long before a header; 20, 20, 1 before a body), the bytes (a long start pulse, then the 8
// bits from the most significant), a 2-byte checksum (the count of 1 bits in the bytes, high
// byte first), and one long pulse that ends the checksum's last bit. The header block holds
// the 128-byte MZT header; the body block follows it at once with its own leader and mark.
//
// "High" is the level the deck reads as 1 from port E1h bit 6: a low sample, which is also how
// the deck records a 1. Platform-free; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kite {

constexpr size_t kMztHeaderSize = 128;

struct MztFile {
  std::array<uint8_t, kMztHeaderSize> header{};
  std::vector<uint8_t> body;

  uint8_t attribute() const { return header[0]; }
  uint16_t size_field() const { return static_cast<uint16_t>(header[0x12] | header[0x13] << 8); }
  uint16_t load_address() const { return static_cast<uint16_t>(header[0x14] | header[0x15] << 8); }
  uint16_t exec_address() const { return static_cast<uint16_t>(header[0x16] | header[0x17] << 8); }
  // The name as stored: up to 16 bytes, ended early by 0Dh or 00h.
  std::string name() const;
};

// An MZT image: the header and as many body bytes as its size field gives (bytes behind them
// are ignored, as the deck's readers ignore them). False with a reason when the file is short.
bool mzt_parse(const uint8_t* data, size_t size, MztFile& out, std::string& error);
// The MZT image of a file: its header, then its body.
std::vector<uint8_t> mzt_image(const MztFile& file);

// What the recording is made of: pulses and stretches of silence.
enum class TapePulse : uint8_t {
  Short,
  Long,
  Silence, // 10 ms without a signal
};

// The recording of `files`, one after the other: a second of silence before each file and
// after the last, each file a header block and a body block of body.size() bytes.
std::vector<TapePulse> tape_pulses(const std::vector<MztFile>& files);
// One block: the leader (`leader` short pulses), the tape mark of `mark` long and short
// pulses and a long one, the bytes, the checksum and the closing long pulse.
void tape_append_block(std::vector<TapePulse>& out, const uint8_t* bytes, size_t size, int leader,
                       int mark);

// The leader and mark lengths that tape_pulses writes.
constexpr int kTapeHeaderLeader = 6000;
constexpr int kTapeBodyLeader = 3000;
constexpr int kTapeHeaderMark = 40;
constexpr int kTapeBodyMark = 20;

// 8-bit mono PCM samples of the pulses at `rate` samples per second; `stretch` scales every
// duration (1.05: a tape whose pulses are 5 % longer, as a slow recorder leaves them).
std::vector<uint8_t> tape_render(const std::vector<TapePulse>& pulses, int rate,
                                 double stretch = 1.0);

// A file found on a recording. The body holds what was read: fewer bytes than the header
// announces when the tape breaks off inside it.
struct DecodedTapeFile {
  MztFile file;
  size_t header_sample = 0; // where the header's tape mark starts
  bool header_ok = false;   // the header's checksum matched
  bool body_found = false;  // a body block followed the header
  bool body_ok = false;     // every byte of the body was read and its checksum matched
};

struct TapeDecoding {
  std::vector<DecodedTapeFile> files;
  bool inverted = false; // the recording's polarity is reversed (high is a high sample)
};

// Every file of a recording of 8-bit unsigned samples. The read level follows the deck's
// default threshold (a sample of 128 or less is high, 131 or more low, between them the level
// stays); the threshold between 0 and 1 is taken from each block's leader, so the sample rate
// and the recording's speed need not be known. `inverted` reverses the level.
std::vector<DecodedTapeFile> tape_decode(const uint8_t* samples, size_t count, bool inverted);
// tape_decode in both polarities; the one with more good files wins (the normal one on a tie).
TapeDecoding tape_decode_any(const uint8_t* samples, size_t count);

} // namespace kite
