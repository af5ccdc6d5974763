// The emulation loop: the passes around the processor's slice loop, driven by run_state, with
// the Reset, the IPL reset and the machine reset, and the internal IPL that stands in for a
// missing IPL ROM (prompts, boot keys, tape, floppy and S-RAM/ROM boot, the boot menu).
#pragma once

#include <atomic>
#include <cstdint>

namespace kite {

struct Machine;

// run_state values of the internal IPL (0 a program runs, 1 just after an IPL reset, 10 a real
// IPL ROM runs). Any value not named here shows "Loading error" and the boot menu.
enum IplState : int32_t {
  kIplRun = 0,
  kIplChoose = 1,
  kIplWaitKey = 2,
  kIplTape = 3,
  kIplFloppy1 = 4,
  kIplFloppy = 5,
  kIplRom = 10,
  kIplMonitor = 11,
  kIplSram = 20,
  kIplNoSram = 25,
  kIplNoMonitor = 60,
  kIplNoTape = 70,
  kIplTapeWait = 71,
  kIplTapeInsert = 72,
  kIplNoDisk = 73,
  kIplDiskWait = 74,
  kIplNoBootSector = 80,
  kIplNotMaster = 81,
  kIplFileMode = 82,
  kIplLoadingError = 83,
  kIplMenu = 90,
  kIplMenuKeys = 91,
  kIplDriveAsk = 92,
  kIplDriveKeys = 93,
};

// The loop's flags and what the internal IPL keeps between its states.
struct EmulationLoop {
  std::atomic<int32_t> quit{0};  // the program is closing: the loop ends
  std::atomic<int32_t> leave{0}; // the stepped driver's period is over: the loop returns
  int32_t retry = 0;             // waits of 100 ms counted by the waiting states
  int32_t drive = 0;             // the drive the floppy boot reads (0..3)
  int32_t saved_mzmode = 0;      // the user's model while a tape boot follows the monitor's
  int32_t tape_size = 0;         // size of the program the monitor found on tape
};

// The emulation thread's body: requests a processor reset, then runs the loop until the quit
// flag is set.
void emu_thread_body(Machine& m);

// The passes of the loop, until the quit flag or the leave flag is set. The stepped driver
// calls it again to go on where it left; nothing is repeated or lost between the calls.
void emu_loop(Machine& m);

// Reset: an IPL reset while the internal IPL or a real IPL ROM runs, else a machine reset and
// a processor reset.
void emu_reset(Machine& m);
// IPL reset: the whole machine back to its power-on state, run_state 1.
void emu_ipl_reset(Machine& m);
// Machine reset: devices, boards, RAM map and the model's video window; video memory stays.
void emu_machine_reset(Machine& m);

// Stops (1) or releases (0) the machine; a change silences the sound around a 100 ms pause.
void hold_emulation(Machine& m, int value);

// Sleeps through the processor's host: virtual time under the stepped driver.
void emu_sleep_ms(Machine& m, int ms);

// "Change or Exec" of a tape image: a memory image (MZT, MZF, MTW, DAT, HEX) is loaded after
// an IPL reset and started from 0000h with a Reset; a wave tape goes into the deck. Returns
// what tape_change returns (the kind, -1 after a shown error, -2 for an unknown extension).
int emu_tape_change(Machine& m, const char* path, int read_only);

} // namespace kite
