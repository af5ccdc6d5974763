// The Device Configurations dialog's logic.
#include "ui/device_dialog_model.h"

#include "machine/context.h"
#include "ui/speed_dialog_model.h"

#include <algorithm>
#include <cstdio>

namespace kite {

namespace {

// Gives a combo index if it lies in 0..count-1, else -1 for no selection. For example, wanted 2
// with 2 items gives -1, and a negative wanted always does.
int selection(int wanted, size_t count) {
  return wanted >= 0 && static_cast<size_t>(wanted) < count ? wanted : -1;
}

// Parses with dialog_read_int and stores only a value within min..max inclusive; on a parse
// failure or an out-of-range value, out keeps what it held.
bool read_range(const std::string& text, long long min, long long max, int32_t& out) {
  long long v = 0;
  if (!dialog_read_int(text, v) || v < min || v > max) return false;
  out = static_cast<int32_t>(v);
  return true;
}

} // namespace

std::string device_mode_text(const DisplayMode& mode) {
  char text[64];
  // A refresh of 0 leaves the rate out, giving "640 x 480" rather than "640 x 480 (60Hz)".
  if (mode.refresh)
    std::snprintf(text, sizeof text, "%u x %u (%uHz)", mode.width, mode.height, mode.refresh);
  else
    std::snprintf(text, sizeof text, "%u x %u", mode.width, mode.height);
  return text;
}

DeviceDialog device_dialog_open(const MachineContext& ctx,
                                const std::vector<DisplayDevice>& devices) {
  DeviceDialog d;
  d.play_buffer = std::to_string(ctx.sound.sound_playbuffer_ms);
  d.delay = std::to_string(ctx.sound.sound_delaytime_ms);
  d.frequency = std::to_string(ctx.sound.sound_freq);
  d.bits = ctx.sound.sound_bit == 8 ? 1 : 0;
  // The trackbars have 0 at the top, so the position is 100 minus the volume: a stored 30 sits at
  // 70, and a stored 130 is clamped to 100 first, landing at 0.
  d.volume_bar[0] = 100 - std::clamp<int>(ctx.sound.sound_volume1, 0, 100);
  d.volume_bar[1] = 100 - std::clamp<int>(ctx.sound.sound_volume2, 0, 100);
  for (const DisplayDevice& dev : devices) d.device_items.push_back(dev.name);
  d.device = selection(ctx.display.fullscreen_device, d.device_items.size());
  // Item 0 is Auto, so mode k of the first device is item k+1, and the stored resolution index
  // counts Auto as 0.
  d.resolution_items.push_back("Auto");
  if (!devices.empty())
    for (const DisplayMode& mode : devices.front().modes)
      d.resolution_items.push_back(device_mode_text(mode));
  d.resolution = selection(ctx.display.fullscreen_resolution, d.resolution_items.size());
  // Only a stored 16 selects item 0; 24 or 32 alike select item 1, which OK then stores as 32.
  d.bpp = ctx.display.fullscreen_bpp != 16 ? 1 : 0;
  return d;
}

int device_dialog_volume(const DeviceDialog& d, int bar) {
  // Any bar other than 1 reads bar 0; the clamped position turns back into a volume, so position
  // 70 gives 30.
  return 100 - std::clamp(d.volume_bar[bar == 1 ? 1 : 0], 0, 100);
}

void device_dialog_default(DeviceDialog& d) {
  d.play_buffer = "200";
  d.delay = "500";
  d.frequency = "62000";
  d.bits = 0;
  d.volume_bar[0] = 25;
  d.volume_bar[1] = 5;
  // With no display device the combo stays unselected, so OK stops at the device check.
  d.device = d.device_items.empty() ? -1 : 0;
  d.resolution = 0;
  d.bpp = 0;
}

std::string device_dialog_ok(const DeviceDialog& d, MachineContext& ctx) {
  // Each field is stored as soon as it passes: the buffer and delay must be 10..1000 ms, and the
  // frequency 1000..192000 Hz.
  if (!read_range(d.play_buffer, 10, 1000, ctx.sound.sound_playbuffer_ms))
    return "Sound Play Buffers (Time) value range error";
  if (!read_range(d.delay, 10, 1000, ctx.sound.sound_delaytime_ms))
    return "Sound Delay Times value range error";
  if (!read_range(d.frequency, 1000, 192000, ctx.sound.sound_freq))
    return "Sound Frequency value range error";
  if (selection(d.bits, d.bits_items.size()) < 0) return "Sound bits select error";
  ctx.sound.sound_bit = d.bits == 1 ? 8 : 16;
  ctx.sound.sound_volume1 = static_cast<uint8_t>(device_dialog_volume(d, 0));
  ctx.sound.sound_volume2 = static_cast<uint8_t>(device_dialog_volume(d, 1));
  if (selection(d.device, d.device_items.size()) < 0) return "Display device select error";
  ctx.display.fullscreen_device = static_cast<int8_t>(d.device);
  if (selection(d.resolution, d.resolution_items.size()) < 0)
    return "Display resolution select error";
  ctx.display.fullscreen_resolution = static_cast<int8_t>(d.resolution);
  if (d.bpp != 0 && d.bpp != 1) return "Display BPP select error";
  ctx.display.fullscreen_bpp = d.bpp == 1 ? 32 : 16;
  return {};
}

} // namespace kite
