// Sound output: the beeper timeline rendered into a streaming ring, and the effect sounds.
#pragma once

namespace kite {

struct Sound {};

} // namespace kite
