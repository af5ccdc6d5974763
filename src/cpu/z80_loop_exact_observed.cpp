// The instruction loop of the exact processor, observed by the debugger.
#include "cpu/z80_loop_main.h"

namespace kite::z80loop {

template void run_loop<true, true>(Z80& z, int first_op);

} // namespace kite::z80loop
