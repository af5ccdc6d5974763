/* The test board: claims ports, keeps a state chunk, reads and writes its settings, raises
   interrupts, hooks a memory page and provides a Quick Disk drive, all as the test asks. Built
   a second time without InitializeBoardEx. Written in C, as boards may be. */
#include "test_board.h"

#include <string.h>

/* Declared ahead because the initialiser of `test_board` points at them. */
static uint8_t port_in(uint8_t port);
static void port_out(uint8_t port, uint8_t value);

/* The single instance that every exported function below reads and writes. An `init_first_port` of
   -1 leaves the declared first port alone, because it is only applied when non-negative. */
TestBoardControl test_board = {
    .info = {.identifier = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
             .name = "Test Board",
             .description = "A board for the tests",
             .port_in = port_in,
             .port_out = port_out},
    .init_first_port = -1,
    .irq_port = -1,
};

/* `hooked` holds the host's own entry for the hooked page, so reads and writes can be passed on
   and the entry put back later; `hooked_page` remembers which page the last successful hook was. */
static BoardPageEntry hooked;
static uint32_t hooked_page;

static uint8_t port_in(uint8_t port) {
  test_board.in_calls++;
  test_board.last_in_port = port;
  return test_board.in_value;
}

static void port_out(uint8_t port, uint8_t value) {
  test_board.out_calls++;
  test_board.last_out_port = port;
  test_board.last_out_value = value;
  /* A write to `irq_port` requests an interrupt with the written value, and the host's answer is
     kept for the test. */
  if (test_board.irq_port == port)
    test_board.irq_result = test_board.services->RequestInterrupt(test_board.slot, value);
}

/* The slot given here is the one every later service call passes back to the host. */
BOARD_EXPORT int32_t BoardInfomationService(BoardInfo** info, int32_t slot) {
  test_board.info_calls++;
  *info = &test_board.info;
  test_board.slot = slot;
  return 1;
}

BOARD_EXPORT int32_t IntializeBoard(void) { return 1; }

#ifndef TEST_BOARD_WITHOUT_INITIALIZE_EX
BOARD_EXPORT int32_t InitializeBoardEx(const BoardHostServices* services) {
  test_board.init_calls++;
  test_board.services = services;
  /* Moving `first_port` here, before returning, shifts the whole range the host installs after
     start-up. */
  if (test_board.init_first_port >= 0)
    test_board.info.first_port = (uint8_t)test_board.init_first_port;
  /* Services are stored first, because the profile reads below, and every later callback, go
     through them. */
  test_board.profile_int = services->GetProfileInt(test_board.slot, "Value");
  test_board.profile_text_length = services->GetProfileString(
      test_board.slot, "Text", test_board.profile_text, sizeof test_board.profile_text);
  return IntializeBoard();
}
#endif

BOARD_EXPORT int32_t ReIntializeBoard(void) {
  test_board.reinit_calls++;
  /* Runs on every reset, so the extra range is registered again each time; a range that passes
     0xFF wraps to 0x00. */
  if (test_board.extra_count > 0) {
    BoardPortRange range = {port_in, port_out, (uint8_t)test_board.extra_first,
                            (uint8_t)test_board.extra_count};
    test_board.extra_result = test_board.services->RegisterPorts(test_board.slot, &range);
  }
  return 1;
}

BOARD_EXPORT void ReportCpuClock(int32_t khz) {
  test_board.clock_calls++;
  test_board.reported_clock = khz;
}

BOARD_EXPORT void InfomationDialog(void* owner) {
  test_board.dialog_calls++;
  test_board.dialog_owner = owner;
}

BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  *version = test_board.state_version;
  *size = test_board.state_size;
  *data = test_board.state_null_data ? NULL : test_board.state_data;
  return test_board.state_result;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t version, uint32_t size, const void* data) {
  test_board.input_calls++;
  /* The call is counted even when refused, so a test can tell an offered chunk from one never
     offered. Versions above 1 and sizes beyond the buffer are refused. */
  if (version > 1 || size > TEST_BOARD_DATA) return 0;
  test_board.input_version = version;
  test_board.input_size = size;
  memcpy(test_board.input_data, data, size);
  return 1;
}

