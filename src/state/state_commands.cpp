#include "state/state_commands.h"

#include "common/file_io.h"

#include "machine/emulation.h"
#include "machine/machine.h"
#include "state/state_file.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kite {
namespace {

constexpr const char* kTitle = "States";
constexpr const char* kDialogTitle = "Select MZ states file";

void warn(Machine& m, const std::string& text) {
  if (m.frontend) m.frontend->message_box(text, kTitle, MsgButtons::Ok, MsgIcon::Warning);
}

// The position of the '.' before the extension of the name's last component, or npos.
size_t extension_dot(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  return dot;
}

std::string extension_of(const std::string& path) {
  const size_t dot = extension_dot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool has_extension(const std::string& path, const char* extension) {
  const size_t dot = extension_dot(path);
  return dot != std::string::npos && strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

// The name becomes state_filename when it fits; a longer one is used as it is but not kept,
// since a cut name would point at another file.
bool keep_name(Machine& m, const std::string& path) {
  if (path.size() >= sizeof m.ctx.ui.state_filename) return false;
  std::memcpy(m.ctx.ui.state_filename, path.c_str(), path.size() + 1);
  return true;
}

// Every load: held emulation, the reader the extension selects, and the message of the result.
int load_path(Machine& m, StateFiles& files, const std::string& path) {
  files.name_chosen = false;
  int result = -9999; // a name without '.' selects no reader
  if (extension_dot(path) != std::string::npos) {
    if (!hold_emulation(m, 1)) return -1; // the stuck machine is reported
    result = has_extension(path, "kite") ? state_import(m, path) : state_read(m, path);
    hold_emulation(m, 0);
  }
  const char* text = nullptr;
  switch (result) {
  case kStateOk: return 0;
  case kStateShown: return -1;
  case kStateShortRead: text = "Load states failed (ReadFile)"; break;
  case kStateSizeError: text = "Load states failed (Structure size error)"; break;
  case kStateChunkMemory: text = "Load states failed (Chunk malloc())"; break;
  default: break;
  }
  if (text) {
    warn(m, file_message(path, text));
  } else {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Load states failed (Unknown error: %d)\n", result);
    warn(m, file_message(path, unknown));
  }
  return -1;
}

// Saving with a name already decided.
int save_path(Machine& m, const std::string& path) {
  if (has_extension(path, "kite")) {
    warn(m, "Old 'kite' states files are support importing only");
    return -1;
  }
  if (!hold_emulation(m, 1)) return -1; // the stuck machine is reported
  const int result = state_write(m, path);
  hold_emulation(m, 0);
  return result == 0 ? 0 : -1;
}

} // namespace

StateFileDialog state_save_dialog(const Machine& m) {
  StateFileDialog d;
  d.save = true;
  d.title = kDialogTitle;
  d.filters = {{"States save data (*.mze)", "*.mze"}, {"All Files (*.*)", "*.*"}};
  d.default_extension = "mze";
  d.initial_path = m.ctx.ui.state_filename;
  if (has_extension(d.initial_path, "kite"))
    d.initial_path.resize(d.initial_path.size() - std::strlen(".kite"));
  return d;
}

StateFileDialog state_load_dialog(const Machine& m) {
  StateFileDialog d;
  d.title = kDialogTitle;
  d.filters = {{"States save data (*.mze)", "*.mze"},
               {"old Kite-2000 states save data (*.kite)", "*.kite"},
               {"All Files (*.*)", "*.*"}};
  d.initial_path = m.ctx.ui.state_filename;
  const std::string ext = extension_of(d.initial_path);
  if (ext.empty() || strcasecmp(ext.c_str(), "mze") == 0) {
    d.filter_index = 1;
    d.default_extension = "mze";
  } else if (strcasecmp(ext.c_str(), "kite") == 0) {
    d.filter_index = 2;
    d.default_extension = "kite";
  } else {
    d.filter_index = 3;
  }
  return d;
}

bool state_save_enabled(const Machine& m) { return m.ctx.run.run_state <= 0; }

int state_save(Machine& m, StateFiles& files, bool with_dialog) {
  if (!state_save_enabled(m)) {
    warn(m, "Save states failed (running IPL)");
    return -1;
  }
  if (!with_dialog && files.name_chosen) return save_path(m, m.ctx.ui.state_filename);
  std::string path;
  if (!files.chooser || !files.chooser->choose(state_save_dialog(m), path) || path.empty())
    return -1;
  files.name_chosen = keep_name(m, path);
  return save_path(m, path);
}

int state_save_as(Machine& m, StateFiles& files, const std::string& path) {
  if (!state_save_enabled(m)) {
    warn(m, "Save states failed (running IPL)");
    return -1;
  }
  files.name_chosen = keep_name(m, path);
  return save_path(m, path);
}

int state_load(Machine& m, StateFiles& files, bool with_dialog) {
  files.name_chosen = false;
  if (!with_dialog) return load_path(m, files, m.ctx.ui.state_filename);
  std::string path;
  if (!files.chooser || !files.chooser->choose(state_load_dialog(m), path) || path.empty())
    return -1;
  keep_name(m, path);
  return load_path(m, files, path);
}

int state_load_file(Machine& m, StateFiles& files, const std::string& path) {
  // Only a file that loaded as a state becomes the name Save offers: another kind of file
  // (a tape image named on the command line, say) must never be the one a Save overwrites.
  const int result = load_path(m, files, path);
  if (result == 0) keep_name(m, path);
  return result;
}

bool state_is_state_file(const std::string& path) {
  return has_extension(path, "mze") || has_extension(path, "kite");
}

bool state_machine_started(const Machine& m) {
  return !(m.cpu.request.load() & kZ80RequestReset) && z80_clock_count(m.cpu) != 0;
}

StartupLoad state_load_startup(Machine& m, StateFiles& files) {
  if (m.startup_file.empty()) return StartupLoad::None;
  // Before the emulation thread's first pass the reset it starts with is not even requested
  // yet: a processor that has never run waits as well.
  if (!state_machine_started(m)) return StartupLoad::Waiting;
  const std::string path = std::move(m.startup_file);
  m.startup_file.clear();
  return state_load_file(m, files, path) == 0 ? StartupLoad::Loaded : StartupLoad::Failed;
}

} // namespace kite
