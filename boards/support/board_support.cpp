/*
 * Gives each board's HostLink its behaviour and supplies the shared BoardInfo and memory-image
 * helpers. Each host call first checks that services were handed over, or that the extension table
 * is long enough to hold the wanted entry and the entry is set; otherwise it falls back to the
 * bare file name, 0, -1, stderr or a timer of the board's own. write_image chains replace_image,
 * write_failure_text and report, the same steps a board can take one by one to gather several
 * failures into one report.
 */
#include "board_support.h"

#include "common/file_io.h"
#include "common/program_dirs.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kite::board {

namespace {

// The extension table has the field when the host was built with it.
template <typename Field>
bool has(const BoardHostExtensions* e, size_t offset, const Field& field) {
  // An entry counts only when the table's size reaches the end of the field, e.g. a field at
  // offset 40 of 8 bytes needs size 48 or more, and when its pointer is not null.
  return e && e->size >= offset + sizeof(Field) && field;
}
#define KITE_HAS_EXTENSION(e, name) has(e, offsetof(BoardHostExtensions, name), (e)->name)

} // namespace

std::string HostLink::file_path(const char* name) const {
  // An empty program directory counts as unknown, so the bare name is returned and the file lands
  // in the current folder.
  if (!extensions || !KITE_HAS_EXTENSION(extensions, program_directory) ||
      !*extensions->program_directory)
    return name;
  std::string dir = extensions->program_directory;
  // A slash is added only when missing, so "dir" and "dir/" both give "dir/name".
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

std::vector<std::string> HostLink::shared_directories() const {
  std::vector<std::string> dirs;
  if (!extensions || !KITE_HAS_EXTENSION(extensions, shared_directories)) return dirs;
  // The host's list ends at a null pointer; empty entries are skipped rather than searched.
  for (const char* const* dir = extensions->shared_directories; *dir; ++dir)
    if (**dir) dirs.emplace_back(*dir);
  return dirs;
}

std::string HostLink::find_file(const char* name) const {
  const std::string own = file_path(name);
  const std::vector<std::string> shared = shared_directories();
  if (shared.empty()) return own;
  // Cutting the name off the own path leaves the program directory with its slash, or an empty
  // string when file_path fell back to the bare name; e.g. own "d/x.rom" with name "x.rom" gives
  // "d/".
  return kite::find_program_file(own.substr(0, own.size() - std::strlen(name)), shared, name);
}

int32_t HostLink::get_int(const char* key) const {
  return services ? services->GetProfileInt(slot, key) : 0;
}

void HostLink::write_int(const char* key, int32_t value) const {
  if (services) services->WriteProfileInt(slot, key, value);
}

std::string HostLink::get_string(const char* key) const {
  char buffer[1024] = {};
  if (services) services->GetProfileString(slot, key, buffer, sizeof buffer);
  // The last byte is forced to 0 in case the host filled the buffer without a terminator, which
  // caps the text at 1023 bytes.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

void HostLink::write_string(const char* key, const std::string& text) const {
  if (services) services->WriteProfileString(slot, key, text.c_str());
}

void HostLink::report(const std::string& text) const {
  if (extensions && KITE_HAS_EXTENSION(extensions, ReportError)) {
    extensions->ReportError(slot, text.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

int32_t HostLink::run_dialog(void* owner, BoardDialog& dialog) const {
  if (!extensions || !KITE_HAS_EXTENSION(extensions, RunDialog)) return -1;
  return extensions->RunDialog(slot, owner, &dialog);
}

int32_t HostLink::choose_file(void* owner, const char* title, const char* filters,
                              const std::string& initial, bool save, std::string& path) const {
  if (!extensions || !KITE_HAS_EXTENSION(extensions, ChooseFile)) return -1;
  // The host writes the chosen path into this 4096-byte buffer; only the text up to its first 0
  // byte is taken, and only on a result of 1.
  std::string answer(4096, '\0');
  BoardFileChooser chooser = {sizeof chooser,
                              title,
                              filters,
                              initial.c_str(),
                              save ? 1 : 0,
                              answer.data(),
                              static_cast<int32_t>(answer.size())};
  const int32_t result = extensions->ChooseFile(slot, owner, &chooser);
  if (result == 1) path.assign(answer.c_str());
  return result;
}

void HostLink::show_message(void* owner, const char* title, const char* text) const {
  if (extensions && KITE_HAS_EXTENSION(extensions, ShowMessage))
    extensions->ShowMessage(slot, owner, title, text);
}

int32_t HostLink::play_sound(const char* file_name) const {
  if (!extensions || !KITE_HAS_EXTENSION(extensions, PlaySound)) return -1;
  return extensions->PlaySound(slot, file_name);
}

void HostLink::set_timer(int32_t period_ms, void (*tick)(void*), void* context) {
  if (extensions && KITE_HAS_EXTENSION(extensions, SetTimer)) {
    extensions->SetTimer(slot, period_ms, tick, context);
    return;
  }
  // Reached only without a host timer: a non-positive period or a null tick stops the board's own
  // timer, if one was ever made.
  if (period_ms <= 0 || !tick) {
    if (own_timer) own_timer->stop();
    return;
  }
  if (!own_timer) own_timer = std::make_unique<kite::PeriodicTimer>();
  own_timer->start(period_ms, [tick, context] { tick(context); });
}

int32_t HostLink::set_audio_source(void (*render)(void*, int16_t*, int32_t, int32_t),
                                   void* context) const {
  if (!extensions || !KITE_HAS_EXTENSION(extensions, SetAudioSource)) return 0;
  return extensions->SetAudioSource(slot, render, context);
}

BoardInfo make_info(const char* identifier, const char* name, const char* description,
                    BoardPortInHandler in, BoardPortOutHandler out, uint8_t first_port,
                    uint8_t port_count, uint32_t flags) {
  BoardInfo info;
  // Zeroing first leaves every field not set below at 0, and since strncpy copies at most size - 1
  // bytes, each text field keeps a terminating 0 even when cut.
  std::memset(&info, 0, sizeof info);
  auto copy = [](char* field, size_t size, const char* text) {
    std::strncpy(field, text, size - 1);
  };
  copy(info.identifier, sizeof info.identifier, identifier);
  copy(info.name, sizeof info.name, name);
  copy(info.description, sizeof info.description, description);
  info.port_in = in;
  info.port_out = out;
  info.first_port = first_port;
  info.port_count = port_count;
  info.flags = flags;
  return info;
}

size_t read_image(const std::string& path, uint8_t* data, size_t size) {
  ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0) return 0;
  size_t have = 0;
  while (have < size) {
    ssize_t n = ::read(file.fd, data + have, size - have);
    // A read interrupted by a signal is retried; end of file or another error stops the loop,
    // keeping the bytes already read and leaving the rest of data untouched.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(file.fd);
  return have;
}

int replace_image(const std::string& path, const void* data, size_t size) {
  return replace_file(path, data, size);
}

std::string write_failure_text(const std::string& path, int error) {
  return "Could not write " + path + " (" + file_error_text(error) +
         "); the previous file is kept.";
}

// Returns true on success; on failure the old file stays and the report names the path and reason.
bool write_image(const HostLink& host, const std::string& path, const void* data, size_t size) {
  const int error = replace_image(path, data, size);
  if (error == 0) return true;
  host.report(write_failure_text(path, error));
  return false;
}

} // namespace kite::board
