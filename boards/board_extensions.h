/* What this host offers its boards beyond the fixed interface of board_interface.h: the
   program directory, where a board keeps its files; a way to tell the user about a failure;
   and settings dialogs described as data and drawn by the front end, so that a board needs
   no window toolkit of its own and loads where there is no display (the headless runner).

   A board that wants them exports ReceiveHostExtensions. The host calls it once, after
   BoardInfomationService and before InitializeBoardEx; the table stays valid until the
   board's FinalizeBoard has returned. A host that does not know the export never calls it, so
   a board must work without the table (its files then go to the current directory). */
#ifndef KITE_BOARD_EXTENSIONS_H
#define KITE_BOARD_EXTENSIONS_H

#include "board_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kinds of dialog control. Controls are laid out top to bottom in the order given; a
   control with BOARD_CONTROL_SAME_ROW continues the row of the one before it. A group frames
   the controls after it, up to the next group; the radio buttons of one group (or of the
   dialog, outside any group) exclude each other. */
enum {
  BOARD_CONTROL_GROUP = 1,  /* text: the frame's title */
  BOARD_CONTROL_LABEL = 2,  /* text: the label */
  BOARD_CONTROL_CHOICE = 3, /* combo box. text: the items, "\n" between them; value: the chosen
                               item's index (0-based) */
  BOARD_CONTROL_RADIO = 4,  /* text: the label; value: 1 when chosen */
  BOARD_CONTROL_CHECK = 5,  /* text: the label; value: 1 when checked */
  BOARD_CONTROL_NUMBER = 6, /* value between minimum and maximum */
  BOARD_CONTROL_TEXT = 7,   /* one-line text: text is the initial text, the answer goes into
                               answer (NUL-terminated, at most answer_size - 1 bytes) */
  BOARD_CONTROL_BUTTON = 8  /* push button that acts while the dialog stays open. text: the
                               label. Pressing it calls the dialog's `command` (see BoardDialog);
                               a host whose BoardDialog has no `command` shows it disabled */
};

/* What BoardDialog.command returns: the dialog stays open, or closes as OK or as Cancel. */
enum { BOARD_COMMAND_STAY = 0, BOARD_COMMAND_CLOSE_OK = 1, BOARD_COMMAND_CLOSE_CANCEL = 2 };

#define BOARD_CONTROL_SAME_ROW 0x1u
/* Added with the BASIC file manager; a host that does not know a flag ignores it. */
/* A choice whose change calls the dialog's `command` with its index, as a button press does. */
#define BOARD_CONTROL_NOTIFY 0x2u
/* Shown greyed out: the user cannot change or press it. A command may set or clear it. */
#define BOARD_CONTROL_DISABLED 0x4u
/* A number shown and typed in hexadecimal. */
#define BOARD_CONTROL_HEX 0x8u

/* One control. Texts are UTF-8. On OK the host writes each control's value (and a text
   control's answer) back into the record. */
typedef struct BoardDialogControl {
  int32_t kind;
  uint32_t flags;
  const char* text;
  int32_t value;
  int32_t minimum;
  int32_t maximum;
  char* answer;
  int32_t answer_size;
} BoardDialogControl;

/* A modal settings dialog. `size` is sizeof(BoardDialog) as the board was built: fields are
   only ever added at the end, and the host reads none past `size`. */
typedef struct BoardDialog {
  uint32_t size;
  const char* title;       /* UTF-8 */
  const char* ok_text;     /* null: "OK" */
  const char* cancel_text; /* null: "Cancel" */
  BoardDialogControl* controls;
  int32_t control_count;
  /* Added with BOARD_CONTROL_BUTTON (a board built before it leaves `size` short of these).
     Called on the dialog's thread when the button `control` (its index) is pressed. Before
     the call the host writes every control's value and answer into the records, as on OK;
     the callback may then change any control's text (point it at text of its own, which must
     stay valid while the dialog is open) or value, and the host shows what changed. `window`
     is the dialog's own window: the owner for a file chooser, a message or a further dialog
     opened from the callback. Returns one of BOARD_COMMAND_*. */
  int32_t (*command)(struct BoardDialog* dialog, int32_t control, void* window);
  void* context; /* the board's, for the callback */
} BoardDialog;

/* A file chooser (ChooseFile). `size` is sizeof(BoardFileChooser) as the board was built. */
typedef struct BoardFileChooser {
  uint32_t size;
  const char* title;        /* UTF-8 */
  const char* filters;      /* "label\npattern\nlabel\npattern...", patterns separated by ";",
                               the first filter preselected; null: every file */
  const char* initial_path; /* where the chooser starts (a file or a folder), or null */
  int32_t save;             /* 0: open an existing file; 1: save, asking before replacing */
  char* answer;             /* receives the chosen path, NUL-terminated */
  int32_t answer_size;
} BoardFileChooser;

