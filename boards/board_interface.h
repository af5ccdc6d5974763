/* The binary interface between the emulator (the host) and its extension board libraries:
   the records both sides share, the host service table and the functions a board exports. */
#ifndef KITE_BOARD_INTERFACE_H
#define KITE_BOARD_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handlers a board hands to the host. Port handlers have the shape of the processor's port
   table, page handlers that of its page map; the core calls them on the emulation thread. */
typedef uint8_t (*BoardPortInHandler)(uint8_t port);
typedef void (*BoardPortOutHandler)(uint8_t port, uint8_t value);
typedef uint8_t (*BoardPageReadHandler)(uint16_t address);
typedef void (*BoardPageWriteHandler)(uint16_t address, uint8_t value);

enum {
  BOARD_SLOT_COUNT = 16,
  BOARD_IDENTIFIER_SIZE = 48,
  BOARD_NAME_SIZE = 128,
  BOARD_DESCRIPTION_SIZE = 128,
  BOARD_NOTICE_SIZE = 128,
  BOARD_WEB_SIZE = 256,
  BOARD_CONTACT_SIZE = 128
};

/* BoardInfo.flags: the board has a settings dialog (InfomationDialog). */
#define BOARD_FLAG_HAS_DIALOG 0x80000000u

/* What a board tells the host about itself. It lives in the board and stays valid from
   BoardInfomationService until the library is unloaded. Text fields are NUL-terminated and
   NUL-padded; the identifier is a GUID in text form (8-4-4-4-12 hexadecimal digits) that
   names the board's settings section and its state chunks, compared without letter case.
   The host reads the port fields afresh at every machine reset.

   Layout (pointers take the native width with natural alignment, so the text fields keep
   their offsets and only the tail moves on a 64-bit host):
     offset  32-bit  64-bit  size (32/64)  field
                  0       0            48  identifier
                 48      48           128  name (first line of the information text)
                176     176           128  description (not shown by the host)
                304     304           128  notice line
                432     432           256  web address
                688     688           128  contact address
                816     816             4  reserved, 0
                  -     820             4  (alignment padding)
                820     824         4 / 8  port_in, or null
                824     832         4 / 8  port_out, or null
                828     840             1  first_port
                829     841             1  port_count (0: no ports through this record)
                830     842             2  padding
                832     844             4  flags
     total      836     848 */
typedef struct BoardInfo {
  char identifier[BOARD_IDENTIFIER_SIZE];
  char name[BOARD_NAME_SIZE];
  char description[BOARD_DESCRIPTION_SIZE];
  char notice[BOARD_NOTICE_SIZE];
  char web[BOARD_WEB_SIZE];
  char contact[BOARD_CONTACT_SIZE];
  uint32_t reserved;
  BoardPortInHandler port_in;
  BoardPortOutHandler port_out;
  uint8_t first_port;
  uint8_t port_count;
  uint8_t padding[2];
  uint32_t flags;
} BoardInfo;

/* A run of ports for RegisterPorts: ports first .. first + count - 1, modulo 256.
     offset 32/64-bit: in 0/0, out 4/8, first 8/16, count 9/17; size 12 / 24 */
typedef struct BoardPortRange {
  BoardPortInHandler in;
  BoardPortOutHandler out;
  uint8_t first;
  uint8_t count;
} BoardPortRange;

/* One 4 KB page of the processor's address space (page 0 to 15) for GetMemoryPage and
   SetMemoryPage. A handler, when present, takes precedence over the data block.
     offset 32/64-bit: page 0/0, data 4/8, read 8/16, write 12/24; size 16 / 32 */
typedef struct BoardPageEntry {
  uint32_t page;
  uint8_t* data;
  BoardPageReadHandler read;
  BoardPageWriteHandler write;
} BoardPageEntry;

/* The header of a board's chunk in a state file; the board's data follows it. After the
   last chunk the host writes the first 16 bytes alone with size 0 as the terminator.
     offset 0 tag "INFO", 4 version (the board's), 8 size of the data (never 0 in a chunk),
     12 reserved 0, 16 identifier (NUL-padded, byte 63 always 0); size 64 */
typedef struct BoardStateChunk {
  char tag[4];
  uint32_t version;
  uint32_t size;
  uint32_t reserved;
  char identifier[BOARD_IDENTIFIER_SIZE];
} BoardStateChunk;

enum { BOARD_STATE_TERMINATOR_SIZE = 16 };

/* The storage-device protocol of StrageDeviceCallback. The board returns 1 when it handled
   the call; queries store their answer through argument 4, a pointer to a 32-bit value. */
enum {
  BOARD_DEVICE_QUICK_DISK = 2, /* the only device type; drive 0 */

