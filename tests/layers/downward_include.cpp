// A chip source that includes only its own layer and the ones below: compiles with the same
// include roots, so the failure of upward_include.cpp is the upward include and nothing else.
#include "chips/fdc.h"
#include "chips/pit.h"
#include "common/crc_ccitt.h"
#include "common/relaxed.h"

int main() { return 0; }
