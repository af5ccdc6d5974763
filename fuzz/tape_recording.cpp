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

  // The round trip with short leaders and silences and a short body: what is checked is the
  // bytes and the marks, which a full-length recording would only make slower to fuzz.
  MztFile file;
  std::string error;
  if (mzt_parse(data, size, file, error) && file.body.size() <= 256) {
    std::vector<TapePulse> pulses(2, TapePulse::Silence);
    tape_append_block(pulses, file.header.data(), file.header.size(), 256, kTapeHeaderMark);
    tape_append_block(pulses, file.body.data(), file.body.size(), 256, kTapeBodyMark);
    pulses.insert(pulses.end(), 2, TapePulse::Silence);
    const std::vector<uint8_t> s = tape_render(pulses, 22050);
    const std::vector<DecodedTapeFile> back = tape_decode(s.data(), s.size(), false);
    if (back.size() != 1 || !back[0].body_ok || mzt_image(back[0].file) != mzt_image(file))
      std::abort();
  }
  return 0;
}
