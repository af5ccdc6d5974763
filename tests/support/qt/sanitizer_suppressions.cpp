// The Qt widget test programs leave the same system libraries out of the sanitizers' reports
// as the desktop program does.
#include "ui/qt/sanitizer_suppressions.h"
