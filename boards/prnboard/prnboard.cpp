// prnboard — the Sharp MZ-1E08 printer interface on ports FEh (control and status) and FFh (data),
// printing on a host printer through CUPS.
//
// The emulated program puts a byte on FFh and strobes it with OUT FEh,80h; the first strobe
// starts a document, OUT FEh,FFh ends it. Bytes are collected 1024 at a time and handed to the
// spooler's worker thread, which sends them to CUPS: unchanged as a raw job ("Row Mode"), or
// drawn on pages ("Cooked Mode") with the machine's font files or the host's font, as PDF. With
// the setting `File` the document goes into that file instead. A document that fails makes the
// next IN from the program end it and read FFh: the printer fault the program knows.
//
// Threads: the port handlers run on the emulation thread, the dialog on the user-interface
// thread; they share the board's registers under a lock. Printing itself runs on the spooler's
// worker and never blocks either of them.
#include "board_support.h"
#include "spooler.h"

#include "common/file_io.h"
#include "input/charcode.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace prnboard;

constexpr uint8_t kControlPort = 0xFE;
constexpr uint8_t kDataPort = 0xFF;
constexpr size_t kBufferSize = 1024;
constexpr const char* kLogFile = "prnboard.log";
constexpr const char* kPatternFile = "prnboard_print.txt";
constexpr int kPatternLines = 17;
constexpr size_t kPatternLineBytes = 32; // 16 codes of two bytes

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct PrnBoard {
  BoardInfo info =
      kite::board::make_info("1E76BABA-8547-49B6-9FA9-870619E0900F", "MZ-1E08 by SHARP",
                             "Printer I/F Board for ZO-Razuvev", port_in, port_out, kControlPort, 2,
                             BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;
  std::unique_ptr<Spooler> spooler;

  std::mutex lock;    // guards everything below
  int32_t mode = 0;   // "Mode"
  std::string device; // "Device"
  std::string file;   // "File"
  std::vector<std::string> patterns;
  uint16_t control = 0;
  uint16_t data = 0;
  bool document = false;
  std::vector<uint8_t> buffer;

  std::mutex log_lock;
  FILE* log = nullptr; // open while "Debug" is set
  std::string last_report;
};

PrnBoard board;

void log_text(const std::string& text) {
  std::lock_guard g(board.log_lock);
  if (!board.log) return;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::fprintf(board.log, "%04d/%02d/%02d %02d:%02d:%02d %s\n", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, text.c_str());
  std::fflush(board.log);
}

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) {
  {
    std::lock_guard g(board.log_lock);
    if (!board.log) return;
  }
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_text(text);
}

// A failed document is shown once; the same failure again only goes into the log.
void report_failure(const std::string& why) {
  {
    std::lock_guard g(board.log_lock);
    if (why == board.last_report) return;
    board.last_report = why;
  }
  board.host.report(why);
}

// --- Documents (board.lock held) -------------------------------------------------------------

void start_document() {
  DocumentSettings s;
  s.mode = board.mode;
  s.device = board.device;
  s.file = board.file;
  s.program_directory = board.host.file_path("");
  s.shared_directories = board.host.shared_directories();
  if (s.mode & kModeCooked) s.patterns = board.patterns;
  log_line("InitiarizeSpooler(%d, %s, %s)", s.mode, s.device.c_str(), s.file.c_str());
  board.spooler->start(s);
  board.document = true;
  board.buffer.clear();
}

void flush() {
  log_line("FlushSpooler");
  if (board.buffer.empty()) return;
  board.spooler->data(std::move(board.buffer));
  board.buffer = {};
  board.buffer.reserve(kBufferSize);
}

void terminate_document() {
  if (!board.document) return;
  log_line("TerminateSpooler");
  flush();
  board.spooler->end();
  board.document = false;
}

// What a reset does, and what a reported failure does.
void reinitialize() {
  terminate_document();
  board.control = 0;
  board.data = 0;
}

// --- The ports -------------------------------------------------------------------------------

