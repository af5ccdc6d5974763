// synthesizer.h — the built-in General MIDI synthesizer: FluidSynth with the General MIDI sound
// font Debian packages, rendered into the program's own sound output.
//
// Messages arrive on the tick's thread, rendering runs on the audio device's thread; FluidSynth
// is used under one lock, which nothing holds for longer than one call.
#pragma once

#include "music_module.h"

#include <fluidsynth.h>

#include <mutex>
#include <string>

namespace musicbox {

// The sound fonts looked for, the first found is used.
extern const char* const kSoundFonts[];

class Synthesizer : public MidiSink {
public:
  Synthesizer() = default;
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;
  ~Synthesizer() override;

  // Loads the sound font for output at `rate`: false with `why` set when there is none or it
  // cannot be read. The font's path is font() from then on.
  bool open(int rate, std::string& why);
  const std::string& font() const { return font_; }

  void send(uint8_t status, uint8_t data1, uint8_t data2) override;

  // Adds `frames` mono samples at `rate` to `samples`. A change of rate builds the synthesizer
  // anew at that rate (the notes sounding then are cut); a rate FluidSynth cannot take leaves
  // it silent.
  void render(int16_t* samples, int frames, int rate);

private:
  bool build(int rate); // lock_ held
  void release();       // lock_ held

  std::mutex lock_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int rate_ = 0;
  std::string font_;
};

} // namespace musicbox
