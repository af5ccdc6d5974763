// basicmgr — the BASIC file manager: a tool dressed as a board. It claims no ports; its dialog
// copies BASIC programs (of the interpreters in the kinds table) and binary blocks between the
// emulated main memory and MZT files, and BoardCommand does the same for scripts:
//
//   "basic-save"  KIND:FILE                 the BASIC text of KIND into FILE
//                 BINARY:ADDRESS:SIZE:EXEC:FILE   SIZE bytes from ADDRESS, run address EXEC
//   "basic-load"  KIND:FILE                 FILE's BASIC text into KIND's text area
//                 BINARY:ADDRESS:FILE       FILE's body at ADDRESS
//
// KIND is a kind's name (letter case ignored) or its index; numbers are decimal, or hexadecimal
// as 0x1200, $1200 or 1200h. A file saved by a command is named after FILE's base name. The
// commands leave the dialog's values alone.
//
// The dialog's values live as long as the library; none is kept in the settings file.
// Threads: everything runs on the user-interface thread with the machine held.
#include "basic_files.h"
#include "board_support.h"
#include "mzt_header.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kite::basicmgr::kBinaryKind;
using kite::basicmgr::kKindCount;
using kite::basicmgr::kKinds;
using kite::basicmgr::MztFields;

uint8_t port_in(uint8_t) { return 0; }
void port_out(uint8_t, uint8_t) {}

constexpr const char* kConfirmTitle = "確認";
constexpr const char* kErrorTitle = "BasicManager error";
constexpr size_t kPathSize = 4096;

// What a save or a load works from: the dialog's fields, or a command's argument.
struct Values {
  int kind = kBinaryKind;
  int attribute = 1;
  int address = 0;
  int exec = 0;
  int size = 0;
  std::string name; // as the MZ side sees it, at most 17 bytes
  std::string path; // the host file
};

struct Manager {
  BoardInfo info =
      kite::board::make_info("5A854F70-272E-40af-A79A-C977AA490CB8", "Kite-7R53 BasicManager",
                             "Kite-7R53 Version 1.00", port_in, port_out, 0x80, 0, 0x80000002u);
  kite::board::HostLink host;
  uint8_t* memory = nullptr; // the machine's main RAM; null without a machine
  Values kept;               // the dialog's values, kept while the library is loaded
};

Manager board;

std::string format(const char* pattern, const std::string& path) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, path);
  return out;
}

// --- the operations, shared by the dialog and the commands ---

// Saves: attribute 2 as BASIC text (from the kind's text start, or the address for a binary
// kind), any other as a binary block.
bool save(const Values& v, std::string& why) {
  MztFields header;
  header.attribute = static_cast<uint8_t>(v.attribute);
  header.name = v.name.substr(0, kite::board::kMztNameSize);
  header.size = static_cast<uint32_t>(v.size);
  header.load = static_cast<uint16_t>(v.address);
  header.exec = static_cast<uint16_t>(v.exec);
  if (v.attribute == kite::board::kMztBasicAttribute) {
    const uint16_t start = v.kind == kBinaryKind ? header.load : kKinds[v.kind].text_start;
    return kite::basicmgr::save_basic(board.memory, start, header, v.path, why);
  }
  return kite::basicmgr::save_binary(board.memory, header, v.path, why);
}

// Loads by the kind: a binary block at the address, BASIC text at the kind's start.
bool load(const Values& v, std::string& why) {
  if (v.kind == kBinaryKind)
    return kite::basicmgr::load_binary(board.memory, static_cast<uint16_t>(v.address), v.path, why);
  return kite::basicmgr::load_basic(board.memory, kKinds[v.kind], v.path, why);
}

// --- the dialog ---

enum {
  kKind = 1,
  kName = 4,
  kAttribute = 6,
  kAddress = 8,
  kSize = 10,
  kExec = 12,
  kPath = 15,
  kBrowse = 16,
  kSave = 17,
  kLoad = 18,
};

// The text fields' buffers: each field shows its buffer and the host writes the field's text
// back into it, so what a command puts there is compared with what the field shows.
struct Form {
  char name[kite::board::kMztNameSize * 3 + 1] = {}; // UTF-8 of up to 17 characters
  char path[kPathSize] = {};
};

void put_text(char* buffer, size_t size, const std::string& text) {
  std::snprintf(buffer, size, "%s", text.c_str());
}

void take_numbers(const BoardDialogControl* c) {
  board.kept.attribute = c[kAttribute].value;
  board.kept.address = c[kAddress].value;
  board.kept.size = c[kSize].value;
  board.kept.exec = c[kExec].value;
}

// The kind the dialog shows (the kept one changes with SAVE, LOAD and OK).
int shown_kind(const BoardDialogControl* c) {
  return c[kKind].value >= 0 && c[kKind].value < kKindCount ? c[kKind].value : kBinaryKind;
}

