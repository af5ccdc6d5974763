/*
 * Wall-clock sleeps that block the calling thread for the processor and devices.
 */
#include "platform/host_clock.h"

#include <chrono>
#include <thread>

namespace kite {

void RealTimeHost::sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace kite