uint8_t port_in(uint8_t port) {
  std::lock_guard g(board.lock);
  uint8_t value = 0;
  if (board.spooler && board.spooler->take_fault()) {
    reinitialize();
    value = 0xFF;
  } else if (port == kControlPort) {
    value = static_cast<uint8_t>(board.control == 0      ? 2
                                 : board.control == 0x80 ? 1
                                                         : board.control);
  } else if (port == kDataPort) {
    value = static_cast<uint8_t>(board.data);
  }
  log_line("IN  $%02X, $%02X", port, value);
  return value;
}

void port_out(uint8_t port, uint8_t value) {
  std::lock_guard g(board.lock);
  log_line("OUT $%02X, $%02X", port, value);
  if (port == kDataPort) {
    board.data = value;
    return;
  }
  if (port != kControlPort) return;
  board.control = value;
  if (value == 0xFF) {
    reinitialize();
  } else if (value == 0x80 && board.spooler) {
    if (!board.document) start_document();
    board.buffer.push_back(static_cast<uint8_t>(board.data));
    if (board.buffer.size() >= kBufferSize) flush();
  }
}

// --- Start-up --------------------------------------------------------------------------------

// The host font's patterns: "prnboard_print.txt", lines of 16 codes of two characters (the first
// 32 bytes of each line, a short line filled with spaces). Without it, the cells of the
// character code table. True when the pattern file was read.
bool load_patterns() {
  board.patterns.clear();
  const std::string path = board.host.find_file(kPatternFile);
  log_line("Pattern File = %s", path.c_str());
  std::string text;
  if (kite::read_regular_file(path, text, 64 * 1024) == 0) {
    size_t at = 0;
    for (int line = 0; line < kPatternLines && at < text.size(); line++) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string row = text.substr(at, end - at);
      if (!row.empty() && row.back() == '\r') row.pop_back();
      row.resize(kPatternLineBytes, ' ');
      log_line("->%s", row.c_str());
      for (size_t i = 0; i < kPatternLineBytes && board.patterns.size() < 256; i += 2)
        board.patterns.push_back(row.substr(i, 2));
      at = end + 1;
    }
    return true;
  }
  kite::CharTable table;
  if (kite::charcode_load(table, board.host.find_file(kite::kCharcodeFileName)) ==
      kite::kCharcodeOpenError)
    return false;
  for (const auto& cell : table.cell) {
    std::string bytes;
    for (uint8_t b : cell)
      if (b) bytes += static_cast<char>(b);
    board.patterns.push_back(bytes);
  }
  return false;
}

bool start_up() {
  if (board.host.get_int("Debug") != 0) {
    std::lock_guard g(board.log_lock);
    if (!board.log) {
      const std::string path = board.host.file_path(kLogFile);
      board.log = std::fopen(path.c_str(), "a");
      if (!board.log)
        board.host.report("Cannot open the log " + path + " (" + std::strerror(errno) + ").");
    }
  }
  log_line("IntializeBoard");
  {
    std::lock_guard g(board.log_lock);
    board.last_report.clear();
  }
  std::lock_guard g(board.lock);
  board.mode = board.host.get_int("Mode");
  board.device = board.host.get_string("Device");
  board.file = board.host.get_string("File");
  log_line("Mode = %d", board.mode);
  log_line("Device = %s", board.device.c_str());
  log_line("File = %s", board.file.c_str());
  const bool patterns = load_patterns();
  board.control = board.data = 0;
  board.document = false;
  board.buffer.clear();
  board.buffer.reserve(kBufferSize);
  if (!board.spooler) board.spooler = std::make_unique<Spooler>(log_text, report_failure);
  return patterns;
}

// --- The dialog ------------------------------------------------------------------------------

enum {
  kPrinter = 1,
  kRow = 2,
  kCooked = 3,
  kHostFontChoice = 5,
  kBmp400 = 6,
  kRomJp = 7,
  kRomEn = 8,
  kRaster = 9,
  kEndDoc = 10,
};

// The CUPS destinations, the default first.
std::vector<std::string> destinations() {
  std::vector<std::string> names;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; i++) {
    const std::string name = dests[i].instance
                                 ? std::string(dests[i].name) + "/" + dests[i].instance
                                 : std::string(dests[i].name);
    if (dests[i].is_default)
      names.insert(names.begin(), name);
    else
      names.push_back(name);
    log_line("CurrentPrinter= %d %s", i, name.c_str());
  }
  cupsFreeDests(count, dests);
  return names;
}

