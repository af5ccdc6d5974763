/*
 * Loads the first readable General MIDI sound font from kSoundFonts into a FluidSynth instance at
 * a given sample rate, turns MIDI channel messages into FluidSynth calls, and mixes the rendered
 * sound as mono into an existing 16-bit buffer. open() must run first, because it picks font_, and
 * build() needs font_ to be set. build() and release() expect lock_ to be held by their caller.
 * render() rebuilds the instance whenever the caller's rate differs from the current one.
 */
#include "synthesizer.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace musicbox {

// The list ends with a null pointer. open() checks the entries in order and uses the first one
// that is readable.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", // fluid-soundfont-gm, when installed
    "/usr/share/sounds/sf2/TimGM6mb.sf2",   // timgm6mb-soundfont
    "/usr/share/sounds/sf2/default-GM.sf2", // whatever the system chose
    nullptr,
};

namespace {

// build() rejects any rate outside kMinRate..kMaxRate before it creates anything.
constexpr int kMinRate = 8000; // what FluidSynth takes
constexpr int kMaxRate = 96000;
constexpr double kGain = 0.5;
// The number of frames fetched from FluidSynth per call; it also sizes the two stack buffers in
// render().
constexpr int kBlock = 256;

} // namespace

Synthesizer::~Synthesizer() {
  // Taking the lock makes destruction wait for any send() or render() already running.
  std::lock_guard g(lock_);
  release();
}

void Synthesizer::release() {
  // The synth is deleted before the settings it was created from. Setting rate_ to 0 makes the
  // next render() see a rate change.
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
  rate_ = 0;
}

bool Synthesizer::build(int rate) {
  // Any earlier instance is freed first. On every false return, synth_, settings_ and rate_ are
  // left cleared.
  release();
  if (rate < kMinRate || rate > kMaxRate || font_.empty()) return false;
  settings_ = new_fluid_settings();
  if (!settings_) return false;
  fluid_settings_setnum(settings_, "synth.sample-rate", rate);
  fluid_settings_setnum(settings_, "synth.gain", kGain);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  synth_ = new_fluid_synth(settings_);
  // The third argument asks FluidSynth to reset presets after loading. A failure here also frees
  // the settings created above.
  if (!synth_ || fluid_synth_sfload(synth_, font_.c_str(), 1) == FLUID_FAILED) {
    release();
    return false;
  }
  rate_ = rate;
  return true;
}

bool Synthesizer::open(int rate, std::string& why) {
  // FluidSynth's own messages would go to stderr: the board says what matters itself.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  std::lock_guard g(lock_);
  // Cleared first so that a failed open() leaves font() empty.
  font_.clear();
  for (const char* const* f = kSoundFonts; *f; f++)
    if (::access(*f, R_OK) == 0) {
      font_ = *f;
      break;
    }
  if (font_.empty()) {
    why = "no General MIDI sound font (timgm6mb-soundfont)";
    return false;
  }
  if (!build(rate)) {
    why = "the sound font " + font_ + " cannot be used at " + std::to_string(rate) + " Hz";
    // With font_ empty, render() never tries to rebuild, so the synthesizer stays silent.
    font_.clear();
    return false;
  }
  return true;
}

void Synthesizer::send(uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard g(lock_);
  if (!synth_) return;
  // The low nibble is the channel and the high nibble is the message kind, e.g. 0x93 is a note-on
  // on channel 3. Every other kind is ignored.
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
  case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
  case 0x90: fluid_synth_noteon(synth_, channel, data1, data2); break;
  case 0xB0: fluid_synth_cc(synth_, channel, data1, data2); break;
  case 0xC0: fluid_synth_program_change(synth_, channel, data1); break;
  default: break;
  }
}

void Synthesizer::render(int16_t* samples, int frames, int rate) {
  std::lock_guard g(lock_);
  if (rate != rate_ && !font_.empty()) {
    build(rate);
    rate_ = rate; // a rate that failed is not tried again at every call
  }
  if (!synth_) return;
  float left[kBlock], right[kBlock];
  for (int done = 0; done < frames;) {
    const int n = std::min(kBlock, frames - done);
    // On a write failure the remaining frames are left as they were.
    if (fluid_synth_write_float(synth_, n, left, 0, 1, right, 0, 1) != FLUID_OK) return;
    for (int i = 0; i < n; i++) {
      // The two channels are averaged and scaled to 16 bits, then added to what is already in the
      // buffer. For example, left = right = 0.5 gives 16384; added to a sample of 20000 that is
      // 36384, which clamps to 32767.
      const long v = std::lround((left[i] + right[i]) * 0.5f * 32767.0f) + samples[done + i];
      samples[done + i] = static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
    }
    done += n;
  }
}

} // namespace musicbox
