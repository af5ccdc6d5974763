// The sound module's debug trace: refused effect files and the like, for the developer, never
// for the user. Printed on stderr only when the environment variable KITE_TRACE is set.
#pragma once

namespace kite {

void sound_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kite
