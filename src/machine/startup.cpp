/*
 * Builds the Machine in a fixed order: paths and settings, processor, ports, memory, display
 * tables, keyboard, tape, floppy drives, ROM images, then the first IPL reset. When a step fails,
 * clean_up undoes what was set up and null is returned. free_mz2000 tears the machine down again,
 * optionally saving the drive names to the settings first.
 */
#include "machine/startup.h"

#include "common/program_dirs.h"
#include "config/settings.h"
#include "display/composer.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/rom_images.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

namespace kite {
namespace fs = std::filesystem;

namespace {

// The context pointers are cleared before MemoryStorage, their owner, frees the blocks.
void free_memory_blocks(Machine& m) {
  MachineContext& c = m.ctx;
  c.blocks.ipl_buffer = nullptr;
  c.blocks.main_ram = nullptr;
  c.blocks.text_vram = nullptr;
  for (uint8_t*& plane : c.blocks.gram_plane) plane = nullptr;
  m.mem = MemoryStorage{};
}

// Undoes the steps done so far, newest first; `done` counts them from the devices' step on.
enum Step { kPorts = 1, kMemory, kDisplay, kKeyboard, kTape };
// kDisplay and kKeyboard add nothing of their own here. A disk_init failure passes kTape, which
// unloads the tape, frees memory and shuts down the processor; kPorts only shuts down the
// processor.
void clean_up(Machine& m, int done) {
  if (done >= kTape) tape_unload(m);
  if (done >= kMemory) free_memory_blocks(m);
  z80_shutdown(m.cpu);
}

} // namespace

ProgramPaths program_paths(const std::string& executable, const std::string& home,
                           const std::string& settings_name, const UserEnvironment& env) {
  ProgramDirs dirs = locate_program_dirs(executable, home, env);
  std::string name = settings_name;
  if (name.empty())
    name = executable.empty() ? kSettingsFileName : fs::path(executable).stem().string() + ".ini";
  std::string settings = (fs::path(dirs.user) / name).string();
  return {std::move(dirs.user), std::move(settings), std::move(dirs.shared)};
}

ProgramPaths program_paths(const std::string& executable, const std::string& home,
                           const std::string& settings_name) {
  return program_paths(executable, home, settings_name, UserEnvironment::current());
}

std::string executable_path() {
  std::error_code ec;
  // The error_code form does not throw; where the link cannot be read, the result is empty.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::unique_ptr<Machine> init_mz2000(const StartupOptions& o) {
  std::unique_ptr<Machine> owner(new (std::nothrow) Machine);
  // nothrow new: out of memory gives null instead of an exception.
  if (!owner) return nullptr;
  Machine& m = *owner;
  MachineContext& c = m.ctx;
  m.frontend = o.frontend;
  m.cpu.host = o.host;

  // Program directory, settings, start-up file. The settings' defaults are the context's own.
  ProgramPaths paths =
      program_paths(o.executable.empty() ? executable_path() : o.executable, o.home,
                    o.settings_name, o.user_env ? *o.user_env : UserEnvironment::current());
  m.program_dir = paths.program_dir;
  m.settings_path = paths.settings_path;
  m.shared_dirs = paths.shared_dirs;
  if (!m.shared_dirs.empty()) { // installed: the user's folder may not exist yet
    std::string error;
    // A failure only warns; start-up goes on with settings that will not be saved.
    if (!make_user_folder(m.program_dir, error) && m.frontend)
      m.frontend->message_box(error + "\nThe settings and the boards' files will not be saved.",
                              "Kite-2000 Initializing...", MsgButtons::Ok, MsgIcon::Warning);
  }
  m.startup_file = o.startup_file;
  if (o.make_current) {
    std::error_code ec;
    // Errors are ignored, which leaves the current directory unchanged.
    fs::current_path(m.program_dir, ec);
  }
  m.settings.load(m.settings_path); // what cannot be used is said by the program
  settings_read_from(c, m.settings);
  // Overrides come after the file, so for the same key they win.
  for (const std::string& line : o.overrides) settings_apply(c, line);

  // Nothing else is set up yet, so releasing owner on return is all the cleanup needed.
  if (!z80_init(m.cpu, c.clock.nowZ80Clock)) return nullptr;
  z80_set_exact(m.cpu, c.clock.Z80Exact != 0);

  // Devices: the system ports; the floppy controller is reset by the IPL reset below.
  io_port_reset(m, false);

  if (!mem_allocate(m)) {
    clean_up(m, kPorts);
    return nullptr;
  }
  c.map.vram_window_text = 1;
  c.map.gram_select = 0;
  mem_initialize(m, MemInit::All);
  mem_install_ipl_map(m);

  disp_setup_model(m.disp);

  key_set_watch(m, 255, nullptr);
  key_release_all(m);

  tape_init(m);

  // clean_up receives kTape because the tape deck was initialised just before.
  if (!disk_init(m)) { // it frees what it had allocated
    clean_up(m, kTape);
    return nullptr;
  }
  // The floppy options come from the settings read above.
  fdc_set_options(m, c.disk.fd_exec_fast, c.disk.fd_ignore_crc, c.disk.fd_erase_sct17crc);

  rom_load_all(m);

  z80_request_reset(m.cpu);
  emu_ipl_reset(m);
  c.run.run_state = kIplChoose;
  return owner;
}

int free_mz2000(Machine& m, bool save_drive_names) {
  // The processor stops before the memory it uses is freed.
  z80_shutdown(m.cpu);
  free_memory_blocks(m);
  tape_unload(m);
  int error = 0;
  if (save_drive_names) {
    // The drive names are put into the settings before disk_shutdown empties the drives.
    disk_put_settings(m);
    error = m.settings.store();
  }
  disk_shutdown(m);
  rom_free_all(m);
  return error;
}

} // namespace kite
