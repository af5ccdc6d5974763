// cpm_run: runs a CP/M-80 .COM program (an instruction exerciser) on the Z80 core and
// prints what it prints.
//   cpm_run [--exact] [--max-instructions N] FILE.COM
// --exact runs it on the exact processor (Z80Exact=1) instead of the original program's.
// Exit status: 0 when the program returned to CP/M, 2 when the instruction limit ended it,
// 1 on any error (unreadable file, bad arguments, a halt outside 0000h).
#include "cpu/cpm_machine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: cpm_run [--exact] [--max-instructions N] FILE.COM\n");
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  uint64_t limit = 0;
  bool exact = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exact") == 0) {
      exact = true;
    } else if (std::strcmp(argv[i], "--max-instructions") == 0) {
      if (++i == argc) return usage();
      char* end = nullptr;
      limit = std::strtoull(argv[i], &end, 10);
      if (!*argv[i] || *end || argv[i][0] == '-' || limit == 0) {
        std::fprintf(stderr, "cpm_run: --max-instructions needs a positive number\n");
        return 1;
      }
    } else if (argv[i][0] == '-' || path) {
      return usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return usage();

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cpm_run: cannot read %s\n", path);
    return 1;
  }
  const std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  kite::test::CpmMachine m;
  kite::z80_set_exact(m.cpu, exact);
  if (!m.load(program)) {
    std::fprintf(stderr, "cpm_run: %s is too large for the program area\n", path);
    return 1;
  }
  m.print = [](char c) {
    if (c == '\r') return;
    std::fputc(c, stdout);
    if (c == '\n') std::fflush(stdout);
  };

  const auto start = std::chrono::steady_clock::now();
  const auto end = m.run(limit);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  const uint64_t clocks = kite::z80_clock_count(m.cpu);
  std::fprintf(stderr, "\ncpm_run: %llu instructions, %llu clocks in %.2f s (%.0f MHz)\n",
               static_cast<unsigned long long>(m.cpu.instructions),
               static_cast<unsigned long long>(clocks), seconds,
               seconds > 0 ? clocks / seconds / 1e6 : 0.0);
  switch (end) {
  case kite::test::CpmMachine::End::Exited: return 0;
  case kite::test::CpmMachine::End::Limit: return 2;
  case kite::test::CpmMachine::End::Halted:
    std::fprintf(stderr, "cpm_run: halted at %04Xh\n", m.cpu.PC - 1);
    return 1;
  }
  return 1;
}
