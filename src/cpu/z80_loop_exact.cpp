// The instruction loop of the exact processor, fast.
#include "cpu/z80_loop_main.h"

namespace kite::z80loop {

template void run_loop<true, false>(Z80& z, int first_op);

} // namespace kite::z80loop
