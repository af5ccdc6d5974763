// Host text of any content as the paste engine types it: UTF-8 converted to CP932 (as
// "--type" and the clipboard's text are), then typed on the key matrix with no waits until the
// paste ends. Every input is typed to its end within a bounded number of timer ticks.
#include "input/charcode.h"
#include "input/paste.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "platform/text_cp932.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kite::Machine* m = [] {
    auto* machine = new kite::Machine;
    kite::charcode_init(machine->charcode);
    kite::key_apply_definitions(*machine);
    return machine;
  }();
  const std::string_view utf8(reinterpret_cast<const char*>(data), size);
  std::string cp932;
  kite::cp932_from_utf8(utf8, cp932);
  // The first byte also picks the key layout (environment) the text is typed for.
  kite::paste_set_settings(*m, {size ? data[0] % 8 : 0, 0, 0});
  kite::paste_start(*m, cp932);
  // A character takes at most a few steps (modes on and off, press, release): far fewer ticks
  // than this for any text.
  const size_t limit = 16 * cp932.size() + 64;
  size_t ticks = 0;
  while (kite::paste_running(*m) && ticks < limit) {
    kite::paste_tick(*m);
    ++ticks;
  }
  if (kite::paste_running(*m)) __builtin_trap(); // a paste that never ends
  return 0;
}