  BOARD_STORAGE_PRESENT = 1,  /* answer 1 */
  BOARD_STORAGE_INSERTED = 3, /* answer nonzero (1 or 2) when a medium is in */
  BOARD_STORAGE_WRITABLE = 4, /* answer 0 for a read-only medium */
  BOARD_STORAGE_ACCESS = 5,   /* answer nonzero while the drive is accessed */
  BOARD_STORAGE_RUNNING = 7,  /* answer nonzero while the drive runs */
  BOARD_STORAGE_EJECT = 9,    /* argument 1: one of BOARD_EJECT_* */
  BOARD_STORAGE_INSERT = 10,  /* argument 2: BOARD_MEDIUM_*, 3: 0, 4: the image's path */
  BOARD_STORAGE_EXECUTE = 11, /* copy the medium's program into main memory (never sent) */

  BOARD_EJECT_COMMAND = 0,       /* the Eject command */
  BOARD_EJECT_BEFORE_CHOOSE = 1, /* before the file chooser opens */
  BOARD_EJECT_AFTER_CHOOSE = 2,  /* after a file was chosen */

  BOARD_MEDIUM_QUICK_DISK = 0, /* a Quick Disk image (.q20) */
  BOARD_MEDIUM_TAPE = 1        /* a tape image file (.mzt) */
};

/* The host services: one table, filled once by the host and shared by every board. Each
   service takes the calling board's slot number (from BoardInfomationService) first.
     offset of service n: 4n on a 32-bit host, 8n on a 64-bit host; size 84 / 168 */
typedef struct BoardHostServices {
  /* 0: 0 MZ-2000/2200, 1 MZ-80B/80B2; 0xFFFF while no machine exists */
  uint16_t (*GetMachineMode)(int32_t slot);
  /* 1: configured clock in kHz; -1 while no machine exists */
  int32_t (*GetCpuClock)(int32_t slot);
  /* 2, 3: the 64 KB main RAM and the text video RAM; null while no machine exists */
  uint8_t* (*GetMainRam)(int32_t slot);
  uint8_t* (*GetTextVram)(int32_t slot);
  /* 4: stores the addresses of graphics planes 1, 2, 3 and returns 1; 0 (nothing stored)
     while no machine exists */
  int32_t (*GetGraphicsPlanes)(int32_t slot, uint8_t** plane1, uint8_t** plane2, uint8_t** plane3);
  /* 5: redraws the whole screen; 1 */
  int32_t (*UpdateScreen)(int32_t slot);
  /* 6: reserved, does nothing */
  int32_t (*Reserved6)(int32_t slot, intptr_t a, intptr_t b);
  /* 7: raises a maskable interrupt with the vector's low 8 bits: 1 latched, 0 refused
     because one is already pending */
  int32_t (*RequestInterrupt)(int32_t slot, int32_t vector);
  /* 8, 9: an IN or OUT through the port table; PortOut returns 0 */
  int32_t (*PortIn)(int32_t slot, int32_t port);
  int32_t (*PortOut)(int32_t slot, int32_t port, int32_t value);
  /* 10..13: keys of the board's own settings section (named by its identifier).
     GetProfileInt: decimal value (leading blanks, sign, digits up to the first other
     character); 0 when absent or not numeric. GetProfileString: copies the value, or an
     empty string when absent, and returns its length. The writers return 1 on success.
     All four return 0 and do nothing for a slot that holds no board. */
  int32_t (*GetProfileInt)(int32_t slot, const char* key);
  int32_t (*GetProfileString)(int32_t slot, const char* key, char* buffer, int32_t size);
  int32_t (*WriteProfileInt)(int32_t slot, const char* key, int32_t value);
  int32_t (*WriteProfileString)(int32_t slot, const char* key, const char* text);
  /* 14: fills data, read and write of entry->page's current mapping; 1. The handlers handed
     out may be called like any board handler, which is how a board chains to the page it
     replaces. 15: maps entry->page to the entry's data and handlers; 1 */
  int32_t (*GetMemoryPage)(int32_t slot, BoardPageEntry* entry);
  int32_t (*SetMemoryPage)(int32_t slot, const BoardPageEntry* entry);
  /* 16..18: reserved, return 0 */
  int32_t (*Reserved16)(int32_t slot, intptr_t a);
  int32_t (*Reserved17)(int32_t slot, intptr_t a);
  int32_t (*Reserved18)(int32_t slot, intptr_t a);
  /* 19: 9 while a machine exists, else -1 */
  int32_t (*GetHostVersion)(int32_t slot);
  /* 20: installs the range's handlers on its ports; returns the count */
  int32_t (*RegisterPorts)(int32_t slot, const BoardPortRange* range);
} BoardHostServices;

/* The exports of a board, looked up by these names. BoardInfomationService and
   InitializeBoardEx are required; every other export is optional. */
typedef int32_t BoardInfomationServiceProc(BoardInfo** info, int32_t slot);
typedef int32_t InitializeBoardExProc(const BoardHostServices* services);
typedef int32_t IntializeBoardProc(void);
typedef int32_t ReIntializeBoardProc(void);
typedef void ReportCpuClockProc(int32_t khz);
/* owner: the front end's window that owns the dialog (the Qt program passes its QWidget*),
   or null. */
