/*
 * Shows the machine's message boxes with QMessageBox in the chosen language and turns the button
 * pressed into a numeric answer id. message_box called on the object's own thread shows the box at
 * once; from any other thread it queues the box to that thread and blocks on answered_ until the
 * box is answered or shut_down sets closing_. lock_ guards closing_ and each request's result, and
 * default_answer supplies the reply whenever no box can be asked.
 */
#include "ui/qt/qt_frontend.h"

#include "ui/ui_text.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <memory>

namespace kite {

QtFrontEnd::QtFrontEnd(QObject* parent) : QObject(parent) {}

// The answer that changes nothing: Ok for a lone Ok, No for Yes/No, Cancel for the rest.
int QtFrontEnd::default_answer(MsgButtons buttons) {
  switch (buttons) {
  case MsgButtons::Ok: return kIdOk;
  case MsgButtons::YesNo: return kIdNo;
  case MsgButtons::OkCancel:
  case MsgButtons::YesNoCancel:
  case MsgButtons::RetryCancel: return kIdCancel;
  }
  return kIdCancel;
}

int QtFrontEnd::show_box(const std::string& text, const std::string& title, MsgButtons buttons,
                         MsgIcon icon) {
  // Read once, so the title, text and button labels of one box share a language even if
  // set_language runs meanwhile.
  const int language = language_;
  // owner_ is a QPointer, so it reads null once its window is destroyed and the box is then shown
  // without a parent.
  QMessageBox box(owner_ ? owner_.data() : nullptr);
  box.setWindowTitle(QString::fromStdString(ui_text(title, language)));
  box.setText(QString::fromStdString(ui_text(text, language)));
  switch (icon) {
  case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
  case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
  case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
  case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
  case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  // The questions before something is lost default to the answer that loses nothing.
  switch (buttons) {
  case MsgButtons::Ok:
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    break;
  case MsgButtons::OkCancel:
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    break;
  case MsgButtons::YesNo:
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    break;
  case MsgButtons::YesNoCancel:
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    break;
  case MsgButtons::RetryCancel:
    box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    break;
  }
  // The system has no Japanese for Qt's own button texts: ours, in either language.
  const std::pair<QMessageBox::StandardButton, UiLabel> texts[] = {
      {QMessageBox::Ok, UiLabel::Ok},
      {QMessageBox::Yes, UiLabel::Yes},
      {QMessageBox::No, UiLabel::No},
      {QMessageBox::Cancel, UiLabel::Cancel}};
  // box.button gives null for a button this box lacks, so only the buttons present are relabelled;
  // Retry keeps Qt's text.
  for (const auto& [button, label] : texts)
    if (QAbstractButton* b = box.button(button))
      b->setText(QString::fromUtf8(ui_label(label, language)));
  switch (box.exec()) {
  case QMessageBox::Ok: return kIdOk;
  case QMessageBox::Yes: return kIdYes;
  case QMessageBox::No: return kIdNo;
  case QMessageBox::Retry: return kIdRetry;
  // Covers Cancel and a box closed without a button; a lone Ok box thus always returns kIdOk.
  default: return buttons == MsgButtons::Ok ? kIdOk : kIdCancel;
  }
}

int QtFrontEnd::message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                            MsgIcon icon) {
  if (QThread::currentThread() == thread()) return show_box(text, title, buttons, icon);

  // Shared so the request outlives this call when it returns on closing before the queued lambda
  // runs; the lambda then still writes into live memory.
  struct Request {
    bool done = false;
    int result = 0;
  };
  auto request = std::make_shared<Request>();
  {
    std::lock_guard lock(lock_);
    // Checked before posting, so no box is queued once shut_down has run.
    if (closing_) return default_answer(buttons);
  }
  QMetaObject::invokeMethod(
      this,
      [this, request, text, title, buttons, icon] {
        {
          std::lock_guard lock(lock_);
          // A queued box is skipped when closing began before it ran; its waiting caller is woken
          // by shut_down's notify.
          if (closing_) return;
        }
        const int result = show_box(text, title, buttons, icon);
        {
          std::lock_guard lock(lock_);
          request->result = result;
          request->done = true;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(lock_);
  // The predicate also rechecks after spurious wake-ups; the wait releases lock_ so the queued
  // lambda can store its result.
  answered_.wait(lock, [&] { return request->done || closing_; });
  // A result stored before closing wins over the default answer.
  return request->done ? request->result : default_answer(buttons);
}

void QtFrontEnd::shut_down() {
  {
    std::lock_guard lock(lock_);
    closing_ = true;
  }
  // Wakes every caller still waiting, and each returns its default answer.
  answered_.notify_all();
}

} // namespace kite
