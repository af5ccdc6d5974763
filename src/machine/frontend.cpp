/*
 * Console message box: prints the message and answers without asking.
 */
#include "machine/frontend.h"

#include <cstdio>

namespace kite {

int StderrFrontEnd::message_box(const std::string& text, const std::string& title,
                                MsgButtons buttons, MsgIcon) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // Only Ok answers Ok; every other kind answers its negative choice, No or Cancel.
  switch (buttons) {
  case MsgButtons::Ok: return kIdOk;
  case MsgButtons::OkCancel: return kIdCancel;
  case MsgButtons::YesNo: return kIdNo;
  case MsgButtons::YesNoCancel:
  case MsgButtons::RetryCancel: return kIdCancel;
  }
  // Reached only for a buttons value outside the enum.
  return kIdCancel;
}

} // namespace kite