typedef void InfomationDialogProc(void* owner);
typedef int32_t StateSaveOutputDataExProc(uint32_t* version, uint32_t* size, void** data);
typedef int32_t StateSaveInputDataExProc(uint32_t version, uint32_t size, const void* data);
typedef void FinalizeBoardProc(void);
typedef int32_t StrageDeviceCallbackProc(int32_t device, int32_t drive, int32_t command,
                                         int32_t arg1, int32_t arg2, int32_t arg3, void* arg4);

#if defined(_WIN32)
#define BOARD_EXPORT __declspec(dllexport)
#else
#define BOARD_EXPORT __attribute__((visibility("default")))
#endif

/* Stores the address of the board's BoardInfo and keeps the slot number; returns 1. */
BOARD_EXPORT BoardInfomationServiceProc BoardInfomationService;
/* Keeps the service table and starts the board (settings, files, port fields); returns 1.
   Called once, right after BoardInfomationService. */
BOARD_EXPORT InitializeBoardExProc InitializeBoardEx;
/* The same start-up without the table; the host never calls it. */
BOARD_EXPORT IntializeBoardProc IntializeBoard;
/* Every machine reset, after the host installed the board's ports: resets the registers.
   The board may claim further ports here with RegisterPorts. */
BOARD_EXPORT ReIntializeBoardProc ReIntializeBoard;
/* Once, after every board is loaded, with GetCpuClock's value. */
BOARD_EXPORT ReportCpuClockProc ReportCpuClock;
/* Shows the board's settings dialog, modal (when BOARD_FLAG_HAS_DIALOG is set). */
BOARD_EXPORT InfomationDialogProc InfomationDialog;
/* Nonzero to contribute a state chunk: sets version, size and data address; the data stays
   valid until the call returns to the host. */
BOARD_EXPORT StateSaveOutputDataExProc StateSaveOutputDataEx;
/* A chunk for this board: 1 when taken (the board copies what it keeps), 0 when refused. */
BOARD_EXPORT StateSaveInputDataExProc StateSaveInputDataEx;
/* Once at program exit, before the library is unloaded. */
BOARD_EXPORT FinalizeBoardProc FinalizeBoard;
/* Storage-device commands (boards with a removable medium only). */
BOARD_EXPORT StrageDeviceCallbackProc StrageDeviceCallback;

/* The layouts above, checked for the host being built. */
#ifdef __cplusplus
#define BOARD_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define BOARD_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

BOARD_STATIC_ASSERT(offsetof(BoardInfo, name) == 48, "BoardInfo text fields");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, description) == 176, "BoardInfo text fields");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, notice) == 304, "BoardInfo text fields");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, web) == 432, "BoardInfo text fields");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, contact) == 688, "BoardInfo text fields");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, reserved) == 816, "BoardInfo text fields");
BOARD_STATIC_ASSERT(sizeof(BoardStateChunk) == 64, "state chunk header");
BOARD_STATIC_ASSERT(offsetof(BoardStateChunk, identifier) == 16, "state chunk header");

#if UINTPTR_MAX == 0xFFFFFFFFu
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_in) == 820, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_out) == 824, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, first_port) == 828, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_count) == 829, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, flags) == 832, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(sizeof(BoardInfo) == 836, "BoardInfo, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPortRange, first) == 8, "BoardPortRange, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPortRange, count) == 9, "BoardPortRange, 32-bit");
BOARD_STATIC_ASSERT(sizeof(BoardPortRange) == 12, "BoardPortRange, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPageEntry, data) == 4, "BoardPageEntry, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPageEntry, write) == 12, "BoardPageEntry, 32-bit");
BOARD_STATIC_ASSERT(sizeof(BoardPageEntry) == 16, "BoardPageEntry, 32-bit");
BOARD_STATIC_ASSERT(offsetof(BoardHostServices, RegisterPorts) == 80, "services, 32-bit");
BOARD_STATIC_ASSERT(sizeof(BoardHostServices) == 84, "services, 32-bit");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_in) == 824, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_out) == 832, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, first_port) == 840, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, port_count) == 841, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardInfo, flags) == 844, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(sizeof(BoardInfo) == 848, "BoardInfo, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPortRange, first) == 16, "BoardPortRange, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPortRange, count) == 17, "BoardPortRange, 64-bit");
BOARD_STATIC_ASSERT(sizeof(BoardPortRange) == 24, "BoardPortRange, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPageEntry, data) == 8, "BoardPageEntry, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardPageEntry, write) == 24, "BoardPageEntry, 64-bit");
BOARD_STATIC_ASSERT(sizeof(BoardPageEntry) == 32, "BoardPageEntry, 64-bit");
BOARD_STATIC_ASSERT(offsetof(BoardHostServices, RegisterPorts) == 160, "services, 64-bit");
BOARD_STATIC_ASSERT(sizeof(BoardHostServices) == 168, "services, 64-bit");
#else
#error "the board interface is defined for 32-bit and 64-bit hosts"
#endif

#undef BOARD_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif
