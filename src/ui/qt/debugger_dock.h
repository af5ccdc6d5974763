// The Debugger window: a dock beside the screen with the disassembly around PC (a click on a
// line sets or clears a breakpoint there), the registers and the stack, a memory view of the
// processor's map or of any block behind it (with go-to and edits), the device registers, and
// Step / Step over / Step out / Run / Pause (F11, F10, Shift+F11, F5 while the dock has focus).
//
// Opening it pauses nothing. A breakpoint or a finished step pauses the machine (the emulation
// thread sets `paused` inside its own slice, so the loop parks at once) and the dock shows
// where. Everything it reads or changes of the machine it does while holding it
// (hold_emulation); edits are taken only while the machine is paused.
#pragma once

#include "debug/debugger.h"

#include <QDockWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace kite {

struct Machine;

class DebuggerDock : public QDockWidget {
  Q_OBJECT

public:
  enum class Button { Step, StepOver, StepOut, Run, Pause };

  DebuggerDock(Machine& m, int language, QWidget* parent = nullptr);
  ~DebuggerDock() override;

  Debugger& debugger() { return *debugger_; }

  // Reads the machine (held) into every view.
  void refresh();

  // The buttons' actions.
  void step();
  void step_over();
  void step_out();
  void run();
  void pause();

  QPushButton* button(Button b) const { return buttons_[static_cast<int>(b)]; }
  QListWidget* disassembly() const { return disassembly_; }
  QLineEdit* register_edit() const { return register_edit_; }
  QLineEdit* memory_edit() const { return memory_edit_; }
  QLineEdit* go_to() const { return go_to_; }
  QPlainTextEdit* memory_view() const { return memory_; }
  QLabel* message() const { return message_; }

signals:
  // The machine stopped at a breakpoint or after a step, and the views show it.
  void stopped();

protected:
  void showEvent(QShowEvent* e) override;

private:
  // Runs `change` with the machine held; false (nothing done) when it does not stop.
  template <typename F> bool held(F change);
  void go(void (Debugger::*arm)());
  void on_line_clicked(QListWidgetItem* item);
  void edit_register();
  void edit_memory();
  void show_breakpoint_marks();
  QString tr2(const char* en, const char* ja) const;

  Machine& m_;
  int language_;
  std::unique_ptr<Debugger> debugger_;
  uint32_t memory_at_ = 0;

  QPushButton* buttons_[5] = {};
  QLabel* registers_ = nullptr;
  QLineEdit* register_edit_ = nullptr;
  QListWidget* disassembly_ = nullptr;
  QComboBox* space_ = nullptr;
  QLineEdit* go_to_ = nullptr;
  QPlainTextEdit* memory_ = nullptr;
  QLineEdit* memory_edit_ = nullptr;
  QPlainTextEdit* devices_ = nullptr;
  QLabel* message_ = nullptr;
};

} // namespace kite
