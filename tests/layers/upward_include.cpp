// A chip source that includes the machine above it: must not compile with the chips' layer's
// include roots (see CMakeLists.txt beside this file).
#include "chips/pit.h"
#include "machine/machine.h"

int main() { return 0; }
