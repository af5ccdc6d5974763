// prnfile — the Sharp MZ-1E08 printer interface on ports FEh (control and status) and FFh (data),
// printing into a text file on the host instead of on paper.
//
// The emulated program puts a byte on FFh and strobes it with OUT FEh,80h. While the user has a
// document open (the dialog's "Start of Document/Print") each strobe writes the byte into the
// file, converted to the host's characters through "kite2000_charcode.txt" (the program's own
// table when the user has none) unless "No Code Convert" is on; the SHARP system's control codes
// 03h, 04h and 1Bh can be dropped, and a line feed can be given the carriage return a host text
// file wants. The document ends from the dialog or with OUT FEh,FFh.
//
// The file is the user's document: it is created (or truncated) only when the user starts one,
// and a path that is no regular file (a folder, a FIFO, a device) is refused.
//
// Threads: the port handlers run on the emulation thread, the dialog on the user-interface
// thread; the output file is shared between them under a lock.
#include "board_support.h"

#include "common/file_io.h"
#include "input/charcode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kControlPort = 0xFE;
constexpr uint8_t kDataPort = 0xFF;
constexpr int kSwitchOff = 10;
constexpr int kSwitchOn = 11;
constexpr size_t kPathLimit = 259;
constexpr const char* kTitle = "MZ-1E08F(to File)";

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct Switches {
  bool no_convert = false; // "NoCodeConvertMode"
  bool erase_codes = true; // "EraseSharpCodeMode"
  bool crlf = true;        // "ConvCrlfMode"
};

