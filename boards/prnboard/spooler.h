// The printer board's spooler: a worker thread that turns the bytes the emulated program prints
// into print jobs, so that no printing call ever runs on the emulation thread.
//
// A document is a start, any number of data blocks and an end, posted in that order. Raw
// documents go unchanged to a CUPS queue as a raw job (or into a file); cooked documents are
// drawn with cairo, glyph by glyph from the machine's font files or in the host's font through
// Pango, and go to CUPS as PDF (or into a PDF file). A document that fails sets the fault the
// board shows the emulated program, and the rest of it is dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace prnboard {

// Mode bits, as the settings store them.
enum : int32_t {
  kModeRaw = 0x01,
  kModeCooked = 0x02,
  kFontHost = 0x04,   // "Windows Font": the host's font, the pattern table's characters
  kFontBmp400 = 0x08, // "400 Line Bmp Image": mzfont24.bmp
  kFontRomJp = 0x10,  // "Font Rom (JP)": mzfont.rom
  kFontRomEn = 0x20,  // "Font Rom (EN)": mzfonte.rom
  kRasterView = 0x40, // ROM glyphs on every other line, like a dot-matrix printout
};

// What a document is printed with, fixed when it starts.
struct DocumentSettings {
  int32_t mode = 0;
  std::string device;                // CUPS destination; empty: the default destination
  std::string file;                  // non-empty: write the document into this file instead
  std::string program_directory;     // where the font files are: the user's own
  std::vector<std::string> patterns; // the host font's text (CP932) for each code; may be empty
  // Where the font files are when the user has none: an installed program's read-only folders.
  std::vector<std::string> shared_directories;
};

// 8 x 16 dots for each of the 256 codes, one byte a row, most significant bit leftmost.
using GlyphTable = std::vector<uint8_t>;

// Reads the glyphs of a document's font (cooked mode with a glyph font). Empty with `error` set
// when the font file cannot be read.
GlyphTable load_glyphs(const DocumentSettings& s, std::string& error);

class Spooler {
public:
  // `log` receives one line for each event (any thread); `report` tells the user about a failed
  // document, on the worker.
  Spooler(std::function<void(const std::string&)> log,
          std::function<void(const std::string&)> report);
  ~Spooler(); // finishes what was posted, then stops
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  void start(const DocumentSettings& settings);
  void data(std::vector<uint8_t> bytes);
  void end();

  // A document failed since the last call: the fault the emulated program is to see.
  bool take_fault() { return fault_.exchange(false); }

private:
  struct Command {
    enum Kind { Start, Data, End } kind;
    DocumentSettings settings;
    std::vector<uint8_t> bytes;
  };
  void post(Command c);
  void run();

  std::function<void(const std::string&)> log_, report_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Command> queue_;
  bool stop_ = false;
  std::atomic<bool> fault_{false};
  std::thread worker_;
};

} // namespace prnboard
