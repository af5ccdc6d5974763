// The keys of the MZ keyboard by the legends printed on them, for --press: each names a row
// and a bit of the key matrix.
#pragma once

#include <optional>
#include <string>

namespace kite::headless {

struct MatrixKey {
  int row = 0;
  int bit = 0;
};

// The key with this legend (any case), e.g. "A", "7", "KP7", "SPACE", "CR", "BREAK", "F10",
// "SHIFT", "/", "@"; nothing for a name that no key carries.
std::optional<MatrixKey> key_by_legend(const std::string& legend);

// Every legend, for the error message of an unknown one.
std::string key_legend_list();

} // namespace kite::headless
