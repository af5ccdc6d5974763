/*
 * A dock for inspecting and editing the emulated machine. It has step, run and pause buttons,
 * register and stack text, and a disassembly where clicking a line toggles a breakpoint. It also
 * shows a hex dump of a chosen memory space and the device registers. Every read or write of
 * machine state goes through held, which stops the emulation thread with hold_emulation, runs the
 * change and releases the thread. refresh gathers all its text inside one hold and fills the
 * widgets afterwards. The Debugger's on_stop callback runs on the emulation thread, sets paused
 * and queues a refresh onto this thread.
 */
#include "ui/qt/debugger_dock.h"

#include "debug/condition.h"
#include "machine/debug_view.h"
#include "machine/emulation.h"
#include "machine/machine.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdio>
#include <sstream>

namespace kite {

namespace {

// The disassembly shows 6 lines before PC and 16 after, the dump shows 16 rows of 16 bytes, and
// the stack line shows 6 words.
constexpr int kLinesBefore = 6, kLinesAfter = 16, kMemoryRows = 16, kStackWords = 6;

std::string register_text(const Z80& z) {
  const std::string flags = z80_flags_text(z);
  char memptr[16] = "";
  // Without the exact processor, memptr stays empty, so the text ends at the clock count.
  if (z.exact) std::snprintf(memptr, sizeof memptr, "  WZ=%04X", z.WZ); // the exact processor's
  char text[400];
  std::snprintf(text, sizeof text,
                "AF=%04X  BC=%04X  DE=%04X  HL=%04X\n"
                "AF'=%04X BC'=%04X DE'=%04X HL'=%04X\n"
                "IX=%04X  IY=%04X  SP=%04X  PC=%04X\n"
                "I=%02X R=%02X IFF1=%d IFF2=%d IM=%d  %s\n"
                "CLOCK=%llu%s",
                z.AF, z.BC, z.DE, z.HL, z.AF_, z.BC_, z.DE_, z.HL_, z.IX, z.IY, z.SP, z.PC, z.I,
                z.R, z.IFF1, z.IFF2, z.IM, flags.c_str(),
                static_cast<unsigned long long>(z80_clock_count(z)), memptr);
  return text;
}

// "NAME=VALUE" with a number as the condition reader takes it; false for anything else.
bool split_assignment(const QString& text, std::string& name, uint32_t& value) {
  // eq <= 0 rejects both a missing '=' and an empty name such as "=5". Both sides are trimmed, so
  // " HL = 1234h " gives the name HL.
  const QString t = text.trimmed();
  const qsizetype eq = t.indexOf('=');
  if (eq <= 0) return false;
  name = t.left(eq).trimmed().toStdString();
  return z80_parse_number(t.mid(eq + 1).trimmed().toStdString(), value);
}

} // namespace

QString DebuggerDock::tr2(const char* en, const char* ja) const {
  return QString::fromUtf8(language_ == 1 ? ja : en);
}

DebuggerDock::DebuggerDock(Machine& m, int language, QWidget* parent)
    : QDockWidget(parent), m_(m), language_(language),
      debugger_(std::make_unique<Debugger>(m.cpu)) {
  setObjectName("debugger");
  setWindowTitle(tr2("Debugger", "デバッガ"));
  // Called on the emulation thread, inside its slice: the pause makes the loop park as soon as
  // the slice ends; the views are read on this thread once it has.
  debugger_->on_stop = [this](Z80&, const DebugStop&) {
    m_.ctx.run.paused = 1;
    QMetaObject::invokeMethod(
        this,
        [this] {
          refresh();
          emit stopped();
        },
        Qt::QueuedConnection);
    return true;
  };

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);