BOARD_EXPORT void FinalizeBoard(void) {
  test_board.finalize_calls++;
  /* The profile is written only when a test asks for it, after finalising; the stored value is one
     more than the value read at start-up. */
  if (!test_board.finalize_writes) return;
  test_board.write_int_result =
      test_board.services->WriteProfileInt(test_board.slot, "Value", test_board.profile_int + 1);
  test_board.write_text_result =
      test_board.services->WriteProfileString(test_board.slot, "Text", "Saved & sound");
}

static void log_command(int32_t command) {
  if (test_board.command_count < TEST_BOARD_LOG)
    test_board.commands[test_board.command_count++] = command;
}

BOARD_EXPORT int32_t StrageDeviceCallback(int32_t device, int32_t drive, int32_t command,
                                          int32_t arg1, int32_t arg2, int32_t arg3, void* arg4) {
  (void)arg3;
  /* Anything other than quick disk drive 0 on a board with storage gets 0, so the host moves on to
     the next board. */
  if (!test_board.storage || device != BOARD_DEVICE_QUICK_DISK || drive != 0) return 0;
  log_command(command);
  /* `arg4` carries the answer word for queries and the file path for an insert. */
  uint32_t* answer = (uint32_t*)arg4;
  switch (command) {
  case BOARD_STORAGE_PRESENT: *answer = 1; return 1;
  case BOARD_STORAGE_INSERTED: *answer = test_board.inserted; return 1;
  case BOARD_STORAGE_WRITABLE: *answer = test_board.writable; return 1;
  case BOARD_STORAGE_ACCESS: *answer = test_board.access; return 1;
  case BOARD_STORAGE_RUNNING: *answer = test_board.running; return 1;
  case BOARD_STORAGE_EJECT:
    /* The refusal returns before the eject is logged or the disk is removed. */
    if (arg1 == BOARD_EJECT_AFTER_CHOOSE && test_board.refuse_eject_after_choose) return 0;
    if (test_board.eject_count < TEST_BOARD_LOG)
      test_board.eject_args[test_board.eject_count++] = arg1;
    test_board.inserted = 0;
    return 1;
  case BOARD_STORAGE_INSERT:
    test_board.insert_kind = arg2;
    /* At most one byte less than the field is copied, so its last byte, zero since static
       initialisation, is never written. */
    strncpy(test_board.insert_path, (const char*)arg4, sizeof test_board.insert_path - 1);
    test_board.inserted = 1;
    return 1;
  default: return 0;
  }
}

/* Reads pass to the page's original read handler if it has one. Otherwise they read its data at
   the address's low 12 bits (0x1234 reads offset 0x234), or answer 0xFF when there is no data. */
static uint8_t hook_read(uint16_t address) {
  test_board.hook_reads++;
  if (hooked.read) return hooked.read(address);
  return hooked.data ? hooked.data[address & 0xFFF] : 0xFF;
}

static void hook_write(uint16_t address, uint8_t value) {
  test_board.hook_writes++;
  if (hooked.write)
    hooked.write(address, value);
  else if (hooked.data)
    hooked.data[address & 0xFFF] = value;
}

BOARD_EXPORT int32_t test_board_hook_page(uint32_t page) {
  hooked.page = page;
  /* GetMemoryPage fills `hooked` for `page`; if it fails, nothing is hooked and the function
     returns 0. Otherwise the new entry keeps the page's data but routes access through the
     counting hooks. */
  if (!test_board.services->GetMemoryPage(test_board.slot, &hooked)) return 0;
  hooked_page = page;
  BoardPageEntry mine = {page, hooked.data, hook_read, hook_write};
  return test_board.services->SetMemoryPage(test_board.slot, &mine);
}

BOARD_EXPORT int32_t test_board_unhook_page(void) {
  /* The page number is set back to the last successful hook, because a failed hook attempt also
     overwrites `hooked.page`. */
  hooked.page = hooked_page;
  return test_board.services->SetMemoryPage(test_board.slot, &hooked);
}
