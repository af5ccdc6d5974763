// Tape image files: wave tapes (MTI, WAV, the tail of MTW) put into the deck, and memory
// images (MZT, MZF, DAT, Intel HEX, the front of MTW) loaded into RAM and started at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kite {

struct Machine;

enum TapeImageKind : int {
  kTapeMzt = 0,
  kTapeMzf = 1,
  kTapeMtw = 2,
  kTapeMti = 3,
  kTapeWav = 4,
  kTapeDat = 5,
  kTapeHex = 6,
};

// "Change or Exec" of the deck: a wave tape goes into the deck; a memory image is loaded
// into RAM, run_state becomes 0 and "IPL is loading" with the program's name is written to
// text VRAM, ready for the Reset that starts it (the emulation's emu_tape_change brackets
// this with the IPL reset before and the Reset after). Returns the kind, -1 after a message
// shown with the title "Tape Change", -2 for an extension that is not a tape image (the
// caller reports it).
int tape_change(Machine& m, const char* path, int read_only);

// The kind by the file name's extension (any case): 0..6; -1 for none or another extension,
// -2 when the file cannot be opened for reading.
int tape_image_kind(const char* path);

// The checks of a memory image (MZT, MZF, MTW with its wave header, DAT, HEX) that its
// reader makes, without touching the machine: 0, or -1 after the reader's own message.
// "Change or Exec" makes them before the IPL reset, so a damaged image leaves the running
// program alone.
int tape_check_memory_image(Machine& m, int kind, const char* path);

// The readers; each shows its own message and returns 0 or -1.
int tape_load_memory_image(Machine& m, int kind, const char* path);
int tape_load_mtw(Machine& m, const char* path);
int tape_open_wave(Machine& m, const char* path, int read_only);
// Parses the wave header at the offset and makes fd the deck's tape (the deck owns it from
// then on). On failure the caller still owns fd.
int tape_attach_wave(Machine& m, int fd, int64_t offset, int64_t file_size, int writable);

// Where the samples of a wave tape lie, as the deck's header parser finds them.
struct TapeWaveLayout {
  int64_t riff_offset = 0;
  int64_t data_size_offset = 0;
  int64_t data_start = 0; // the first sample; the samples run to `end`, the end of the file
  int64_t end = 0;
  uint32_t sample_rate = 0;
  bool tape_settings = false; // a T-P header: the tape's own pitch and threshold
  uint8_t pitch = 0, threshold = 0;
};
// The deck's parser of a wave header at `offset` of a file of `file_size` bytes (no machine
// involved): 0, or -1 with the deck's message for the file. tape_settings may be set on
// failure too.
int tape_read_wave_header(int fd, int64_t offset, int64_t file_size, TapeWaveLayout& out,
                          std::string& message);

// Text lines of a file, read through a small buffer.
constexpr int kTapeLineSize = 257; // 255 characters looked at, the line feed, the terminator
struct TapeLineReader {
  int fd = -1;
  uint8_t buf[4096];
  size_t pos = 0, len = 0;
  int error = 0; // errno of a read that failed; the lines end there
};
// One line into `line` (CR dropped, ended by LF, 00h or the end of the file), cut to 255
// characters and closed with LF and a zero; returns its stored length, 0 at the end.
int read_text_line(TapeLineReader& in, char (&line)[kTapeLineSize]);

// Intel HEX into ram (ram_size bytes, addresses 0..ram_size-1). 0 on success, -1 with the
// message in `message`. A file without any data record fails; one that ends without its end
// record loads with a warning. Warnings (also a record of an unknown type skipped) are left in
// `message` on success, which is otherwise untouched.
int hex_load(int fd, uint8_t* ram, size_t ram_size, char* message, size_t message_size);

} // namespace kite
