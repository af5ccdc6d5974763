// Where the deck meets the processor clock and the sound output: the clock policy, the
// effect sounds of each model, the tape speaker.
#include "tape/tape_internal.h"

#include "sound/sound.h"

namespace kite::tape_detail {

void set_cpu_clock(Machine& m, int khz) {
  if (z80_get_clock(m.cpu) != khz) z80_set_clock(m.cpu, khz);
}

void effect(Machine& m, Moment moment) {
  // MZ-2000/2200 and MZ-80B/80B2 decks sound different; the MZ-80B starts winding with the
  // sound of its play key.
  static constexpr SoundEffect kSounds[2][6] = {
      {SoundEffect::CmtEject2000, SoundEffect::CmtPlay2000, SoundEffect::CmtFfStart2000,
       SoundEffect::CmtFf2000, SoundEffect::CmtRew2000, SoundEffect::CmtStop2000},
      {SoundEffect::CmtEject80b, SoundEffect::CmtPlay80b, SoundEffect::CmtPlay80b,
       SoundEffect::CmtFf80b, SoundEffect::CmtRew80b, SoundEffect::CmtStop80b},
  };
  const int model = m.ctx.run.mzmode.load(std::memory_order_relaxed) ? 1 : 0;
  sound_effect_play(m, kSounds[model][static_cast<int>(moment)]);
}

void resync_sound(Machine& m) { sound_clear(m); }

void beeper(Machine& m, int level) { sound_beeper_level(m, level); }

} // namespace kite::tape_detail
