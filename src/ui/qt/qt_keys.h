// Qt key events as the machine's key table reads them: Windows virtual-key codes of a
// Japanese keyboard and the key-message flags (released, Alt held, extended key).
#pragma once

#include "ui/host_keys.h"

#include <QtCore/qnamespace.h>
#include <cstdint>

namespace kite {

// `key` is the Qt key code, `keycode` the native scan code (the X keycode; 0 when the
// platform gives none, as synthetic events do). Keypad keys are told by Qt::KeypadModifier
// and never carry the extended flag, so that with NumLock off they arrive as navigation keys
// without it; the navigation block, the right-hand Ctrl and Alt, keypad Enter and keypad /
// carry it. Digits and punctuation follow the key's position when the keycode is known (the
// character typed with Shift is not the key), else the character; letters follow the layout.
KeyMessage qt_key_message(int key, Qt::KeyboardModifiers modifiers, uint32_t keycode, bool released,
                          bool repeat);

} // namespace kite