struct PrnFile {
  BoardInfo info = kite::board::make_info(
      "D257188F-B91C-490C-8F19-CA8D984E106D", "MZ-1E08(to File) by SHARP", "Printer I/F (to File)",
      port_in, port_out, kControlPort, 2, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;
  kite::CharTable table;
  std::string output_path; // "OutputFileName"

  std::mutex lock; // guards everything below
  Switches switches;
  uint8_t data = 0;
  bool busy = false;
  bool strobe = false;
  uint8_t previous = 0, current = 0;
  std::FILE* file = nullptr;
  std::string file_path; // of the open file, for messages
};

PrnFile board;

// --- The output file -------------------------------------------------------------------------

void close_output() {
  if (!board.file) return;
  const bool failed = std::fclose(board.file) != 0;
  board.file = nullptr;
  if (failed)
    board.host.report("Could not finish writing " + board.file_path + " (" +
                      kite::file_error_text(errno) + ").");
}

// Creates the user's document for writing. 0 or an error code.
int open_output(const std::string& path) {
  // Without blocking, so that a FIFO given as the path cannot hang the dialog.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kite::kFileNotRegular;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  board.file = ::fdopen(fd, "wb");
  if (!board.file) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  board.file_path = path;
  return 0;
}

void put(uint8_t b) {
  if (!board.file) return;
  if (std::fputc(b, board.file) != EOF) return;
  // A full disk or a lost device: the document ends here, and the program sees no file open.
  const int error = errno;
  std::fclose(board.file);
  board.file = nullptr;
  board.host.report("Could not write " + board.file_path + " (" + kite::file_error_text(error) +
                    "); the document was closed.");
}

void write_converted(uint8_t b) {
  if (board.switches.no_convert) {
    if (b) put(b);
    return;
  }
  if (b == 0) return;
  if (b == 0x0A || b == 0x0D) {
    put(b);
    return;
  }
  for (uint8_t part : board.table.cell[b])
    if (part) put(part);
}

// --- The ports -------------------------------------------------------------------------------

uint8_t port_in(uint8_t port) {
  if (port != kControlPort) return 0xFF;
  std::lock_guard g(board.lock);
  return static_cast<uint8_t>(0xF0 | (board.busy || board.strobe ? 0x01 : 0) |
                              (board.file ? 0x02 : 0));
}

void strobe(uint8_t value) {
  board.busy = value & 0x40;
  if ((value & 0x40) || !(value & 0x80)) {
    board.strobe = false;
    return;
  }
  board.previous = board.current;
  board.strobe = true;
  board.current = board.data;
  const uint8_t b = board.current;
  if (board.switches.erase_codes && (b == 0x03 || b == 0x04 || b == 0x1B)) return;
  if (!board.file) return;
  if (board.switches.crlf && board.previous != 0x0D && b == 0x0A) write_converted(0x0D);
  write_converted(b);
}

void port_out(uint8_t port, uint8_t value) {
  std::lock_guard g(board.lock);
  if (port == kDataPort) {
    board.data = value;
  } else if (port == kControlPort) {
    if (value == 0xFF)
      close_output();
    else
      strobe(value);
  }
}

// --- Settings --------------------------------------------------------------------------------

bool read_switch(const char* key, bool fallback) {
  const int32_t v = board.host.get_int(key);
  return v == kSwitchOn ? true : v == kSwitchOff ? false : fallback;
}

void write_switch(const char* key, bool on) {
  board.host.write_int(key, on ? kSwitchOn : kSwitchOff);
}

// The program directory (the folder the program runs in), ready for a file name.
std::string default_output_path() {
  std::string dir = board.host.file_path("");
  if (!dir.empty()) return dir;
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return "/";
  dir = buffer;
  if (dir.back() != '/') dir += '/';
  return dir;
}

void load_table() {
  kite::charcode_init(board.table);
  const int result =
      kite::charcode_load(board.table, board.host.find_file(kite::kCharcodeFileName));
  if (result == kite::kCharcodeOpenError)
    board.host.report("kite2000_charcode.txt Open failed");
  else if (result < 0)
    board.host.report(
        "kite2000_charcode.txt Read error or illegal data (code=" + std::to_string(-result) + ")");
}

void start_up() {
  Switches s;
  s.no_convert = read_switch("NoCodeConvertMode", false);
  s.erase_codes = read_switch("EraseSharpCodeMode", true);
  s.crlf = read_switch("ConvCrlfMode", true);
  std::string path = board.host.get_string("OutputFileName");
  if (path.empty()) path = default_output_path();
  if (path.size() > kPathLimit) path.resize(kPathLimit);
  load_table();
  std::lock_guard g(board.lock);
  board.switches = s;
  board.output_path = path;
  board.data = 0;
  board.busy = board.strobe = false;
  board.previous = board.current = 0;
}

// --- The dialog ------------------------------------------------------------------------------

enum {
  kPath = 1,
  kChoose = 2,
  kNoConvert = 3,
  kErase = 4,
  kCrlf = 5,
  kStart = 6,
  kEnd = 7,
};

struct Form {
  BoardDialogControl controls[9];
  char answer[kPathLimit + 1] = {};
  std::string path_text; // the path the text control shows
};

// The controls a document in progress locks, and the one that only then makes sense.
void show_document_state(Form& f, bool open) {
  for (int i : {kPath, kChoose, kNoConvert, kErase, kCrlf, kStart})
    f.controls[i].flags =
        (f.controls[i].flags & ~BOARD_CONTROL_DISABLED) | (open ? BOARD_CONTROL_DISABLED : 0u);
  f.controls[kEnd].flags =
      (f.controls[kEnd].flags & ~BOARD_CONTROL_DISABLED) | (open ? 0u : BOARD_CONTROL_DISABLED);
}

void take_switches(const Form& f) {
  board.switches.no_convert = f.controls[kNoConvert].value != 0;
  board.switches.erase_codes = f.controls[kErase].value != 0;
  board.switches.crlf = f.controls[kCrlf].value != 0;
}

// The save-file dialog starts from the path in the box; a folder gets "*.txt" after it. The text
// filter comes first unless the path names another extension.
std::string choose_path(void* window, const std::string& current) {
  std::string initial = current;
  if (!initial.empty() && initial.back() == '/') initial += "*.txt";
  const size_t slash = initial.rfind('/');
  const size_t dot = initial.rfind('.');
  const bool other = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                     initial.compare(dot, std::string::npos, ".txt") != 0;
  const char* filters = other ? "All Files (*.*)\n*\nGeneric Text (*.txt)\n*.txt"
                              : "Generic Text (*.txt)\n*.txt\nAll Files (*.*)\n*";
  std::string chosen;
  const int32_t result =
      board.host.choose_file(window, "Output file", filters, initial, true, chosen);
  if (result == -2) board.host.show_message(window, kTitle, "The chosen file name is too long.");
  if (result != 1) return {};
  // The default extension, as the text filter gives it.
  const size_t chosen_slash = chosen.rfind('/');
  const size_t chosen_dot = chosen.rfind('.');
  if (!other && (chosen_dot == std::string::npos ||
                 (chosen_slash != std::string::npos && chosen_dot < chosen_slash)))
    chosen += ".txt";
  return chosen;
}

int32_t dialog_command(BoardDialog* dialog, int32_t control, void* window) {
  Form& f = *static_cast<Form*>(dialog->context);
  const std::string path = f.answer;
  switch (control) {
  case kChoose: {
    const std::string chosen = choose_path(window, path);
    if (!chosen.empty()) {
      f.path_text = chosen.substr(0, kPathLimit);
      f.controls[kPath].text = f.path_text.c_str();
    }
    break;
  }
  case kStart: {
    if (path.empty()) {
      board.host.show_message(window, kTitle, "Please input output file name.");
      break;
    }
    std::lock_guard g(board.lock);
    if (board.file) break;
    if (const int error = open_output(path); error != 0) {
      board.host.show_message(window, kTitle, "Can't create the file for write.");
      board.host.report("Can't create " + path + " (" + kite::file_error_text(error) + ").");
      break;
    }
    board.output_path = path;
    take_switches(f);
    break;
  }
  case kEnd: {
    std::lock_guard g(board.lock);
    if (!board.file) {
      board.host.show_message(window, kTitle, "Print out file is closed already.");
      break;
    }
    close_output();
    break;
  }
  default: break;
  }
  std::lock_guard g(board.lock);
  show_document_state(f, board.file != nullptr);
  return BOARD_COMMAND_STAY;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  std::lock_guard g(board.lock);
  board.busy = false;
  board.strobe = false;
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  Switches s;
  std::string path;
  {
    std::lock_guard g(board.lock);
    close_output();
    s = board.switches;
    path = board.output_path;
  }
  write_switch("NoCodeConvertMode", s.no_convert);
  write_switch("EraseSharpCodeMode", s.erase_codes);
  write_switch("ConvCrlfMode", s.crlf);
  board.host.write_string("OutputFileName", path);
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
  Form f;
  Switches s;
  {
    std::lock_guard g(board.lock);
    s = board.switches;
    f.path_text = board.output_path;
  }
  f.controls[0] = {BOARD_CONTROL_LABEL, 0, "Output file", 0, 0, 0, nullptr, 0};
  f.controls[kPath] = {BOARD_CONTROL_TEXT, 0, f.path_text.c_str(), 0, 0, 0, f.answer,
                       sizeof f.answer};
  f.controls[kChoose] = {BOARD_CONTROL_BUTTON, BOARD_CONTROL_SAME_ROW, "File", 0, 0, 0, nullptr, 0};
  f.controls[kNoConvert] = {
      BOARD_CONTROL_CHECK, 0, "No Code Convert Output (RAW mode)", s.no_convert, 0, 0, nullptr, 0};
  f.controls[kErase] = {BOARD_CONTROL_CHECK,
                        0,
                        "Erase code $1B,$03,$04 (Use SHARP system)",
                        s.erase_codes,
                        0,
                        0,
                        nullptr,
                        0};
  f.controls[kCrlf] = {BOARD_CONTROL_CHECK,
                       0,
                       "Convert only $0A -> $0D $0A (Use SHARP system)",
                       s.crlf,
                       0,
                       0,
                       nullptr,
                       0};
  f.controls[kStart] = {BOARD_CONTROL_BUTTON, 0, "Start of Document/Print", 0, 0, 0, nullptr, 0};
  f.controls[kEnd] = {
      BOARD_CONTROL_BUTTON, BOARD_CONTROL_SAME_ROW, "End of Document/Print", 0, 0, 0, nullptr, 0};
  f.controls[8] = {BOARD_CONTROL_LABEL, 0, "Same command is OUT@ $FE,$FF", 0, 0, 0, nullptr, 0};
  {
    std::lock_guard g(board.lock);
    show_document_state(f, board.file != nullptr);
  }
  BoardDialog dialog = {
      sizeof dialog, "MZ-1E08F(to File) Custom Settings",      "CLOSE",        "Cancel",
      f.controls,    sizeof f.controls / sizeof f.controls[0], dialog_command, &f};
  if (board.host.run_dialog(owner, dialog) != 1) return;
  // CLOSE takes the path and the switches over.
  std::lock_guard g(board.lock);
  board.output_path = f.answer;
  take_switches(f);
}

} // extern "C"
