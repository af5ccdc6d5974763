// The host clipboard for "Copy to Clipboard" and "Paste": the text screen put on it as Unicode
// and its text typed by the paste engine, both through CP932, the code of the character table.
#pragma once

#include <string>

namespace kite {

struct Machine;

inline constexpr const char* kCopyTitle = "Copy to Clipboard";
inline constexpr const char* kPasteTitle = "Paste from Clipboard";
inline constexpr const char* kCopyNoClipboard = "OpenClipboard() Failed";
inline constexpr const char* kPasteNoClipboard = "OpenClipboard() Failed.";

// Whether the clipboard holds text (Paste is offered then, while no paste runs).
bool clipboard_has_text();

// "Copy to Clipboard": the text screen replaces the clipboard's contents, one row per line
// (ended by a line feed, the host's convention). 1 done; 0 without a clipboard (a warning is
// shown through the machine's front end).
int clipboard_copy_screen(Machine& m);

// "Paste": the clipboard's text, turned into CP932 (characters CP932 lacks are left out), is
// typed by the paste engine. 1 started; 0 when the clipboard holds no text or a paste runs.
int clipboard_paste(Machine& m);

// The clipboard's text as the paste engine would get it (CP932); empty for none.
std::string clipboard_text_cp932();

} // namespace kite
