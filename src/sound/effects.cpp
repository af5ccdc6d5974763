// The effect sounds: mechanical noises of the drives, loaded from WAV files beside the program
// and played on top of the beeper stream.
#include "machine/machine.h"
#include "sound/audio_out.h"
#include "sound/sound.h"
#include "sound/wav.h"

#include <filesystem>

namespace kite {

namespace {

struct EffectFile {
  const char* name;
  bool floppy; // group: floppy (enable_soundfdd) or tape (enable_soundtape)
};

constexpr EffectFile kEffects[kSoundEffectCount] = {
    {"fddmotor.wav", true},     {"fddmotor_st.wav", true},  {"fddeject.wav", true},
    {"fddseek.wav", true},      {"fddseek1.wav", true},     {"cmteject2000.wav", false},
    {"cmtplay2000.wav", false}, {"cmtstop2000.wav", false}, {"cmtff2000.wav", false},
    {"cmtrew2000.wav", false},  {"cmtffst2000.wav", false}, {"cmteject80b.wav", false},
    {"cmtplay80b.wav", false},  {"cmtstop80b.wav", false},  {"cmtff80b.wav", false},
    {"cmtrew80b.wav", false},
};

bool valid(SoundEffect e) {
  int i = static_cast<int>(e);
  return i >= 0 && i < kSoundEffectCount;
}

} // namespace

const char* sound_effect_file(SoundEffect effect) {
  return valid(effect) ? kEffects[static_cast<int>(effect)].name : "";
}

bool sound_effect_is_floppy(SoundEffect effect) {
  return valid(effect) && kEffects[static_cast<int>(effect)].floppy;
}

void sound_effects_load(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  for (int i = 0; i < kSoundEffectCount; ++i) {
    SoundEffectEntry& e = s.effects[i];
    e = SoundEffectEntry{};
    std::string path = (std::filesystem::path(m.program_dir) / kEffects[i].name).string();
    WavDescriptor d;
    std::optional<std::vector<uint8_t>> data = wav_load(path, d);
    if (!data || data->empty() || !s.out) continue;
    AudioFormat format{d.rate, d.channels, d.bytes_per_sample * 8};
    if (!s.out->effect_create(i, format, data->data(), data->size(), s.cfg.volume2)) continue;
    e.size = static_cast<int64_t>(data->size());
    e.data = std::move(*data);
    e.buffer = true;
  }
}

void sound_effects_free(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  if (s.out) s.out->effects_release();
  for (SoundEffectEntry& e : s.effects) e = SoundEffectEntry{};
}

int sound_effect_play(Machine& m, SoundEffect effect) {
  Sound& s = m.sound;
  if (!valid(effect) || !s.lock_open.load()) return -1;
  std::lock_guard g(s.lock);
  const SoundEffectEntry& e = s.effects[static_cast<int>(effect)];
  if (e.data.empty() || e.size < 0 || !e.buffer || !s.out) return -1;
  const MachineContext& ctx = m.ctx;
  if (!ctx.soundmode) return 0;
  if (sound_effect_is_floppy(effect) ? !ctx.enable_soundfdd : !ctx.enable_soundtape) return 0;
  s.out->effect_play(static_cast<int>(effect));
  return 0;
}

} // namespace kite
