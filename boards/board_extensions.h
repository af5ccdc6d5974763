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
  BOARD_CONTROL_TEXT = 7    /* one-line text: text is the initial text, the answer goes into
                               answer (NUL-terminated, at most answer_size - 1 bytes) */
};

#define BOARD_CONTROL_SAME_ROW 0x1u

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
} BoardDialog;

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
} BoardHostExtensions;

typedef void ReceiveHostExtensionsProc(const BoardHostExtensions* extensions);

BOARD_EXPORT ReceiveHostExtensionsProc ReceiveHostExtensions;

#ifdef __cplusplus
}
#endif

#endif