// A kind was chosen: its attribute, and its text start as the address.
void show_kind(BoardDialogControl* c) {
  const int kind = shown_kind(c);
  c[kAttribute].value = kKinds[kind].attribute;
  c[kAddress].value = kind == kBinaryKind ? 0 : kKinds[kind].text_start;
  c[kExec].value = 0;
}

// "...": a file's header fills the fields (its addresses only for a binary block).
void browse(BoardDialogControl* c, Form& form, void* window) {
  std::string chosen;
  const int32_t result =
      board.host.choose_file(window, "", "MZT files\n*.mzt", form.path, false, chosen);
  if (result == -2) board.host.show_message(window, kErrorTitle, "The file name is too long.");
  if (result != 1) return;
  put_text(form.path, sizeof form.path, chosen);
  MztFields header;
  std::string why;
  if (!kite::basicmgr::read_header(chosen, header, why)) {
    board.host.show_message(window, kConfirmTitle,
                            (format("%s の読み込みに失敗しました.", chosen) + "\n" + why).c_str());
    return;
  }
  c[kAttribute].value = header.attribute;
  c[kSize].value = static_cast<int32_t>(header.size);
  if (shown_kind(c) == kBinaryKind) {
    c[kAddress].value = header.load;
    c[kExec].value = header.exec;
  }
  put_text(form.name, sizeof form.name, header.name);
}

bool ask(void* window, const std::string& question) {
  BoardDialogControl c[] = {{BOARD_CONTROL_LABEL, 0, question.c_str(), 0, 0, 0, nullptr, 0}};
  BoardDialog dialog = {sizeof dialog, kConfirmTitle, "はい", "いいえ", c, 1, nullptr, nullptr};
  return board.host.run_dialog(window, dialog) == 1;
}

void save_command(BoardDialog* dialog, Form& form, void* window) {
  board.kept.path = form.path;
  if (board.kept.path.empty()) {
    board.host.show_message(window, kErrorTitle, "パス名を入力してください");
    return;
  }
  if (!ask(window, format("本当に %s を保存しますか ?", board.kept.path))) return;
  board.kept.name = form.name;
  board.kept.kind = shown_kind(dialog->controls);
  take_numbers(dialog->controls);
  std::string why;
  const std::string result = save(board.kept, why)
                                 ? format("%s を保存しました.", board.kept.path)
                                 : format("%s の保存に失敗しました.", board.kept.path) + "\n" + why;
  board.host.show_message(window, kConfirmTitle, result.c_str());
}

void load_command(BoardDialog* dialog, Form& form, void* window) {
  board.kept.kind = shown_kind(dialog->controls);
  take_numbers(dialog->controls);
  board.kept.path = form.path;
  if (board.kept.path.empty()) {
    board.host.show_message(window, kErrorTitle, "パス名を入力してください");
    return;
  }
  board.kept.name.clear();
  std::string why;
  const std::string result =
      load(board.kept, why) ? format("%s を読み込みました.", board.kept.path)
                            : format("%s の読み込みに失敗しました.", board.kept.path) + "\n" + why;
  board.host.show_message(window, kConfirmTitle, result.c_str());
}

int32_t dialog_command(BoardDialog* dialog, int32_t control, void* window) {
  Form& form = *static_cast<Form*>(dialog->context);
  BoardDialogControl* c = dialog->controls;
  switch (control) {
  case kKind: show_kind(c); break;
  case kBrowse: browse(c, form, window); break;
  case kSave:
    if (board.memory) save_command(dialog, form, window);
    break;
  case kLoad:
    if (board.memory) load_command(dialog, form, window);
    break;
  default: break;
  }
  return BOARD_COMMAND_STAY;
}

void run_dialog(void* owner) {
  static const std::string kinds = [] {
    std::string list;
    for (int i = 0; i < kKindCount; i++) {
      if (i) list += '\n';
      list += kKinds[i].name;
    }
    return list;
  }();
  Form form;
  put_text(form.name, sizeof form.name, board.kept.name);
  put_text(form.path, sizeof form.path, board.kept.path);
  const uint32_t act = board.memory ? 0 : BOARD_CONTROL_DISABLED;
  constexpr uint32_t kRow = BOARD_CONTROL_SAME_ROW;
  constexpr uint32_t kHex = BOARD_CONTROL_HEX | BOARD_CONTROL_SAME_ROW;
  BoardDialogControl c[] = {
      {BOARD_CONTROL_GROUP, 0, "種類", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_CHOICE, BOARD_CONTROL_NOTIFY, kinds.c_str(), board.kept.kind, 0, 0, nullptr,
       0},
      {BOARD_CONTROL_GROUP, 0, "MZ 側ファイル情報", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, "ファイル名", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_TEXT, kRow, form.name, 0, 0, 0, form.name, sizeof form.name},
      {BOARD_CONTROL_LABEL, 0, "種類", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, kHex, nullptr, board.kept.attribute, 0, 0xFF, nullptr, 0},
      {BOARD_CONTROL_LABEL, kRow, "位置", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, kHex, nullptr, board.kept.address, 0, 0xFFFF, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, "サイズ", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, kHex, nullptr, board.kept.size, 0, 0xFFFF, nullptr, 0},
      {BOARD_CONTROL_LABEL, kRow, "実行アドレス", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, kHex, nullptr, board.kept.exec, 0, 0xFFFF, nullptr, 0},
      {BOARD_CONTROL_GROUP, 0, "Windows 側ファイル", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, "保存ファイル", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_TEXT, kRow, form.path, 0, 0, 0, form.path, sizeof form.path},
      {BOARD_CONTROL_BUTTON, kRow, "...", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_BUTTON, act, "SAVE", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_BUTTON, act | kRow, "LOAD", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, "メインメモリがないため SAVE と LOAD は使えません.", 0, 0, 0,
       nullptr, 0},
  };
  // The last line says why SAVE and LOAD are greyed; with a machine there is nothing to say.
  const int32_t count = static_cast<int32_t>(sizeof c / sizeof c[0]) - (board.memory ? 1 : 0);
  BoardDialog dialog = {sizeof dialog, "FileManager",  "OK", "CANCEL", c,
                        count,         dialog_command, &form};
  if (board.host.run_dialog(owner, dialog) != 1) return;
  board.kept.kind = shown_kind(c);
  board.kept.path = form.path;
  take_numbers(c);
}

