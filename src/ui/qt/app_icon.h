// The program's icon, drawn in code: the same kite as data/kite2000.svg of the desktop entry.
#pragma once

#include <QIcon>

namespace kite {

QIcon app_icon();

} // namespace kite
