/* The test board: a board library built only for the tests. A test opens its copy of the
   library, sets `test_board` (exported) before the host loads it, and reads back what the
   board saw and what the host services answered it. */
#ifndef KITE_TEST_BOARD_H
#define KITE_TEST_BOARD_H

#include "board_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TEST_BOARD_LOG = 32, TEST_BOARD_DATA = 64, TEST_BOARD_TEXT = 300 };

typedef struct TestBoardControl {
  /* --- Set by the test before loading. */
  BoardInfo info;          /* handed out by BoardInfomationService */
  int32_t init_first_port; /* >= 0: InitializeBoardEx moves the first port here */
  int32_t extra_first;     /* extra_count > 0: ReIntializeBoard claims this range too */
  int32_t extra_count;
  uint8_t in_value;        /* what the board's ports read */
  int32_t irq_port;        /* >= 0: OUT there raises an interrupt with the value as vector */
  int32_t finalize_writes; /* FinalizeBoard writes "Value" + 1 and "Text" back */

  int32_t state_result; /* StateSaveOutputDataEx: result, version, size, data */
  uint32_t state_version;
  uint32_t state_size;
  int32_t state_null_data;
  uint8_t state_data[TEST_BOARD_DATA];

  int32_t storage;   /* nonzero: the board answers the Quick Disk commands */
  uint32_t inserted; /* answers of commands 3, 4, 5, 7 */
  uint32_t writable;
  uint32_t access;
  uint32_t running;
  int32_t refuse_eject_after_choose; /* eject with argument 2 is not handled */

  /* --- Recorded by the board. */
  int32_t slot;
  const BoardHostServices* services;
  int32_t info_calls, init_calls, reinit_calls, clock_calls, finalize_calls, dialog_calls;
  int32_t reported_clock;
  void* dialog_owner;
  int32_t profile_int;                /* "Value" read at start-up */
  char profile_text[TEST_BOARD_TEXT]; /* "Text" read at start-up */
  int32_t profile_text_length;
  int32_t write_int_result, write_text_result;
  int32_t extra_result; /* RegisterPorts' answer */

  int32_t in_calls, out_calls;
  uint8_t last_in_port, last_out_port, last_out_value;
  int32_t irq_result;

  int32_t input_calls; /* StateSaveInputDataEx */
  uint32_t input_version, input_size;
  uint8_t input_data[TEST_BOARD_DATA];

  int32_t commands[TEST_BOARD_LOG]; /* storage commands in order, then the eject arguments */
  int32_t command_count;
  int32_t eject_args[TEST_BOARD_LOG];
  int32_t eject_count;
  int32_t insert_kind;
  char insert_path[TEST_BOARD_TEXT];

  int32_t hook_reads, hook_writes; /* accesses through the page it hooked */
} TestBoardControl;

BOARD_EXPORT extern TestBoardControl test_board;

/* Puts the board's own handlers on `page`, chaining to the mapping found there; 1 on
   success. test_board_unhook_page puts the found mapping back. */
BOARD_EXPORT int32_t test_board_hook_page(uint32_t page);
BOARD_EXPORT int32_t test_board_unhook_page(void);

#ifdef __cplusplus
}
#endif

#endif