// --- the commands ---

// A number as a script writes it: decimal, 0x1200, $1200 or 1200h.
bool parse_number(const std::string& text, uint32_t limit, int& out) {
  std::string digits = text;
  int base = 10;
  if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
    base = 16;
  } else if (digits.size() > 1 && digits[0] == '$') {
    digits.erase(0, 1);
    base = 16;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.erase(0, 2);
    base = 16;
  }
  if (digits.empty() || digits.size() > 8) return false;
  for (char ch : digits)
    if (!std::isxdigit(static_cast<unsigned char>(ch)) || (base == 10 && !std::isdigit(ch)))
      return false;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, base);
  if (value > limit) return false;
  out = static_cast<int>(value);
  return true;
}

// Splits off the text before the next ':'; false when there is none.
bool next_field(std::string& rest, std::string& field) {
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return false;
  field = rest.substr(0, colon);
  rest.erase(0, colon + 1);
  return true;
}

int32_t run_command(const std::string& command, std::string rest) {
  const bool saving = command == "basic-save";
  const std::string usage =
      command + " " + rest + ": expected KIND:FILE or BINARY:ADDRESS" +
      (saving ? ":SIZE:EXEC" : "") +
      ":FILE, KIND one of BINARY, SB-5520, MZ-1Z001, MZ-1Z002, "
      "MZ-1Z003, SuperColorBASIC, HIMEJI BASIC 1.0, KANJI BASIC SB-2000T or an index 0-7";
  Values v;
  std::string field;
  if (!next_field(rest, field) || (v.kind = kite::basicmgr::kind_index(field)) < 0) {
    board.host.report(usage);
    return 0;
  }
  v.attribute = kKinds[v.kind].attribute;
  v.address = kKinds[v.kind].text_start;
  if (v.kind == kBinaryKind) {
    std::string address, size, exec;
    bool ok = next_field(rest, address) && parse_number(address, 0xFFFF, v.address);
    if (saving)
      ok = ok && next_field(rest, size) && parse_number(size, 0xFFFF, v.size) &&
           next_field(rest, exec) && parse_number(exec, 0xFFFF, v.exec);
    if (!ok) {
      board.host.report(usage);
      return 0;
    }
  }
  if (rest.empty()) {
    board.host.report(usage);
    return 0;
  }
  v.path = rest;
  if (saving) {
    // Named after the file.
    const size_t slash = rest.find_last_of('/');
    v.name = rest.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const size_t dot = v.name.find_last_of('.'); dot != std::string::npos && dot > 0)
      v.name.erase(dot);
  }
  if (!board.memory) {
    board.host.report(command + ": the machine has no main memory");
    return 0;
  }
  std::string why;
  if (saving ? save(v, why) : load(v, why)) return 1;
  board.host.report(command + ": " + (saving ? "cannot save '" : "cannot load '") + v.path +
                    "': " + why);
  return 0;
}

// At start-up the board asks for the machine's main memory (none: SAVE and LOAD are disabled).
void start_up() {
  board.memory = board.host.services ? board.host.services->GetMainRam(board.host.slot) : nullptr;
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) { return 1; }

BOARD_EXPORT void FinalizeBoard(void) { board.memory = nullptr; }

BOARD_EXPORT void InfomationDialog(void* owner) { run_dialog(owner); }

// The board keeps nothing in a state file.
BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t*, void**) {
  if (version) *version = 1;
  return 0;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t, uint32_t, const void*) { return 1; }

BOARD_EXPORT int32_t BoardCommand(const char* command, const char* argument) {
  if (!command || (std::strcmp(command, "basic-save") != 0 && std::strcmp(command, "basic-load")))
    return -1;
  return run_command(command, argument ? argument : "");
}

} // extern "C"
