// A whole tape load through the headless runner: a loader in the IPL ROM (tests/asm/
// tape_loader_rom.asm) plays a generated 240-second wave of MZ pulses to its end and counts its
// short and long pulses, at the default z80MaxClock (400 MHz while the tape plays). Run
// unpaced (the stepped driver as fast as the host allows; counter "x_real_time": seconds of
// tape per second of host time) and paced to the wall clock (counter "clock_share": emulated
// time over wall time, 1.0 when the host keeps up with the clock's own limit). The loader runs
// in place in the ROM or copied into main memory.
#include "runner.h"
#include "sound/wav.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kite {
namespace {

namespace fs = std::filesystem;

constexpr int kTapeSeconds = 240;
constexpr int kRate = 22050;

// The MZ's pulses at 22050 Hz: a 0 bit is about 190 us high and 190 us low (4 + 4 samples), a
// 1 bit about 380 us and 380 us (8 + 8). A short high lead-in comes first, so that the loader
// sees the first pulse whole. Returns the counts of 0 and 1 bits written.
std::pair<long, long> write_pulse_wave(const std::string& path, int seconds) {
  std::vector<uint8_t> samples(64, 200);
  const size_t total = static_cast<size_t>(seconds) * kRate;
  long zeros = 0, ones = 0;
  uint32_t lfsr = 0xACE1u;
  while (samples.size() < total) {
    lfsr = (lfsr >> 1) ^ (-(lfsr & 1u) & 0xB400u);
    const bool one = lfsr & 1;
    const size_t n = one ? 8 : 4;
    samples.insert(samples.end(), n, 200); // high: reads as 0
    samples.insert(samples.end(), n, 60);  // low: reads as 1
    ++(one ? ones : zeros);
  }
  WavWriter w;
  if (!w.open(path, kRate, 1, 8) || !w.write(samples.data(), samples.size()) || !w.close())
    return {-1, -1};
  return {zeros, ones};
}

struct LoadHome {
  fs::path dir;
  std::string tape;
  long zeros = -1, ones = -1;
  std::vector<uint8_t> rom;

  LoadHome() {
    char name[] = "/tmp/kite_bench_load_XXXXXX";
    if (!::mkdtemp(name)) return;
    dir = name;
    tape = (dir / "pulses.wav").string();
    std::tie(zeros, ones) = write_pulse_wave(tape, kTapeSeconds);
    std::ifstream in(std::string(KITE_ASM_DIR) + "/tape_loader_rom.bin", std::ios::binary);
    rom.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~LoadHome() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  bool ok() const { return zeros >= 0 && rom.size() == 2048; }

  // The IPL ROM image, its byte at 0001h choosing ROM (0) or main memory (1).
  void place_rom(bool from_ram) {
    std::vector<uint8_t> image = rom;
    image[1] = from_ram ? 1 : 0;
    std::ofstream(dir / "mz20_ipl.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }

  std::string expected() const {
    char text[32];
    std::snprintf(text, sizeof text, "%06lX %06lX", zeros, ones);
    return text;
  }
};

// Emulated seconds the load needs: the tape at 400 MHz (3.675 M clocks per second of tape at
// the default pitch), and a little for the start and the report.
constexpr double kRunSeconds = kTapeSeconds * 3.675 / 400.0 + 0.1;

void load(benchmark::State& state, bool from_ram, bool paced) {
  static LoadHome home;
  if (!home.ok()) {
    state.SkipWithError("no tape or no tape_loader_rom.bin");
    return;
  }
  home.place_rom(from_ram);
  headless::Options o;
  o.home = home.dir.string();
  o.tape = home.tape;
  o.seconds = kRunSeconds;
  o.realtime = paced;
  o.text = true;
  double wall = 0;
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    const auto start = std::chrono::steady_clock::now();
    const int code = headless::run(o, "", out);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string text(256, '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    if (code != 0 || text.rfind(home.expected(), 0) != 0) {
      state.SkipWithError(("the loader did not count the tape: " + text.substr(0, 40)).c_str());
      return;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["x_real_time"] = kTapeSeconds * runs / wall;
  state.counters["clock_share"] = kRunSeconds * runs / wall;
}

void BM_TapeLoadRomUnpaced(benchmark::State& s) { load(s, false, false); }
void BM_TapeLoadRamUnpaced(benchmark::State& s) { load(s, true, false); }
void BM_TapeLoadRamPaced(benchmark::State& s) { load(s, true, true); }
void BM_TapeLoadRomPaced(benchmark::State& s) { load(s, false, true); }
BENCHMARK(BM_TapeLoadRomUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TapeLoadRamUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TapeLoadRamPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TapeLoadRomPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace kite
