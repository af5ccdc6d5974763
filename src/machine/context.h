// The machine context: memory blocks, memory-map state, run control and one field for every
// key of section "BasicSettings", in nested records by owner. The chips keep their own records
// in the Machine (the 8253 in `pit`, the PIO in `pio`, the key matrix in `keys`, the floppy
// controller in `fdc`); the 8255's latches sit in the port latch record below. Each group says
// which thread writes it; "held" means the emulation thread is stopped by a hold
// (Commands::dialog, the state loader) while another thread writes.
// Settings in general: the settings file reader and the state loader write them before the
// threads run or while the machine is held; the dialogs while the machine is held; the menu
// toggles on the user-interface thread while the machine runs. The fields a menu toggle changes
// while the emulation, timer or display thread reads them are Relaxed; the processor clock goes
// through z80_set_clock; the other toggles change values only the user-interface thread reads,
// or are bracketed by a hold.
#pragma once

#include "chips/ppi.h"
#include "common/relaxed.h"
#include "display/display.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kite {

// Last value of each system port (28 bytes); device handlers keep their latches here.
struct IoRegs {
  uint8_t fdc[6];      // D8h..DDh floppy controller registers
  Ppi ppi;             // E0h..E3h the 8255's latches
  uint8_t pit[4];      // E4h..E7h (not updated by the timer)
  uint8_t pio_a;       // E8h PIO port A latch
  uint8_t pio_rest[3]; // E9h..EBh (not updated)
  uint8_t f4;          // F4h display port latch
  uint8_t f5;          // F5h
  uint8_t f6;          // F6h
  uint8_t f7;          // F7h
  uint8_t pad[2];
  int32_t key_and_all; // keyboard reads return all rows ANDed (PIO port A bit 4 = 0)
};
static_assert(sizeof(IoRegs) == 28, "the I/O register record is 28 bytes");
static_assert(offsetof(IoRegs, ppi) == 6 && offsetof(IoRegs, pio_a) == 14, "state file layout");

constexpr int kNameLength = 260; // file names: 259 characters and the terminator

struct MachineContext {
  // Memory blocks (owned by MemoryStorage and RomImages; allocated once by init_mz2000 and never
  // re-allocated). The pointers are written once before the threads run; the emulation thread
  // writes the contents.
  struct Blocks {
    uint8_t* ipl_buffer = nullptr;   // 2048 bytes
    uint8_t* main_ram = nullptr;     // 65536 bytes
    uint8_t* text_vram = nullptr;    // 4096 bytes, the first 2048 addressed
    uint8_t* gram_plane[3] = {};     // 16384 bytes each
    uint8_t* ipl_rom_2000 = nullptr; // "mz20_ipl.rom" or null
    uint8_t* ipl_rom_80b = nullptr;  // "mz80bipl.rom" or null
    IoRegs* io_regs = nullptr;
    uint8_t* monitor_image = nullptr; // 4096 bytes or null
  } blocks;

  // Memory-map state: the emulation thread (port handlers, resets); the state loader, held.
  struct Map {
    int32_t ipl_map = 0;
    int32_t vram_window = 0;
    int32_t vram_window_text = 0;
    int32_t gram_select = 0;
    int32_t video_gate = 0;
  } map;

  // Processor clock settings (kHz): the user-interface thread (speed menu and dialog) and the
  // state loader, held or through z80_set_clock; the emulation thread reads them.
  struct Clock {
    int32_t z80MaxClock = 400000;
    int32_t nowZ80Clock = 4000;
    // 1: the exact NMOS processor; 0: the original program's (z80_set_exact). Applied at each
    // reset and when the speed dialog closes with OK; a state file brings the one it ran.
    int32_t Z80Exact = 0;
  } clock;