  auto* row = new QHBoxLayout;
  struct ButtonText {
    const char* en;
    const char* ja;
    void (DebuggerDock::*action)();
    QKeySequence key;
  };
  const ButtonText kButtons[5] = {
      {"Step (F11)", "ステップ (F11)", &DebuggerDock::step, QKeySequence(Qt::Key_F11)},
      {"Step over (F10)", "ステップオーバー (F10)", &DebuggerDock::step_over,
       QKeySequence(Qt::Key_F10)},
      {"Step out (Shift+F11)", "ステップアウト (Shift+F11)", &DebuggerDock::step_out,
       QKeySequence(Qt::SHIFT | Qt::Key_F11)},
      {"Run (F5)", "実行 (F5)", &DebuggerDock::run, QKeySequence(Qt::Key_F5)},
      {"Pause", "一時停止", &DebuggerDock::pause, QKeySequence()},
  };
  // Each button, and its shortcut where it has a key, calls the same member through the table's
  // pointer to member. Pause has no key.
  for (int i = 0; i < 5; ++i) {
    const ButtonText& b = kButtons[i];
    buttons_[i] = new QPushButton(tr2(b.en, b.ja), body);
    connect(buttons_[i], &QPushButton::clicked, this, b.action);
    row->addWidget(buttons_[i]);
    // The keys act while the dock has the focus: on the screen they are the machine's keys.
    if (!b.key.isEmpty())
      connect(new QShortcut(b.key, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
              &QShortcut::activated, this, b.action);
  }
  layout->addLayout(row);

  registers_ = new QLabel(body);
  registers_->setFont(fixed);
  registers_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(registers_);
  register_edit_ = new QLineEdit(body);
  register_edit_->setPlaceholderText(tr2("Register edit: HL=1234h", "レジスタ変更: HL=1234h"));
  connect(register_edit_, &QLineEdit::returnPressed, this, &DebuggerDock::edit_register);
  layout->addWidget(register_edit_);

  layout->addWidget(new QLabel(
      tr2("Disassembly (click: breakpoint)", "逆アセンブル (クリック: ブレークポイント)"), body));
  disassembly_ = new QListWidget(body);
  disassembly_->setFont(fixed);
  connect(disassembly_, &QListWidget::itemClicked, this, &DebuggerDock::on_line_clicked);
  layout->addWidget(disassembly_, 2);

  auto* memory_row = new QHBoxLayout;
  space_ = new QComboBox(body);
  for (const MemorySpaceInfo& s : memory_spaces()) space_->addItem(QString::fromUtf8(s.name));
  connect(space_, &QComboBox::currentIndexChanged, this, [this] {
    // Changing the space resets the dump to address 0, because the old address may lie beyond the
    // new space's size.
    memory_at_ = 0;
    refresh();
  });
  memory_row->addWidget(space_);
  go_to_ = new QLineEdit(body);
  go_to_->setPlaceholderText(tr2("Go to address", "アドレスへ移動"));
  connect(go_to_, &QLineEdit::returnPressed, this, [this] {
    uint32_t at;
    const std::string text = go_to_->text().trimmed().toStdString();
    const uint32_t size = memory_spaces()[static_cast<size_t>(space_->currentIndex())].size;
    if (!z80_parse_number(text, at) || at >= size) {
      message_->setText(tr2("Not an address of this memory", "このメモリのアドレスではありません"));
      return;
    }
    // The address is checked against the chosen space's size, then rounded down to 16, so 2005h
    // shows the row from 2000h.
    memory_at_ = at & ~0xFu;
    refresh();
  });
  memory_row->addWidget(go_to_);
  layout->addLayout(memory_row);
  memory_ = new QPlainTextEdit(body);
  memory_->setReadOnly(true);
  memory_->setFont(fixed);
  memory_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(memory_, 2);
  memory_edit_ = new QLineEdit(body);
  memory_edit_->setPlaceholderText(tr2("Memory edit: 2005h=41h", "メモリ変更: 2005h=41h"));
  connect(memory_edit_, &QLineEdit::returnPressed, this, &DebuggerDock::edit_memory);
  layout->addWidget(memory_edit_);

  layout->addWidget(new QLabel(tr2("Devices", "デバイス"), body));
  devices_ = new QPlainTextEdit(body);
  devices_->setReadOnly(true);
  devices_->setFont(fixed);
  devices_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(devices_, 1);

  message_ = new QLabel(body);
  layout->addWidget(message_);
  setWidget(body);
}

// hold_emulation reports whether the machine is stopped. The machine is released afterwards only
// if this call stopped it, so one that was already stopped stays stopped. The debugger is reset
// even when the hold fails.
DebuggerDock::~DebuggerDock() {
  // The emulation thread may be inside the debugger: it goes only while the machine is held.
  const bool was_stopped = m_.ctx.run.stopped != 0;
  const bool stopped = hold_emulation(m_, 1);
  debugger_.reset();
  if (stopped && !was_stopped) hold_emulation(m_, 0);
}

// When the machine does not stop, this shows a message, returns false and does not run change.
// Otherwise change runs with the emulation thread held, and the hold is released afterwards.
template <typename F> bool DebuggerDock::held(F change) {
  if (!hold_emulation(m_, 1)) {
    message_->setText(
        tr2("The machine does not stop: nothing was done", "マシンが停止しないため実行できません"));
    return false;
  }
  change();
  hold_emulation(m_, 0);
  return true;
}

void DebuggerDock::showEvent(QShowEvent* e) {
  QDockWidget::showEvent(e);
  // Refreshes on every show, so a dock that was hidden opens with current state.
  refresh();
}

void DebuggerDock::refresh() {
  std::string registers, listing, memory, devices;
  // Uses index 0 while the space box does not exist yet.
  const size_t space_index = static_cast<size_t>(space_ ? space_->currentIndex() : 0);
  const MemorySpaceInfo& space = memory_spaces()[space_index];
  // All machine reads happen inside one hold, so the register, listing, memory and device texts
  // describe the same moment. The widgets are filled after the release.
  held([&] {
    const Z80& z = m_.cpu;
    registers = register_text(z) + "\nStack:";
    for (const auto& [at, word] : stack_words(m_, kStackWords)) {
      char w[16];
      std::snprintf(w, sizeof w, word < 0 ? " ????" : " %04X", word);
      registers += w;
    }
    listing = z80_disassembly_around(z, kLinesBefore, kLinesAfter);
    for (int r = 0; r < kMemoryRows; ++r) {
      const uint32_t at = memory_at_ + static_cast<uint32_t>(r) * 16;
      // Rows stop at the end of the space, so a dump near its top shows fewer than 16 rows.
      if (at >= space.size) break;
      char line[100];
      int n = std::snprintf(line, sizeof line, "%05X ", at);
      std::string chars;
      for (uint32_t i = 0; i < 16; ++i) {
        uint8_t v;
        if (view_peek(m_, space.space, at + i, v)) {
          n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02X", v);
          chars += (v >= 0x20 && v < 0x7F) ? static_cast<char>(v) : '.';
        } else {
          n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " ??");
          chars += '?';
        }
      }
      memory += std::string(line) + "  " + chars + "\n";
    }
    for (const DeviceRegister& d : device_registers(m_)) {
      char line[160];
      std::snprintf(line, sizeof line, "%-10s %-24s %s\n", d.device.c_str(), d.name.c_str(),
                    d.value.c_str());
      devices += line;
    }
  });
  registers_->setText(QString::fromStdString(registers));
  disassembly_->clear();
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    auto* item = new QListWidgetItem(QString::fromStdString(line), disassembly_);
    bool ok = false;
    // Reads four hex digits starting at the line's third character as its address. When they don't
    // parse, the line stores -1 and clicking it does nothing.
    const uint32_t address = QString::fromStdString(line.substr(2, 4)).toUInt(&ok, 16);
    item->setData(Qt::UserRole, ok ? static_cast<int>(address) : -1);
  }
  show_breakpoint_marks();
  memory_->setPlainText(QString::fromStdString(memory));
  devices_->setPlainText(QString::fromStdString(devices));
}

