// Start-up's reading of a settings file of 1 MiB (the largest one read): every key of the
// catalogue, the paste keys, the drive names and the sixteen board slots. The way it was, each
// key scanning the bytes (and the owners' keys reading the file again), against the file read
// once and looked up through its index. Argument 0: the program's section first; 1: last.
#include "config/settings_file.h"
#include "config/ini_file.h"
#include "config/settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kite {
namespace {

// The settings a program writes and board sections that make the file 1 MiB: after the
// program's section (as sections added later are), or before it (the worst case for a reader
// that looks for the section anew for every key).
struct LargeSettings {
  std::string dir, path;
  explicit LargeSettings(bool boards_first) {
    char folder[] = "/tmp/kite-bench-XXXXXX";
    if (::mkdtemp(folder)) dir = folder;
    path = dir + "/Kite2000QR.ini";
    MachineContext ctx;
    settings_write_all(&ctx, path);
    std::string own, boards;
    ini_load(path, own);
    for (int board = 0; own.size() + boards.size() < kIniFileLimit - 64; ++board) {
      boards += "[board-" + std::to_string(board) + "]\r\n";
      for (int key = 0; key < 20; ++key)
        boards += "key" + std::to_string(key) + "=" + std::to_string(board * key) + "\r\n";
      boards += "\r\n";
    }
    ini_store(path, boards_first ? boards + own : own + "\r\n" + boards);
  }
  ~LargeSettings() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const char* const kOwnerKeys[] = {"paste_environment", "paste_wait",      "paste_wait_cr",
                                  "drive1_filename",   "drive2_filename", "drive3_filename",
                                  "drive4_filename"};

void BM_SettingsStartScanningPerKey(benchmark::State& state) {
  LargeSettings file(state.range(0) != 0);
  for (auto _ : state) {
    MachineContext ctx;
    std::string text;
    ini_load(file.path, text);
    char value[kSettingsValueSize];
    for (int i = 0; i < settings_key_count(); ++i)
      ini_lookup(text, kBasicSettings, settings_key_name(i), "", value, sizeof value);
    for (const char* key : kOwnerKeys)
      ini_read_string(kBasicSettings, key, "", value, sizeof value, file.path);
    for (int slot = 0; slot < 16; ++slot)
      ini_read_string("Plugin", std::to_string(slot).c_str(), "", value, sizeof value, file.path);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SettingsStartScanningPerKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SettingsStartReadOnce(benchmark::State& state) {
  LargeSettings file(state.range(0) != 0);
  for (auto _ : state) {
    MachineContext ctx;
    SettingsFile held;
    held.load(file.path);
    settings_read_from(ctx, held);
    char value[kSettingsValueSize];
    for (const char* key : kOwnerKeys) held.lookup(kBasicSettings, key, "", value, sizeof value);
    for (int slot = 0; slot < 16; ++slot)
      held.lookup("Plugin", std::to_string(slot).c_str(), "", value, sizeof value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SettingsStartReadOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kite
