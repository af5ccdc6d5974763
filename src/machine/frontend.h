// What the emulation core asks of the program around it: message boxes and warnings.
// The Qt program shows dialogs; the headless runner prints to stderr and answers defaults.
#pragma once

#include <string>

namespace kite {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// Results of a message box, numbered as the dialog identifiers the system has always used.
enum MsgResult : int { kIdOk = 1, kIdCancel = 2, kIdRetry = 4, kIdYes = 6, kIdNo = 7 };

struct FrontEnd {
  virtual ~FrontEnd() = default;
  // A modal message box; returns one of MsgResult.
  virtual int message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                          MsgIcon icon) = 0;
};

// Prints every message to stderr as "title: text" and answers with the box's default
// (Ok, Yes for a Yes/No question would be a guess, so No and Cancel are chosen).
struct StderrFrontEnd : FrontEnd {
  int message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                  MsgIcon icon) override;
};

} // namespace kite