void DebuggerDock::show_breakpoint_marks() {
  // A line is marked when an execute breakpoint sits at its address. UserRole + 1 keeps the mark
  // as a flag next to the colour.
  const std::vector<Breakpoint> all = debugger_->breakpoints();
  for (int i = 0; i < disassembly_->count(); ++i) {
    QListWidgetItem* item = disassembly_->item(i);
    const int address = item->data(Qt::UserRole).toInt();
    bool set = false;
    for (const Breakpoint& b : all) set |= b.kind == BreakKind::Execute && b.address == address;
    item->setBackground(set ? QColor(255, 200, 200) : QColor());
    item->setData(Qt::UserRole + 1, set);
  }
}

void DebuggerDock::on_line_clicked(QListWidgetItem* item) {
  const int address = item->data(Qt::UserRole).toInt();
  if (address < 0) return;
  // Toggles the breakpoint and redraws only the marks, without a full refresh or a hold.
  debugger_->toggle_breakpoint(static_cast<uint16_t>(address));
  show_breakpoint_marks();
}

// arm is the Debugger member that prepares a step, or null for a free run. Arming and clearing
// paused happen inside one hold, so the thread resumes with the step already set.
void DebuggerDock::go(void (Debugger::*arm)()) {
  message_->clear();
  held([&] {
    if (arm) (debugger_.get()->*arm)();
    m_.ctx.run.paused = 0;
  });
}