/* The table handed to ReceiveHostExtensions. `size` is sizeof(BoardHostExtensions) as the host
   was built; a board reads no field past it (fields are only ever added at the end). */
typedef struct BoardHostExtensions {
  uint32_t size;
  /* The program directory, absolute, without a trailing "/": where the board's files (memory
     images, ROM images, logs) live. */
  const char* program_directory;
  /* Tells the user about a failure of the board in `slot` (one line, UTF-8): on stderr, and in
     a message box where the program has a window. */
  void (*ReportError)(int32_t slot, const char* text);
  /* Runs `dialog` modally over `owner` (the owner InfomationDialog received). 1 OK (the
     values are written back), 0 cancelled, -1 no dialog can be shown (no display). Only on
     the thread that called InfomationDialog. */
  int32_t (*RunDialog)(int32_t slot, void* owner, BoardDialog* dialog);

  /* Added with the Quick Disk board. */
  /* Shows the file chooser modally over `owner`: 1 a file was chosen (its path is in the
     answer), 0 cancelled, -1 no chooser can be shown (no display), -2 the chosen path does
     not fit the answer. Only on the thread that called InfomationDialog. */
  int32_t (*ChooseFile)(int32_t slot, void* owner, BoardFileChooser* chooser);
  /* Tells the user something that is no failure (UTF-8), in a message box over `owner` where
     the program has a window; nothing elsewhere. Only on the thread that called
     InfomationDialog. */
  void (*ShowMessage)(int32_t slot, void* owner, const char* title, const char* text);
  /* Plays one of the program's effect sounds for boards, named by its file ("qdseek.wav"),
     through the program's effect-sound path: from the program directory, on top of the
     machine's sound, when the program's sound is on. 0 played (or sound is off), -1 the
     program has no such sound or its file was missing. Any thread. */
  int32_t (*PlaySound)(int32_t slot, const char* file_name);

  /* Added with the installed program. */
  /* Read-only folders (absolute, without a trailing "/"), ended by a null pointer: the data an
     installed program came with. A file the board only reads (a font, the character code
     table, a ROM image) is looked for in program_directory first, then in these, in order;
     what a board writes goes into program_directory alone. Empty (just the null) for a
     program run from its build folder. */
  const char* const* shared_directories;

  /* Added with the music module. */
  /* Calls tick(context) every period_ms milliseconds of the machine's time: in the desktop
     program on a thread of the timer's own on the wall clock, running also while emulation is
     paused; in the headless runner on the emulated clock, in step with the machine and its
     sound, so that runs repeat exactly. One timer per slot: a call replaces the slot's timer
     and its period counts from the call; a period of 0 or less or a null tick stops it, and
     no tick runs once the stopping call has returned. Not from within the tick itself.
     1 when the host drives the timer, 0 when it stopped it. */
  int32_t (*SetTimer)(int32_t slot, int32_t period_ms, void (*tick)(void* context), void* context);
  /* Adds the board's own sound (a synthesizer) to the program's output, mixed with the
     machine's: render(context, samples, frames, rate) adds `frames` mono samples (16-bit,
     rate samples a second) into `samples`, on the audio device's thread, whenever the device
     plays on; the rate may change between calls when the user changes the sound settings. One
     source per slot: a call replaces it, a null render removes it, and no render runs once
     that call has returned. Returns the output's current rate, or 0 when the program has no
     sound output (the source is not taken). */
  int32_t (*SetAudioSource)(int32_t slot,
                            void (*render)(void* context, int16_t* samples, int32_t frames,
                                           int32_t rate),
                            void* context);
} BoardHostExtensions;

typedef void ReceiveHostExtensionsProc(const BoardHostExtensions* extensions);

BOARD_EXPORT ReceiveHostExtensionsProc ReceiveHostExtensions;

/* Added with the BASIC file manager: what a board can do without its dialog, for scripts (the
   headless runner's options). `command` names the action and `argument` is its text (UTF-8),
   both as the board documents them. The host offers a command to each board that exports
   BoardCommand, slot 0 first, until one takes it; the machine is held (no slice runs) during
   the call. Returns 1 done, 0 failed (the board told why through ReportError), -1 not a
   command of this board. */
typedef int32_t BoardCommandProc(const char* command, const char* argument);

BOARD_EXPORT BoardCommandProc BoardCommand;

#ifdef __cplusplus
}
#endif

#endif
