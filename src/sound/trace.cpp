/*
 * Writes trace messages to stderr only when KITE_TRACE is set to a non-empty value, checked once
 * on the first call.
 */
#include "sound/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kite {

void sound_trace(const char* format, ...) {
  static const bool enabled = [] {
    const char* v = std::getenv("KITE_TRACE");
    return v && *v;
  }();
  if (!enabled) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

} // namespace kite
