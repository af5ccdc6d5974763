// Cassette tape deck: the transport, the position model and counter, and the wave signal
// that the 8255 reads (port E1) and writes (port E2 bit 7). Image formats: tape_image.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kite {

struct Machine;

constexpr int kTapeCacheSize = 1024;      // samples read from the file at a time
constexpr int kTapeHeaderSize = 128;      // MZT/MZF/MTW tape header
constexpr int kTapeReferenceRate = 22050; // the sample rate the pitch is measured against

// Transport states.
enum TapeState : int32_t {
  kTapeStopped = 0,
  kTapePlaying = 1,
  kTapeRecording = 2,
  kTapeFastForward = 3,
  kTapeRewind = 4,
};

// The one cassette deck of a machine. Positions are byte offsets into the image file; the
// samples are 8-bit mono, so an offset is also a sample index. Fields that the 10 ms timer
// and the status line read beside the emulation thread are atomics (relaxed is enough: each
// is a value of its own, as on the hardware the deck is not locked).
struct TapeDeck {
  std::atomic<int> fd{-1}; // the wave image, -1 without a tape
  std::string file_name;   // reopened when recording starts and stops
  std::atomic<int32_t> state{kTapeStopped};
  std::atomic<uint32_t> sample_rate{0};
  std::atomic<int32_t> writable{0};
  std::atomic<int32_t> at_end{0};
  std::atomic<int32_t> lock{0};           // MZ-2000: port E2 bit 5, locks the manual controls
  std::atomic<int32_t> wind_direction{0}; // MZ-80B: 1 winds backwards, 0 forwards
  std::atomic<uint32_t> recorded_pos{0};
  std::atomic<uint32_t> end{0};        // one past the last sample
  std::atomic<uint32_t> data_start{0}; // the first sample

  // Where a recording updates the sizes of the wave.
  uint32_t riff_offset = 0;
  uint32_t data_size_offset = 0;
  int32_t written = 0; // samples written since the sizes were last updated

  // The wave base point: the clock count and tape position when the current run began.
  std::atomic<uint64_t> base_clock{0};
  std::atomic<uint32_t> base_pos{0};

  // Recording.
  uint32_t rec_cursor = 0;      // offset of the last sample written
  uint8_t fill_value = 0;       // written into gaps between two writes
  int32_t last_bit = 0;         // last bit handed to tape_write_bit (-1 after a finish)
  uint64_t prev_write_time = 0; // scaled time of the previous write, 0 for none

  int32_t read_level = 0;             // hysteresis memory of the play signal
  std::atomic<int32_t> wind_ticks{0}; // timer ticks since the last winding sound

  // The last port bits decided while playing and the clocks [from, until) over which they
  // stay the same: the next change of the level, or the next sample, comes at `until`. They
  // hold only for the base point, settings and clock rate they were worked out with
  // (emulation thread only).
  struct PlayAnswer {
    uint64_t from = 1, until = 0;
    uint64_t base_clock = 0;
    int64_t slice_clocks = 0;
    int32_t pitch = 0, threshold = 0, reverse = 0, mzmode = 0, writable = 0;
    uint8_t keep = 0xFF, set = 0; // bits 3 to 6: value & keep | set
  } play_answer;

  // Read cache: file bytes from cache_start on; cache_count == 0 when empty.
  uint8_t cache[kTapeCacheSize] = {};
  int64_t cache_start = -1;
  int32_t cache_count = 0;

  uint8_t header[kTapeHeaderSize] = {}; // header of the last MZT, MZF or MTW executed

  TapeDeck() = default;
  TapeDeck(const TapeDeck&) = delete;
  TapeDeck& operator=(const TapeDeck&) = delete;
  ~TapeDeck(); // closes the file; the program unloads the tape before, finishing a recording
};

// ---- Deck: transport commands (0 on success, -1 without a tape or on failure) ----
int tape_init(Machine& m);
int tape_unload(Machine& m);
int tape_eject(Machine& m, int with_sound);
int tape_stop(Machine& m);
int tape_halt(Machine& m);
int tape_play(Machine& m);
int tape_record(Machine& m);
int tape_fast_forward(Machine& m);
int tape_rewind(Machine& m);
int tape_rewind_to_head(Machine& m);

// The 10 ms timer's winding step.
void tape_tick(Machine& m);

// Fills any non-null pointer; returns the state (0..4), or -1 without a tape.
int tape_query(const Machine& m, uint32_t* position = nullptr, uint32_t* end = nullptr,
               uint32_t* data_start = nullptr, int* at_end = nullptr,
               uint32_t* sample_rate = nullptr, uint32_t* reference_rate = nullptr);
int tape_is_loaded(const Machine& m);
int tape_is_writable(const Machine& m);
void tape_set_lock(Machine& m, int bit);
int tape_is_locked(const Machine& m);
void tape_set_wind_direction(Machine& m, int bit);
int tape_wind_direction(const Machine& m);

// Status line texts: the counter ("(012.3/045.6) ", "(-/-) " without a tape) and the whole
// tape field ("CAS:*" or "CAS:*r" followed by the counter). Both return the text's length.
int tape_counter_text(const Machine& m, char* out, size_t size);
int tape_status_text(const Machine& m, char* out, size_t size);

// ---- Signal ----
// Port E1 read: changes bits 3 to 6 of the value the PPI is about to return.
void tape_port_b_bits(Machine& m, uint8_t& value);
// The same, telling also how long the answer holds: the bits `decided` of value were set
// whatever came in, and reads up to the clock count returned (exclusive) give the same bits
// as long as the deck and its settings do not change (the clock count of the read itself
// when the next read must look again).
uint64_t tape_port_b_answer(Machine& m, uint8_t& value, uint8_t& decided);
// Port E2 write: bit 7 of the new value; -1 carries the last level up to now.
void tape_write_bit(Machine& m, int bit);
// 1 and the sample when the tape holds one at the offset, else 0 and 128.
int tape_sample_at(Machine& m, int64_t offset, uint8_t& sample);
// Writes one sample (filling the gap from the recording cursor); 1 on success, 0 on failure.
int tape_put_sample(Machine& m, int64_t offset, uint8_t value);
// Rewrites the size fields of the wave after a recording; 0 on success, -1 when nothing to do.
int tape_finish_recording(Machine& m);
void tape_clear_cache(TapeDeck& deck);

// The running position while playing or recording: base position + m / 10000 with
// m = (clocks since the base point x sample rate / 22050) x pitch; fraction = m mod 10000.
int64_t tape_play_position(const Machine& m, int64_t* fraction = nullptr);

} // namespace kite
