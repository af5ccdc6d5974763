// The machine context: memory blocks, memory-map state, run control, the device state that
// several modules read, and one field for every key of section "BasicSettings".
#pragma once

#include "common/relaxed.h"

#include <atomic>
#include <cstdint>

namespace kite {

// Last value of each system port (28 bytes); device handlers keep their latches here.
struct IoRegs {
  uint8_t fdc[6];      // D8h..DDh floppy controller registers
  uint8_t ppi_a;       // E0h PPI port A latch
  uint8_t ppi_b;       // E1h PPI port B value last read
  uint8_t ppi_c;       // E2h PPI port C latch
  uint8_t ppi_ctl;     // E3h PPI control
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

constexpr int kNameLength = 260; // file names: 259 characters and the terminator

using KeyWatchCallback = void (*)(void* machine, uint8_t changed);

struct MachineContext {
  // Memory blocks (owned; allocated once by init_mz2000 and never re-allocated).
  uint8_t* ipl_buffer = nullptr;   // 2048 bytes
  uint8_t* main_ram = nullptr;     // 65536 bytes
  uint8_t* text_vram = nullptr;    // 4096 bytes, the first 2048 addressed
  uint8_t* gram_plane[3] = {};     // 16384 bytes each
  uint8_t* ipl_rom_2000 = nullptr; // "mz20_ipl.rom" or null
  uint8_t* ipl_rom_80b = nullptr;  // "mz80bipl.rom" or null
  IoRegs* io_regs = nullptr;

  // Memory-map state.
  int32_t ipl_map = 0;
  int32_t vram_window = 0;
  int32_t vram_window_text = 0;
  int32_t gram_select = 0;
  int32_t video_gate = 0;

  // Processor clock settings (kHz).
  int32_t z80MaxClock = 400000;
  int32_t nowZ80Clock = 4000;

  // Run control: written by several threads, read and cleared by the emulation thread.
  std::atomic<int32_t> run_state{0};
  std::atomic<int32_t> reset_request{0};
  std::atomic<int32_t> ipl_request{0};
  std::atomic<int32_t> stopped{0};
  int32_t io_ready = 0;

  // Interval timer.
  int64_t pit_start[3] = {};
  uint64_t pit_read_time[3] = {};
  int32_t pit_access[3] = {};
  uint16_t pit_reload[3] = {};

  // PIO port B interrupt state. Key events read the vector, the mask and the watch on the
  // user-interface thread while the PIO handlers write them on the emulation thread.
  int32_t pio_b_ctl_state = 0;
  std::atomic<uint8_t> pio_b_vector{0};
  std::atomic<uint8_t> pio_b_mask{0};
  std::atomic<uint8_t> key_watch_row{255}; // 255: no row watched
  std::atomic<KeyWatchCallback> key_watch_callback{nullptr};

  // Model: 0 MZ-2000/2200, any other value MZ-80B/80B2.
  std::atomic<int32_t> mzmode{0};

  // User pause.
  std::atomic<int32_t> paused{0};

  // Settings of section "BasicSettings", in the record's order. Who writes them: the settings
  // file reader and the state loader before the threads run or while the machine is held;
  // the dialogs while the machine is held (Commands::dialog); the menu toggles on the
  // user-interface thread while the machine runs. The fields a menu toggle changes while the
  // emulation, timer or display thread reads them are Relaxed (sound on/off, sound time
  // interpolation, tape and floppy sounds, V-blank special, tape speaker, tape counter, the floppy
  // interface); the
  // processor clock goes through z80_set_clock; the other toggles change values only the
  // user-interface thread reads, or are bracketed by a hold.
  Relaxed<int8_t> soundmode{1};
  Relaxed<int8_t> enable_soundtape{1};
  Relaxed<int8_t> enable_soundfdd{1};
  int8_t sound_bit = 16;
  int32_t sound_freq = 62000;
  int32_t sound_playbuffer_ms = 200;
  int32_t sound_delaytime_ms = 500;
  uint8_t* monitor_image = nullptr; // 4096 bytes or null
  int8_t screen_highreso = 1;
  uint8_t sound_volume1 = 75;
  uint8_t sound_volume2 = 95;
  Relaxed<int8_t> enable_soundtminterpolations{1};
  int32_t font_select = 0;
  int32_t font_english = 0;
  Relaxed<int32_t> vblankspecial{0};
  int32_t dropautoipl = 1;
  int32_t forcereadonly = 0;
  int8_t enable_autoinitio_reset = 1;
  int8_t iplmemclr = 1;
  int8_t iplmemzclr = 0;
  int8_t fullscreen_bpp = 16;
  int32_t dropautoipltape = 1;
  int8_t droptofd2 = 0;
  int8_t fd_exec_fast = 0;
  int8_t fd_ignore_crc = 0;
  int8_t fd_erase_sct17crc = 0;
  int32_t consoler_cblank = 0;
  int8_t fullscreen_device = 0;
  int8_t fullscreen_resolution = 0;
  int8_t UI_Language = -1;
  uint8_t ui_language = 0; // language in force: 0 English, 1 Japanese
  uint8_t keyboard_mode = 0;
  uint8_t greencolor_normal_foreground_red = 1;
  uint8_t greencolor_normal_foreground_green = 253;
  uint8_t greencolor_normal_foreground_blue = 1;
  uint8_t greencolor_normal_background_red = 2;
  uint8_t greencolor_normal_background_green = 1;
  uint8_t greencolor_normal_background_blue = 1;
  uint8_t greencolor_reverse_foreground_red = 1;
  uint8_t greencolor_reverse_foreground_green = 1;
  uint8_t greencolor_reverse_foreground_blue = 1;
  uint8_t greencolor_reverse_background_red = 2;
  uint8_t greencolor_reverse_background_green = 253;
  uint8_t greencolor_reverse_background_blue = 1;
  int32_t frameclock_alpha = 0;
  int32_t memory_waittvramclock_r = 17;
  int32_t memory_waittvramclock_w = 17;
  int32_t memory_waitgramclock_r = 34;
  int32_t memory_waitgramclock_w = 34;
  int32_t memory_waitgram80bclock_r = 34;
  int32_t memory_waitgram80bclock_w = 34;
  char state_filename[kNameLength] = {};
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
  Relaxed<int32_t> enable_fddif{0};
  char qd_filename[kNameLength] = {};

  // Display mode (owned by the screen composer, kept here because it is a setting):
  // 0 green monitor, 1 colour monitor.
  int32_t displaymode = 0;
};

} // namespace kite
