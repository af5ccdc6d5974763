// Floppy disk costs: one sector read through the controller's ports as a program polls it,
// Read track's raw track layout, and formatting a track of a large D88 image (whole rebuild).
#include "disk/disk_images.h"
#include "machine/machine.h"

#include <benchmark/benchmark.h>

namespace kite {
namespace {

struct BenchDisk {
  Machine m;
  explicit BenchDisk(const std::vector<uint8_t>& image) {
    disk_init(m);
    z80_init(m.cpu, 4000);
    fdc_install_ports(m, true);
    disk_insert_image(m, 0, image.data(), image.size(), 1, 1);
    z80_out(m.cpu, 0xDC, 0x84);
  }
  ~BenchDisk() { disk_shutdown(m); }
};

// Read sector: command, status polls until the data request, 256 data reads, final status.
void BM_DiskReadSectorThroughPorts(benchmark::State& state) {
  BenchDisk b(test::image_d88(test::standard_disk(40)));
  int r = 0;
  for (auto _ : state) {
    z80_out(b.m.cpu, 0xDA, static_cast<uint8_t>(~(r % 16 + 1)));
    z80_out(b.m.cpu, 0xD8, static_cast<uint8_t>(~0x80));
    while (!(~z80_in(b.m.cpu, 0xD8) & 0x02)) {
    }
    unsigned sum = 0;
    for (int i = 0; i < 256; ++i) sum += z80_in(b.m.cpu, 0xDB);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(z80_in(b.m.cpu, 0xD8));
    ++r;
  }
  state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_DiskReadSectorThroughPorts);

void BM_DiskBuildRawTrack(benchmark::State& state) {
  BenchDisk b(test::image_d88(test::standard_disk(40)));
  int t = 0;
  for (auto _ : state) {
    fdc_build_raw_track(b.m, 0, t);
    t = (t + 1) % 80;
  }
}
BENCHMARK(BM_DiskBuildRawTrack);

// Formatting rebuilds the whole D88 image: the cost grows with the image (here 82 cylinders
// of 16 x 256 bytes, about 730 KB).
void BM_DiskFormatD88Track(benchmark::State& state) {
  BenchDisk b(test::image_d88(test::standard_disk(82), 0x10));
  std::vector<uint8_t> data(16 * 256, 0xE5);
  for (auto _ : state) {
    DiskUnit& u = b.m.disk;
    u.list_count = 16;
    for (int i = 0; i < 16; ++i)
      u.list[i] =
          DiskSector{40, 1, static_cast<uint8_t>(i + 1), 1, 0, 0, 0, 0, data.data() + i * 256, 256};
    benchmark::DoNotOptimize(disk_apply_format(b.m, 0, 81));
  }
}
BENCHMARK(BM_DiskFormatD88Track);

} // namespace
} // namespace kite
