// Recordings of any content read by the MZ-80B/MZ-2000 decoder, and MZT images of any
// content: every file found keeps its body within the size its header gives, and a file read
// whole and intact comes out of the encoder and back the same.
#include "tape/tape_recording.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kite;
  const TapeDecoding tape = tape_decode_any(data, size);
  for (const DecodedTapeFile& f : tape.files) {
    if (f.file.body.size() > f.file.size_field()) std::abort();
    if (f.body_ok && f.file.body.size() != f.file.size_field()) std::abort();
    if (!f.body_found && !f.file.body.empty()) std::abort();
  }

  MztFile file;
  std::string error;
  if (mzt_parse(data, size, file, error) && file.body.size() <= 2048) {
    const std::vector<uint8_t> s = tape_render(tape_pulses({file}), 22050);
    const std::vector<DecodedTapeFile> back = tape_decode(s.data(), s.size(), false);
    if (back.size() != 1 || !back[0].body_ok || mzt_image(back[0].file) != mzt_image(file))
      std::abort();
  }
  return 0;
}
