// Memory images on tape of any content: MZT, MZF, DAT and the front of MTW (its wave tape
// behind the header too), chosen by the first byte. The checks "Change or Exec" makes must
// agree with the readers (an image they pass loads), and nothing is written outside the
// machine's memory.
#include "fuzz_files.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "tape/tape_image.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Quiet : kite::FrontEnd {
  int message_box(const std::string&, const std::string&, kite::MsgButtons,
                  kite::MsgIcon) override {
    return kite::kIdCancel;
  }
};

kite::Machine& machine() {
  static Quiet quiet;
  static kite::Machine* m = [] {
    auto* machine = new kite::Machine;
    machine->frontend = &quiet;
    if (!kite::mem_allocate(*machine)) std::abort();
    kite::mem_initialize(*machine, kite::MemInit::All);
    kite::tape_init(*machine);
    return machine;
  }();
  return *m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kKinds[] = {kite::kTapeMzt, kite::kTapeMzf, kite::kTapeMtw, kite::kTapeDat};
  const int kind = kKinds[data[0] % 4];
  kite::fuzz::MemoryFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  kite::Machine& m = machine();
  const int checked = kite::tape_check_memory_image(m, kind, file.path().c_str());
  const int loaded = kind == kite::kTapeMtw
                         ? kite::tape_load_mtw(m, file.path().c_str())
                         : kite::tape_load_memory_image(m, kind, file.path().c_str());
  if (checked == 0 && loaded != 0) std::abort(); // passed the checks, then refused
  kite::tape_unload(m);
  return 0;
}
