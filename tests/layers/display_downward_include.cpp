// A display source that includes only its own layer and the ones below: compiles with the same
// include roots, so the failure of display_upward_include.cpp is the upward include and
// nothing else.
#include "common/file_io.h"
#include "common/relaxed.h"
#include "display/composer.h"
#include "display/display.h"
#include "display/font.h"
#include "display/overlay.h"
#include "display/palette.h"

int main() { return 0; }
