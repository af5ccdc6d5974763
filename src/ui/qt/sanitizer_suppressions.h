// Sanitizer builds of a program with Qt widgets: what the system libraries under the widgets
// do is no fault of ours. The font and message-bus libraries keep their caches until the
// process ends (leak checks), and Qt's own threads (the image thread pool, the file dialog's
// directory reader, the message-bus connection and the event loop under it) are synchronised
// in code that the thread checker does not see. Include this in one source of the program.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6DBus.so\nrace:libglib-2.0.so\n";
}
#endif