void DebuggerDock::step() { go(&Debugger::step); }
void DebuggerDock::step_over() { go(&Debugger::step_over); }
void DebuggerDock::step_out() { go(&Debugger::step_out); }
void DebuggerDock::run() { go(nullptr); }

void DebuggerDock::pause() {
  message_->clear();
  // Refreshes only when the hold succeeded and paused was actually set.
  if (held([&] { m_.ctx.run.paused = 1; })) refresh();
}

void DebuggerDock::edit_register() {
  std::string name, why;
  uint32_t value;
  if (!split_assignment(register_edit_->text(), name, value)) {
    message_->setText(tr2("Write REGISTER=VALUE, e.g. HL=1234h",
                          "レジスタ=値 の形で入力してください (例 HL=1234h)"));
    return;
  }
  // Edits are refused unless the machine is paused; the hold then only keeps the thread still for
  // the write itself.
  if (!m_.ctx.run.paused) {
    message_->setText(tr2("Pause the machine to edit", "変更は一時停止中に行ってください"));
    return;
  }
  bool done = false;
  // On failure, why receives z80_set_register's reason, which replaces the message.
  held([&] { done = z80_set_register(m_.cpu, name, value, why); });
  message_->setText(done ? QString() : QString::fromStdString(why));
  if (done) {
    register_edit_->clear();
    refresh();
  }
}

void DebuggerDock::edit_memory() {
  std::string address_text;
  uint32_t value, address;
  // The left side must parse as a number and the value must fit in one byte, so 2005h=100h is
  // rejected.
  if (!split_assignment(memory_edit_->text(), address_text, value) ||
      !z80_parse_number(address_text, address) || value > 0xFF) {
    message_->setText(tr2("Write ADDRESS=BYTE, e.g. 2005h=41h",
                          "アドレス=値 の形で入力してください (例 2005h=41h)"));
    return;
  }
  if (!m_.ctx.run.paused) {
    message_->setText(tr2("Pause the machine to edit", "変更は一時停止中に行ってください"));
    return;
  }
  // The write goes to the memory space currently chosen in the box above the dump.
  const MemorySpace space = memory_spaces()[static_cast<size_t>(space_->currentIndex())].space;
  bool done = false;
  held([&] { done = view_poke(m_, space, address, static_cast<uint8_t>(value)); });
  message_->setText(done ? QString()
                         : tr2("No memory to change there", "そのアドレスは変更できません"));
  if (done) {
    memory_edit_->clear();
    refresh();
  }
}

} // namespace kite
