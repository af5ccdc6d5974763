// Copy and paste through QClipboard; the screen and the engine are input/paste's.
#include "ui/qt/paste_clipboard.h"

#include "input/paste.h"
#include "machine/machine.h"
#include "platform/text_cp932.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace kite {
namespace {

QClipboard* clipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}

void warn(Machine& m, const char* text, const char* title) {
  if (m.frontend) m.frontend->message_box(text, title, MsgButtons::Ok, MsgIcon::Warning);
}

} // namespace

bool clipboard_has_text() {
  QClipboard* c = clipboard();
  const QMimeData* data = c ? c->mimeData() : nullptr;
  return data && data->hasText();
}

int clipboard_copy_screen(Machine& m) {
  QClipboard* c = clipboard();
  if (!c) {
    warn(m, kCopyNoClipboard, kCopyTitle);
    return 0;
  }
  std::string text = cp932_to_utf8(paste_command_copy(m));
  // Rows end in CR LF on the machine's side; text on this host ends its lines with LF alone.
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  c->setText(QString::fromStdString(lines));
  return 1;
}

std::string clipboard_text_cp932() {
  if (!clipboard_has_text()) return {};
  const QByteArray utf8 = clipboard()->text().toUtf8();
  std::string cp932;
  cp932_from_utf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), cp932);
  return cp932;
}

int clipboard_paste(Machine& m) {
  if (!clipboard()) {
    warn(m, kPasteNoClipboard, kPasteTitle);
    return 0;
  }
  if (!clipboard_has_text() || paste_running(m)) return 0;
  paste_command_paste(m, clipboard_text_cp932());
  return 1;
}

} // namespace kite
