/*
 * Turns the machine context into the fixed little-endian image that state files hold, and takes it
 * back. context_image_write zero-fills the whole image, then stores each field at its ctx_image
 * offset through put, which writes the low byte first on any host; get rebuilds a value the same
 * way. Taking back is split in three: context_image_restore handles the memory map, run control,
 * timer, PIO and key watch; context_image_restore_display handles the display fields; and
 * context_image_mzmode reads the model alone.
 */
#include "machine/context_image.h"

#include "machine/keyboard.h"
#include "machine/machine.h"

#include <cstring>
#include <type_traits>

namespace kite {
namespace {

// The value goes through its unsigned type so the shifts are defined for negative values. For
// example, int32_t -2 is stored as FE FF FF FF.
template <typename T> void put(uint8_t* image, int offset, T value) {
  using U = std::make_unsigned_t<T>;
  U v = static_cast<U>(value);
  // Byte i holds bits 8i..8i+7 of the value, so the lowest byte comes first.
  for (size_t i = 0; i < sizeof(T); ++i) image[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

template <typename T> T get(const uint8_t* image, int offset) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    v |= static_cast<U>(static_cast<U>(image[offset + i]) << (8 * i));
  // Converting back to T restores the sign, so FE FF FF FF reads as -2.
  return static_cast<T>(v);
}

} // namespace

void context_image_write(const Machine& m, uint8_t* image) {
  using namespace ctx_image;
  const MachineContext& c = m.ctx;
  // Zero-filling first leaves every byte that no offset names as 0, such as 0-35 and 84-87.
  std::memset(image, 0, kContextImageSize);
  put<int32_t>(image, kIplMap, c.map.ipl_map);
  put<int32_t>(image, kVramWindow, c.map.vram_window);
  put<int32_t>(image, kVramWindowText, c.map.vram_window_text);
  put<int32_t>(image, kGramSelect, c.map.gram_select);
  put<int32_t>(image, kVideoGate, c.map.video_gate);
  put<int32_t>(image, kZ80MaxClock, c.clock.z80MaxClock);
  put<int32_t>(image, kNowZ80Clock, c.clock.nowZ80Clock);
  put<int32_t>(image, kRunState, c.run.run_state.load());
  put<int32_t>(image, kResetRequest, c.run.reset_request.load());
  put<int32_t>(image, kIplRequest, c.run.ipl_request.load());
  put<int32_t>(image, kStopped, c.run.stopped.load());
  put<int32_t>(image, kIoReady, c.run.io_ready);
  for (int n = 0; n < 3; ++n) {
    put<int64_t>(image, kPitStart + 8 * n, m.pit.start[n]);
    put<uint64_t>(image, kPitReadTime + 8 * n, m.pit.read_time[n]);
    put<int32_t>(image, kPitAccess + 4 * n, m.pit.access[n]);
    put<uint16_t>(image, kPitReload + 2 * n, m.pit.reload[n]);
  }
  put<int32_t>(image, kPioBCtlState, m.pio.b_ctl_state);
  // The three 8-bit fields are stored as single bytes, without put.
  image[kPioBVector] = m.pio.b_vector.load();
  image[kPioBMask] = m.pio.b_mask.load();
  image[kKeyWatchRow] = m.keys.matrix.watch_row.load();
  // Only whether a key-watch callback is set is stored, as 1 or 0, since a function pointer has no
  // meaning inside a file.
  put<int32_t>(image, kKeyWatchCallback, m.keys.matrix.watch_callback.load() ? 1 : 0);
  put<int32_t>(image, kMzmode, c.run.mzmode.load());

  const Display& d = m.disp;
  // The display mode comes from the settings record; the fields after it come from the composer's
  // Display record.
  put<int32_t>(image, kDisplayMode, c.display.displaymode);
  put<int32_t>(image, kGraphicsShown, d.graphics_shown);
  put<int32_t>(image, kTextShown, d.text_shown);
  put<int32_t>(image, kPriorityGraphics, d.priority_graphics);
  put<int32_t>(image, kTextColor, d.text_color);
  put<int32_t>(image, kBackgroundColor, d.background_color);
  for (int i = 0; i < 3; ++i) image[kPlaneMask + i] = d.plane_mask[i];
}

// Reads nothing but the model, so a caller can learn it before any other field is taken back.
int32_t context_image_mzmode(const uint8_t* image) {
  return get<int32_t>(image, ctx_image::kMzmode);
}

void context_image_restore(Machine& m, const uint8_t* image) {
  using namespace ctx_image;
  MachineContext& c = m.ctx;
  c.map.ipl_map = get<int32_t>(image, kIplMap);
  c.map.vram_window = get<int32_t>(image, kVramWindow);
  c.map.vram_window_text = get<int32_t>(image, kVramWindowText);
  c.map.gram_select = get<int32_t>(image, kGramSelect);
  c.map.video_gate = get<int32_t>(image, kVideoGate);
  c.clock.z80MaxClock = get<int32_t>(image, kZ80MaxClock);
  c.clock.nowZ80Clock = get<int32_t>(image, kNowZ80Clock);
  // kStopped and kMzmode are written into the image but are not read back by this function; the
  // model is read separately through context_image_mzmode.
  c.run.run_state = get<int32_t>(image, kRunState);
  c.run.reset_request = get<int32_t>(image, kResetRequest);
  c.run.ipl_request = get<int32_t>(image, kIplRequest);
  c.run.io_ready = get<int32_t>(image, kIoReady);
  for (int n = 0; n < 3; ++n) {
    m.pit.start[n] = get<int64_t>(image, kPitStart + 8 * n);
    m.pit.read_time[n] = get<uint64_t>(image, kPitReadTime + 8 * n);
    m.pit.access[n] = get<int32_t>(image, kPitAccess + 4 * n);
    m.pit.reload[n] = get<uint16_t>(image, kPitReload + 2 * n);
  }
  m.pio.b_ctl_state = get<int32_t>(image, kPioBCtlState);
  m.pio.b_vector = image[kPioBVector];
  m.pio.b_mask = image[kPioBMask];
  // A nonzero stored flag brings the watch back with pio_key_change, whatever callback was set
  // when the image was written; zero clears the watch.
  const bool watching = get<int32_t>(image, kKeyWatchCallback) != 0;
  key_set_watch(m, image[kKeyWatchRow], watching ? pio_key_change : nullptr);
}

void context_image_restore_display(Machine& m, const uint8_t* image) {
  using namespace ctx_image;
  Display& d = m.disp;
  // The display mode goes back into the settings record and the rest into Display, which mirrors
  // how context_image_write read them.
  m.ctx.display.displaymode = get<int32_t>(image, kDisplayMode);
  d.graphics_shown = get<int32_t>(image, kGraphicsShown);
  d.text_shown = get<int32_t>(image, kTextShown);
  d.priority_graphics = get<int32_t>(image, kPriorityGraphics);
  d.text_color = get<int32_t>(image, kTextColor);
  d.background_color = get<int32_t>(image, kBackgroundColor);
  for (int i = 0; i < 3; ++i) d.plane_mask[i] = image[kPlaneMask + i];
}

} // namespace kite
