// The effect sounds: mechanical noises of the drives, loaded from WAV files beside the program
// and played on top of the beeper stream.
#include "machine/machine.h"
#include "sound/audio_out.h"
#include "sound/sound.h"
#include "sound/wav.h"

#include <cstring>

namespace kite {

namespace {

// Which setting, besides the general sound switch, lets an effect of this group be heard.
enum class Group { Floppy, Tape, Board };

struct EffectFile {
  const char* name;
  Group group; // floppy: enable_soundfdd, tape: enable_soundtape, board: sound switch only
};

// Indexed by SoundEffect. The index is also the effect's device id.
constexpr EffectFile kEffects[kSoundEffectCount] = {
    {"fddmotor.wav", Group::Floppy},  {"fddmotor_st.wav", Group::Floppy},
    {"fddeject.wav", Group::Floppy},  {"fddseek.wav", Group::Floppy},
    {"fddseek1.wav", Group::Floppy},  {"cmteject2000.wav", Group::Tape},
    {"cmtplay2000.wav", Group::Tape}, {"cmtstop2000.wav", Group::Tape},
    {"cmtff2000.wav", Group::Tape},   {"cmtrew2000.wav", Group::Tape},
    {"cmtffst2000.wav", Group::Tape}, {"cmteject80b.wav", Group::Tape},
    {"cmtplay80b.wav", Group::Tape},  {"cmtstop80b.wav", Group::Tape},
    {"cmtff80b.wav", Group::Tape},    {"cmtrew80b.wav", Group::Tape},
    {"qdeject.wav", Group::Board},    {"qdset.wav", Group::Board},
    {"qdseek.wav", Group::Board},
};

static_assert(kSoundEffectCount <= kAudioEffectIds, "every effect has a device id");

// Guards every table lookup against values cast from outside the enum's range.
bool valid(SoundEffect e) {
  int i = static_cast<int>(e);
  return i >= 0 && i < kSoundEffectCount;
}

} // namespace

const char* sound_effect_file(SoundEffect effect) {
  return valid(effect) ? kEffects[static_cast<int>(effect)].name : "";
}

bool sound_effect_is_floppy(SoundEffect effect) {
  return valid(effect) && kEffects[static_cast<int>(effect)].group == Group::Floppy;
}

bool sound_effect_is_board(SoundEffect effect) {
  return valid(effect) && kEffects[static_cast<int>(effect)].group == Group::Board;
}

// Matches the exact file name, and only among board effects, so floppy and tape names give
// nullopt.
std::optional<SoundEffect> sound_board_effect(const char* file_name) {
  for (int i = 0; i < kSoundEffectCount; ++i)
    if (kEffects[i].group == Group::Board && std::strcmp(kEffects[i].name, file_name) == 0)
      return static_cast<SoundEffect>(i);
  return std::nullopt;
}

void sound_effects_load(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  for (int i = 0; i < kSoundEffectCount; ++i) {
    SoundEffectEntry& e = s.effects[i];
    // Each entry is cleared first. A file that is missing, empty or refused by the device
    // therefore leaves its effect empty, and sound_effect_play returns -1 for it.
    e = SoundEffectEntry{};
    std::string path = program_file(m, kEffects[i].name);
    WavDescriptor d;
    std::optional<std::vector<uint8_t>> data = wav_load(path, d);
    if (!data || data->empty() || !s.out) continue;
    AudioFormat format{d.rate, d.channels, d.bytes_per_sample * 8};
    // The effect is created under its table index at the second configured volume. The file's
    // bytes are kept only after the device accepts them.
    if (!s.out->effect_create(i, format, data->data(), data->size(), s.cfg.volume2)) continue;
    e.size = static_cast<int64_t>(data->size());
    e.data = std::move(*data);
    e.buffer = true;
  }
}

void sound_effects_free(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  // The device's effects are released before the entries are cleared, all under the sound lock.
  if (s.out) s.out->effects_release();
  for (SoundEffectEntry& e : s.effects) e = SoundEffectEntry{};
}

int sound_effect_play(Machine& m, SoundEffect effect) {
  Sound& s = m.sound;
  // lock_open is checked before the lock is taken, so after sound_end a play returns -1 without
  // touching the lock.
  if (!valid(effect) || !s.lock_open.load()) return -1;
  std::lock_guard g(s.lock);
  const SoundEffectEntry& e = s.effects[static_cast<int>(effect)];
  if (e.data.empty() || e.size < 0 || !e.buffer || !s.out) return -1;
  const MachineContext& ctx = m.ctx;
  // From here on, 0 is returned whether the effect plays or is muted by the sound switch or its
  // group's setting.
  if (!ctx.sound.soundmode) return 0;
  switch (kEffects[static_cast<int>(effect)].group) {
  case Group::Floppy:
    if (!ctx.sound.enable_soundfdd) return 0;
    break;
  case Group::Tape:
    if (!ctx.sound.enable_soundtape) return 0;
    break;
  case Group::Board: break;
  }
  s.out->effect_play(static_cast<int>(effect));
  return 0;
}

} // namespace kite
