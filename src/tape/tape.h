// Cassette tape: the deck, the wave signal and the tape image formats.
#pragma once

namespace kite {

struct TapeDeck {};

} // namespace kite
