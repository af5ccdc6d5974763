// Runs the headless runner in the test's own process, as its command line would: the exit
// code, the lines it printed and what it wrote on stderr. For suites that link the runner.
#pragma once

#include "runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kite::test {

struct RunResult {
  int code = 0;
  std::vector<std::string> lines; // what it printed (--text, --status)
  std::string err;
};

inline RunResult run_runner(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"kite2000-headless"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  headless::Options o;
  RunResult r;
  if (!headless::parse_options(static_cast<int>(argv.size()), argv.data(), o, r.err)) {
    r.code = 2;
    return r;
  }
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  ::testing::internal::CaptureStderr();
  r.code = headless::run(o, "/nowhere/kite2000-headless", out);
  r.err = ::testing::internal::GetCapturedStderr();
  std::fclose(out);
  std::istringstream text(std::string(buffer, length));
  std::free(buffer);
  for (std::string line; std::getline(text, line);) r.lines.push_back(line);
  return r;
}

} // namespace kite::test