int32_t dialog_command(BoardDialog*, int32_t control, void* window) {
  if (control != kEndDoc) return BOARD_COMMAND_STAY;
  std::lock_guard g(board.lock);
  if (board.document) {
    reinitialize();
    return BOARD_COMMAND_CLOSE_CANCEL;
  }
  board.host.show_message(window, "MZ-1E08", "Print is Already Ended.");
  return BOARD_COMMAND_STAY;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  log_line("ReIntializeBoard");
  std::lock_guard g(board.lock);
  reinitialize();
  if (board.spooler) board.spooler->take_fault();
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  log_line("FinalizeBoard");
  int32_t mode;
  std::string device;
  std::unique_ptr<Spooler> spooler;
  {
    std::lock_guard g(board.lock);
    reinitialize();
    mode = board.mode;
    device = board.device;
    spooler = std::move(board.spooler);
  }
  spooler.reset(); // finishes the documents still on their way
  board.host.write_int("Mode", mode);
  board.host.write_string("Device", device);
  std::lock_guard g(board.log_lock);
  if (board.log) std::fclose(board.log);
  board.log = nullptr;
}

// The board keeps nothing in state files.
BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  *version = 0;
  *size = 0;
  *data = nullptr;
  return 1;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t, uint32_t, const void*) { return 1; }

BOARD_EXPORT void InfomationDialog(void* owner) {
  int32_t mode;
  std::string device;
  {
    std::lock_guard g(board.lock);
    mode = board.mode;
    device = board.device;
  }
  // The destinations, with the current one listed even when CUPS does not know it (now).
  std::vector<std::string> names = destinations();
  std::string items = "(default printer)";
  int32_t chosen = 0;
  for (size_t i = 0; i < names.size(); i++) {
    items += "\n" + names[i];
    if (names[i] == device) chosen = static_cast<int32_t>(i + 1);
  }
  if (!device.empty() && chosen == 0) {
    names.push_back(device);
    items += "\n" + device;
    chosen = static_cast<int32_t>(names.size());
  }
  const int32_t font = mode & kFontHost     ? kHostFontChoice
                       : mode & kFontBmp400 ? kBmp400
                       : mode & kFontRomJp  ? kRomJp
                                            : kRomEn;
  const bool cooked = mode & kModeCooked;
  BoardDialogControl c[] = {
      {BOARD_CONTROL_GROUP, 0, "Printer", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHOICE, 0, items.c_str(), chosen, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "Row Mode", !cooked, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, BOARD_CONTROL_SAME_ROW, "Cooked Mode", cooked, 0, 0, nullptr, 0},
      {BOARD_CONTROL_GROUP, 0, "Font", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "Windows Font", font == kHostFontChoice, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "400 Line Bmp Image", font == kBmp400, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "Font Rom (JP)", font == kRomJp, 0, 0, nullptr, 0},
      {BOARD_CONTROL_RADIO, 0, "Font Rom (EN)", font == kRomEn, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHECK, 0, "Raster view", (mode & kRasterView) != 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_BUTTON, 0, "EndDoc", 0, 0, 0, nullptr, 0},
  };
  BoardDialog dialog = {sizeof dialog,          "MZ-1E08 Custom Setting", "OK",   "CANCEL", c,
                        sizeof c / sizeof c[0], dialog_command,           nullptr};
  if (board.host.run_dialog(owner, dialog) != 1) return;
  // Applies from the next document.
  int32_t m = c[kRow].value ? kModeRaw : kModeCooked;
  m |= c[kHostFontChoice].value ? kFontHost
       : c[kBmp400].value       ? kFontBmp400
       : c[kRomJp].value        ? kFontRomJp
                                : kFontRomEn;
  if (c[kRaster].value) m |= kRasterView;
  const int32_t index = c[kPrinter].value;
  std::lock_guard g(board.lock);
  board.mode = m;
  board.device =
      index > 0 && static_cast<size_t>(index) <= names.size() ? names[index - 1] : std::string();
}

} // extern "C"
