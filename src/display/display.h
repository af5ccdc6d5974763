// The screen: character fonts and the composer that turns video memory into the
// 640 x 400 frame of layer bits with its colour table.
#pragma once

namespace kite {

struct Display {};

} // namespace kite
