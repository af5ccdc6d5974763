/*
 * Maps the legends printed on the keys to their row and bit in the keyboard matrix, and lists
 * every legend for error messages. Both functions only read one constant table: lookup walks it
 * from the start, ignoring case, and the list follows its order.
 */
#include "key_names.h"

#include <cctype>

namespace kite::headless {
namespace {

// One printed name with the row and bit of its key in the matrix; nothing here checks the row or
// bit range.
struct Legend {
  const char* name;
  int row, bit;
};

// Row by row as the matrix is wired; a key with two usual names appears twice.
constexpr Legend kLegends[] = {
    {"F1", 0, 0},    {"F2", 0, 1},    {"F3", 0, 2},     {"F4", 0, 3},     {"F5", 0, 4},
    {"F6", 0, 5},    {"F7", 0, 6},    {"F8", 0, 7},     {"F9", 1, 0},     {"F10", 1, 1},
    {"KP8", 1, 2},   {"KP9", 1, 3},   {"KP00", 1, 4},   {"KP.", 1, 5},    {"KP+", 1, 6},
    {"KP-", 1, 7},   {"KP0", 2, 0},   {"KP1", 2, 1},    {"KP2", 2, 2},    {"KP3", 2, 3},
    {"KP4", 2, 4},   {"KP5", 2, 5},   {"KP6", 2, 6},    {"KP7", 2, 7},    {"TAB", 3, 0},
    {"SPACE", 3, 1}, {"CR", 3, 2},    {"RETURN", 3, 2}, {"UP", 3, 3},     {"DOWN", 3, 4},
    {"LEFT", 3, 5},  {"RIGHT", 3, 6}, {"BREAK", 3, 7},  {"/", 4, 0},      {"A", 4, 1},
    {"B", 4, 2},     {"C", 4, 3},     {"D", 4, 4},      {"E", 4, 5},      {"F", 4, 6},
    {"G", 4, 7},     {"H", 5, 0},     {"I", 5, 1},      {"J", 5, 2},      {"K", 5, 3},
    {"L", 5, 4},     {"M", 5, 5},     {"N", 5, 6},      {"O", 5, 7},      {"P", 6, 0},
    {"Q", 6, 1},     {"R", 6, 2},     {"S", 6, 3},      {"T", 6, 4},      {"U", 6, 5},
    {"V", 6, 6},     {"W", 6, 7},     {"X", 7, 0},      {"Y", 7, 1},      {"Z", 7, 2},
    {"^", 7, 3},     {"\\", 7, 4},    {"YEN", 7, 4},    {"?", 7, 5},      {".", 7, 6},
    {",", 7, 7},     {"0", 8, 0},     {"1", 8, 1},      {"2", 8, 2},      {"3", 8, 3},
    {"4", 8, 4},     {"5", 8, 5},     {"6", 8, 6},      {"7", 8, 7},      {"8", 9, 0},
    {"9", 9, 1},     {":", 9, 2},     {";", 9, 3},      {"-", 9, 4},      {"@", 9, 5},
    {"[", 9, 6},     {"]", 10, 0},    {"HOME", 10, 2},  {"CLR", 10, 2},   {"INST", 10, 3},
    {"DEL", 10, 3},  {"GRPH", 11, 0}, {"CTRL", 11, 1},  {"SHIFT", 11, 2}, {"KANA", 11, 3},
};

// Passes each byte through unsigned char, because std::toupper on a negative char value is
// undefined behaviour; bytes that are not ASCII letters come back unchanged in the default C
// locale.
std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

} // namespace

// The legend is upper-cased before comparing, so "kp7", "Kp7" and "KP7" all give row 2, bit 7,
// while names made of symbols such as "/" or "KP." compare unchanged. An empty or unknown string
// matches no entry and gives nullopt.
std::optional<MatrixKey> key_by_legend(const std::string& legend) {
  const std::string name = upper(legend);
  for (const Legend& l : kLegends)
    if (name == l.name) return MatrixKey{l.row, l.bit};
  return std::nullopt;
}

// Names are joined by single spaces, with none leading or trailing; a key with two names appears
// under both, e.g. "... CR RETURN ...".
std::string key_legend_list() {
  std::string list;
  for (const Legend& l : kLegends) {
    if (!list.empty()) list += ' ';
    list += l.name;
  }
  return list;
}

} // namespace kite::headless
