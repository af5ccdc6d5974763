// Host time for the threaded driver: real sleeps on the wall clock.
#pragma once

#include "cpu/z80.h"

namespace kite {

struct RealTimeHost : Z80Host {
  void sleep_ms(int ms) override;
};

} // namespace kite
