// Helpers shared by the deck, the signal and the image readers: the position arithmetic,
// the processor clock policy, effect-sound moments, messages and sleeps.
#pragma once

#include "machine/machine.h"
#include "tape/tape.h"

#include <cstdint>
#include <string>

namespace kite::tape_detail {

// a x b, held at the int64 limits instead of overflowing (a damaged header may give an
// absurd sample rate, a settings file an absurd pitch).
inline int64_t mul_sat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
  return r;
}

// Clocks elapsed since the base point (negative while rewinding is the caller's choice).
inline int64_t clocks_since_base(const Machine& m) {
  return static_cast<int64_t>(z80_clock_count(m.cpu) -
                              m.tape.base_clock.load(std::memory_order_relaxed));
}

// m = (delta x rate / 22050) x pitch: the tape time in ten-thousandths of a sample.
inline int64_t play_time(const Machine& m, int64_t delta) {
  int64_t rate = m.tape.sample_rate.load(std::memory_order_relaxed);
  return mul_sat(mul_sat(delta, rate) / kTapeReferenceRate, m.ctx.tape.tapePitch);
}

// The winding position, sixteen times the play speed; a rewind below 0 gives 0.
int64_t wind_position(const Machine& m, int state);

// The processor clock policy: sets the clock in kHz when it differs.
void set_cpu_clock(Machine& m, int khz);
inline void normal_clock(Machine& m) { set_cpu_clock(m, m.ctx.clock.nowZ80Clock); }

// Moments at which the deck makes a mechanical sound.
enum class Moment { Eject, Play, WindStart, FastForward, Rewind, Stop };
void effect(Machine& m, Moment moment);

// Re-synchronises the sound output after the deck changed the speed of the machine.
void resync_sound(Machine& m);

// The tape speaker: the signal's level to the beeper.
void beeper(Machine& m, int level);

// A warning box through the front end (nothing without one).
void warn(Machine& m, const std::string& text, const char* title);

// Sleeps through the processor's host when it has one (the stepped driver only advances
// virtual time), else on the wall clock.
void sleep_ms(Machine& m, int ms);

// Closes the deck's file descriptor, if any.
void close_file(TapeDeck& deck);

} // namespace kite::tape_detail
