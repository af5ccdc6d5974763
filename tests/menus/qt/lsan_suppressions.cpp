// Leak checks of sanitizer builds: the system's font and message-bus libraries that the widgets
// load keep their caches until the process ends, which is no leak of the code under test.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
