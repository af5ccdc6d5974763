// The printer board draws pages through Pango, fontconfig and cairo, whose caches live until the
// process ends (leak checks) and whose worker threads are synchronised in code that the thread
// checker does not see. What those libraries do is no fault of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\nleak:libcairo.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libcups.so\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n"
         "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libcairo.so\n";
}
#endif
