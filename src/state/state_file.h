// Machine state files: the mze format written and read back (processor, machine context, port
// latches, memory, board chunks), and the import of the older kite format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kite {

struct Machine;

// Layout of an mze file. Every number is little-endian.
namespace mze {
constexpr int kHeaderSize = 16;
constexpr uint8_t kArchitecture = 1; // the only architecture written and read
constexpr uint8_t kMinorVersion = 2; // written; 0, 1 and 2 are read
constexpr int kIoRegsSize = 28;
constexpr int kInfoBufferSize = 4096;  // the information screen's characters
constexpr int kWorkBufferSize = 16384; // the display's work buffer
constexpr int kCpuOffset = 20;
constexpr int kContextOffset = 2376;
constexpr int kIoOffset = 4068;
constexpr int kMemoryOffset = 4096;
constexpr int kBoardsOffset = 143360; // board chunks, then the end chunk
// A board chunk larger than this is taken for a damaged file, not allocated.
constexpr uint32_t kMaxChunkSize = 16u << 20;
} // namespace mze

// Results of the readers: 0 loaded; -1 the reader showed its own message; -2 the file ended
// early (or a board chunk is damaged); -3 a block has the wrong size; -4 a board chunk is too
// large for memory.
enum StateResult : int {
  kStateOk = 0,
  kStateShown = -1,
  kStateShortRead = -2,
  kStateSizeError = -3,
  kStateChunkMemory = -4,
};

// Writes the machine as an mze file through a temporary file in the same folder that then
// replaces `path`, so a failed save keeps the previous file. 0, or -1 after the message
// "Save states failed (CreateFile)" or "Save states failed (WriteFile)" (title "States"),
// followed by ": 'FILE' (REASON)".
// Call it with the emulation held; it takes the processor's lock while it copies the machine.
int state_write(Machine& m, const std::string& path);

// The bytes state_write puts into the file.
std::string state_image(Machine& m);

// Reads up to `size` bytes; returns how many it got (fewer only at the end of the data).
using StateReader = std::function<size_t(void* data, size_t size)>;

// Loads an mze file. Header and size errors leave the machine untouched; an error after the
// restore began requests an IPL reset. Returns a StateResult. Call it with the emulation held,
// never from inside a slice.
int state_read(Machine& m, const std::string& path);
int state_read_from(Machine& m, const StateReader& read);

// Imports an old kite file (versions 1.0 and 1.1). Same results and rules as state_read.
int state_import(Machine& m, const std::string& path);
int state_import_from(Machine& m, const StateReader& read);

} // namespace kite