  // Run control and the model. run_state, the requests and stopped: written by several threads
  // (port handlers, menus, the front end's start and stop), read and cleared by the emulation
  // thread; io_ready: the emulation thread alone. mzmode (0 MZ-2000/2200, any other value
  // MZ-80B/80B2): the user-interface thread (model menu) and the emulation loop's resets write
  // it, every thread may read it. paused (the user's pause): the user-interface thread; the
  // emulation loop clears it when it stops.
  struct Run {
    std::atomic<int32_t> run_state{0};
    std::atomic<int32_t> reset_request{0};
    std::atomic<int32_t> ipl_request{0};
    std::atomic<int32_t> stopped{0};
    int32_t io_ready = 0;
    std::atomic<int32_t> mzmode{0};
    std::atomic<int32_t> paused{0};
  } run;

  // Sound settings: the sound module and the processor's slice (time interpolation) read them;
  // the menu toggles change the Relaxed ones while the emulation and audio threads run.
  struct SoundSettings {
    Relaxed<int8_t> soundmode{1};
    Relaxed<int8_t> enable_soundtape{1};
    Relaxed<int8_t> enable_soundfdd{1};
    int8_t sound_bit = 16;
    int32_t sound_freq = 62000;
    int32_t sound_playbuffer_ms = 200;
    int32_t sound_delaytime_ms = 500;
    uint8_t sound_volume1 = 75;
    uint8_t sound_volume2 = 95;
    Relaxed<int8_t> enable_soundtminterpolations{1};
    int32_t frameclock_alpha = 0;
  } sound;

  // Display settings: the user-interface thread through the disp_ and font_ functions (under
  // the frame lock where the composer reads them); the display and emulation threads read them.
  // The record is the display module's (display/display.h), reached through its host.
  DisplaySettings display;

  // Memory settings: the video memory wait clocks and what the IPL start does to memory and
  // ports; the memory map and the emulation loop read them.
  struct MemorySettings {
    int32_t memory_waittvramclock_r = 17;
    int32_t memory_waittvramclock_w = 17;
    int32_t memory_waitgramclock_r = 34;
    int32_t memory_waitgramclock_w = 34;
    int32_t memory_waitgram80bclock_r = 34;
    int32_t memory_waitgram80bclock_w = 34;
    int8_t iplmemclr = 1;
    int8_t iplmemzclr = 0;
    int8_t enable_autoinitio_reset = 1;
  } memory;

  // Tape settings: the cassette deck reads them on the emulation and timer threads;
  // tapecounter_mode and tapespeaker are menu toggles the timer thread reads while it runs.
  struct TapeSettings {
    char tape_filename[kNameLength] = {};
    int32_t tapemode_reverse = 0;
    int8_t tapeff_ignore = 0;
    int8_t tapewrite_interpolation = 0;
    Relaxed<int32_t> tapecounter_mode{0};
    int32_t tape_countspeed_2000 = 58500;
    int32_t tape_countspeed_80B = 56000;
    int32_t tape_countspeed_2500 = 70500;
    Relaxed<int32_t> tapespeaker{0};
    int32_t tapePitch = 60;
    int32_t tapeThreshold = 128;
    int32_t writeThreshold = 128;
    int32_t amplitudeRange = 64;
    int32_t dropautoipltape = 1;
  } tape;

  // Disk settings (floppy drives and the Quick Disk board): the floppy interface toggle is read
  // by the port reset and the status line while the machine runs.
  struct DiskSettings {
    Relaxed<int32_t> enable_fddif{0};
    int8_t fd_exec_fast = 0;
    int8_t fd_ignore_crc = 0;
    int8_t fd_erase_sct17crc = 0;
    int8_t droptofd2 = 0;
    int32_t dropautoipl = 1;
    int32_t forcereadonly = 0;
    char qd_filename[kNameLength] = {};
  } disk;

  // User-interface settings: the user-interface thread; ui_language is the language in force.
  struct UiSettings {
    int8_t UI_Language = -1;
    uint8_t ui_language = 0; // language in force: 0 English, 1 Japanese
    uint8_t keyboard_mode = 0;
    char state_filename[kNameLength] = {};
  } ui;
};

} // namespace kite
