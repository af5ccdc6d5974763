// The note a stretch of sound carries: the MIDI note (24-95) whose first three harmonics
// together have the most power in a DFT over the samples (a piano's second harmonic may be
// stronger than its fundamental), and the sound's RMS.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kite::test {

inline double power_at(const std::vector<int16_t>& s, int rate, double f) {
  double c = 0, q = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double a = 2 * M_PI * f * static_cast<double>(i) / rate;
    c += s[i] * std::cos(a);
    q += s[i] * std::sin(a);
  }
  return c * c + q * q;
}

inline int dominant_note(const std::vector<int16_t>& s, int rate) {
  int best = -1;
  double most = 0;
  for (int note = 24; note < 96; note++) {
    const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    double p = 1;
    for (int h = 1; h <= 3; h++) p *= 1 + power_at(s, rate, f * h);
    if (p > most) {
      most = p;
      best = note;
    }
  }
  return best;
}

inline double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

} // namespace kite::test
