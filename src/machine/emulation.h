// The emulation loop: the passes around the processor's slice loop, driven by run_state, with
// the Reset, the IPL reset and the machine reset, and the internal IPL that stands in for a
// missing IPL ROM (prompts, boot keys, tape, floppy and S-RAM/ROM boot, the boot menu).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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

// The hold handshake between a thread that holds the machine and the emulation thread of the
// threaded driver. All fields but tick_lock are guarded by `lock`; `changed` is notified on
// every change of them.
struct HoldGate {
  std::mutex lock;
  std::condition_variable changed;
  bool hold = false;     // another thread holds the machine: the loop parks at its next boundary
  bool parked = false;   // the emulation thread waits between slices and touches nothing
  bool threaded = false; // an emulation thread of its own runs the loop (the threaded driver)
  bool ended = false;    // that thread has left the loop
  std::thread::id emulation_thread;
  // Set while another thread holds the machine; read by the timer's device ticks.
  std::atomic<bool> holding{false};
  // The timer's device ticks (tape, drives, paste) run under it; a hold takes it once after
  // setting `stopped`, so no tick is still running when the holder changes the media.
  std::mutex tick_lock;
};

// The loop's flags and what the internal IPL keeps between its states.
struct EmulationLoop {
  std::atomic<int32_t> quit{0};  // the program is closing: the loop ends
  std::atomic<int32_t> leave{0}; // the stepped driver's period is over: the loop returns
  int32_t retry = 0;             // waits of 100 ms counted by the waiting states
  int32_t drive = 0;             // the drive the floppy boot reads (0..3)
  int32_t saved_mzmode = 0;      // the user's model while a tape boot follows the monitor's
  int32_t tape_size = 0;         // size of the program the monitor found on tape
  HoldGate gate;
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

// Stops (1) or releases (0) the machine: `stopped` = value, and a change silences the sound.
// From a thread other than the threaded driver's emulation thread, holding is a handshake: it
// returns once the emulation thread has parked at a slice boundary (or has ended), so that the
// caller may change media and machine state until it releases; the release lets it go on.
// When the machine does not park within kHoldTimeoutMs (a slice stuck in a port handler, say)
// the hold is withdrawn, the stuck machine is reported on stderr and false is returned: the
// caller must not touch the machine then. On the emulation thread itself, and under the
// stepped driver, the change is followed by a 100 ms sleep (virtual time under the stepped
// driver) as the machine has always done; it always returns true there.
bool hold_emulation(Machine& m, int value);
constexpr int kHoldTimeoutMs = 5000;

// The threaded driver's emulation thread: marks the calling thread as the loop's own (start)
// and reports that it has left the loop (end), waking anyone who waits for it to park.
void emu_thread_started(Machine& m);
void emu_thread_ended(Machine& m);

// Waits until the emulation thread has parked or ended, breaking the running slice again at
// every turn (a break may come just before the slice loop clears it). False after `ms`.
bool emu_wait_parked(Machine& m, int ms);

// Sleeps through the processor's host: virtual time under the stepped driver.
void emu_sleep_ms(Machine& m, int ms);

// "Change or Exec" of a tape image: a memory image (MZT, MZF, MTW, DAT, HEX) is checked first
// (a damaged one shows its message and the machine runs on untouched), then loaded after an
// IPL reset and started from 0000h with a Reset; a wave tape goes into the deck. Returns
// what tape_change returns (the kind, -1 after a shown error, -2 for an unknown extension).
int emu_tape_change(Machine& m, const char* path, int read_only);

} // namespace kite
