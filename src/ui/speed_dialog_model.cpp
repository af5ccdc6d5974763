// The Hardware Speed Settings dialog's logic.
#include "ui/speed_dialog_model.h"

#include "machine/context.h"

#include <algorithm>
#include <cctype>

namespace kite {

namespace {

// Maps box indexes 1 to 7 to the machine field that OK stores into. Index 0, the clock, is scaled
// and stored by speed_dialog_ok itself, so it gives nullptr like any other index.
int32_t* field_target(MachineContext& ctx, int index) {
  switch (index) {
  case 1: return &ctx.memory.memory_waittvramclock_r;
  case 2: return &ctx.memory.memory_waittvramclock_w;
  case 3: return &ctx.memory.memory_waitgramclock_r;
  case 4: return &ctx.memory.memory_waitgramclock_w;
  case 5: return &ctx.memory.memory_waitgram80bclock_r;
  case 6: return &ctx.memory.memory_waitgram80bclock_w;
  case 7: return &ctx.sound.frameclock_alpha;
  default: return nullptr;
  }
}

} // namespace

// Reads only the first 10 characters. Examples: "  -12x" gives -12 and true; "+" gives false;
// "12345678901" gives 1234567890. Ten digits cannot overflow a long long.
bool dialog_read_int(const std::string& text, long long& value) {
  const std::string s = text.substr(0, 10);
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  long long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
    v = v * 10 + (s[i++] - '0');
  value = negative ? -v : v;
  return true;
}

SpeedDialog speed_dialog_open(const MachineContext& ctx) {
  SpeedDialog d;
  // z80MaxClock and nowZ80Clock are divided by 1000 for the boxes. Integer division truncates, so
  // 3580 shows as 3.
  d.clock_max_mhz = ctx.clock.z80MaxClock / 1000;
  const int values[kSpeedFields] = {
      ctx.clock.nowZ80Clock / 1000,         ctx.memory.memory_waittvramclock_r,
      ctx.memory.memory_waittvramclock_w,   ctx.memory.memory_waitgramclock_r,
      ctx.memory.memory_waitgramclock_w,    ctx.memory.memory_waitgram80bclock_r,
      ctx.memory.memory_waitgram80bclock_w, ctx.sound.frameclock_alpha};
  for (int i = 0; i < kSpeedFields; ++i) d.text[i] = std::to_string(values[i]);
  d.exact_z80 = ctx.clock.Z80Exact != 0;
  return d;
}

void speed_dialog_default(SpeedDialog& d) {
  // These match the "(default ...)" notes beside the boxes.
  constexpr int defaults[kSpeedFields] = {4, 17, 17, 34, 34, 34, 34, 0};
  for (int i = 0; i < kSpeedFields; ++i) d.text[i] = std::to_string(defaults[i]);
  d.exact_z80 = false;
}

// Fields are checked and stored in table order, and the first failure returns at once. The clock's
// upper limit is z80MaxClock/1000, and it is stored times 1000, held in [1000, z80MaxClock]. For
// example, with z80MaxClock 400000, "4" stores 4000.
std::string speed_dialog_ok(const SpeedDialog& d, MachineContext& ctx) {
  for (int i = 0; i < kSpeedFields; ++i) {
    const SpeedField& f = kSpeedFieldTable[i];
    const long long max = i == 0 ? ctx.clock.z80MaxClock / 1000 : f.max;
    long long v = 0;
    if (!dialog_read_int(d.text[i], v) || v < f.min || v > max) return f.message;
    if (i == 0)
      ctx.clock.nowZ80Clock = static_cast<int32_t>(
          std::max<long long>(1000, std::min<long long>(v * 1000, ctx.clock.z80MaxClock)));
    else
      *field_target(ctx, i) = static_cast<int32_t>(v);
  }
  // This is reached only when all eight fields passed.
  ctx.clock.Z80Exact = d.exact_z80 ? 1 : 0;
  return {};
}

} // namespace kite
