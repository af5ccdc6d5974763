// A display source that includes the machine above it: must not compile with the display
// layer's include roots (see CMakeLists.txt beside this file).
#include "display/composer.h"
#include "machine/machine.h"

int main() { return 0; }
