// The Hardware Speed Settings dialog's widgets; the checks and the values are
// ui/speed_dialog_model's.
#include "ui/qt/speed_dialog.h"

#include "machine/context.h"
#include "ui/qt/center_dialog.h"
#include "ui/qt/dialog_buttons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kite {
namespace {

// One language's strings for the Hardware Speed Settings dialog: the label of each row, the
// default notes shown at the right, the "/" between a read box and a write box, the note under the
// frame clocks, the check box text and the three button captions.
struct Texts {
  const char* title;
  const char* clock;
  const char* clock_default;
  const char* text_vram;
  const char* text_default;
  const char* gram2000;
  const char* gram80b;
  const char* gram_default;
  const char* read_write;
  const char* alpha;
  const char* alpha_default;
  const char* alpha_note;
  const char* exact_z80;
  const char* ok;
  const char* cancel;
  const char* defaults;
};

// Row 0 is English and row 1 Japanese; the constructor picks row 1 only for language 1. The
// English title is kSpeedDialogTitle, the same string the warning box always uses.
constexpr Texts kTexts[2] = {
    {kSpeedDialogTitle, "Input System Clock (1-400MHz)", "(default : 4)",
     "Text V-RAM Wait Clocks (Read/Write):", "(default: 17/17)",
     "MZ-2000/2200 G-RAM Wait Clocks (Read/Write):", "MZ-80B/80B2 G-RAM Wait Clocks (Read/Write):",
     "(default: 34/34)", "/", "Input Additional(+alpha) Clocks:", "(default : 0)",
     "* No referenced in \"Sound Time Interpolations\" is enabled.",
     "Exact Z80 (the real NMOS processor: MEMPTR, flags, clocks)", "OK", "CANCEL", "Default"},
    {"ハードウェア速度設定", "システムクロックの入力 (1-400MHz)", "(標準 : 4)",
     "テキストV-RAMのウェイトクロック (読込/書込):", "(標準: 17/17)",
     "MZ-2000/2200 G-RAMのウェイトクロック (読込/書込):",
     "MZ-80B/80B2 G-RAMのウェイトクロック (読込/書込):", "(標準: 34/34)", "/",
     "追加(+α)クロックの入力:", "(標準 : 0)",
     "※「サウンド時間軸補完」が有効のときは参照されません。",
     "正確なZ80 (実機NMOSプロセッサ: MEMPTR・フラグ・クロック)", "OK", "キャンセル", "標準"},
};

// The tables are UTF-8 literals, so the Japanese row needs fromUtf8 to survive the conversion to
// QString.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

SpeedDialogWidget::SpeedDialogWidget(MachineContext& ctx, int language, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  // Any language other than 1, including out-of-range values, falls back to the English row.
  const Texts& t = kTexts[language == 1 ? 1 : 0];
  setWindowTitle(text(t.title));
  setModal(true);
  // The default warning box always has the English title, even in a Japanese dialog. Tests can
  // replace `warn` before pressing OK, so a refusal is captured without a modal box.
  warn = [this](const std::string& message) {
    QMessageBox box(QMessageBox::Warning, text(kSpeedDialogTitle), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.exec();
  };

  // The indexes of fields_ follow kSpeedFieldTable: 0 is the clock, 1 to 6 are the read/write wait
  // pairs and 7 is the frame clocks. The limit of 10 characters matches dialog_read_int, which
  // reads no more than that.
  for (QLineEdit*& f : fields_) {
    f = new QLineEdit(this);
    f->setMaxLength(10);
    f->setFixedWidth(70);
  }
  auto* up = new QToolButton(this);
  auto* down = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  // Each arrow moves the clock box by 1 MHz through step_clock, which also repairs unreadable
  // text.
  connect(up, &QToolButton::clicked, this, [this] { step_clock(1); });
  connect(down, &QToolButton::clicked, this, [this] { step_clock(-1); });

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel(text(t.clock), this), row, 0);
  auto* clock = new QHBoxLayout;
  clock->addWidget(fields_[0]);
  clock->addWidget(up);
  clock->addWidget(down);
  clock->addStretch();
  // The clock box and its arrows span columns 1 to 3, so the default note lands in column 4 like
  // the other rows; row++ moves on only after that note.
  grid->addLayout(clock, row, 1, 1, 3);
  grid->addWidget(new QLabel(text(t.clock_default), this), row++, 4);
  // Each wait row puts its read box (index 1+2i) and write box (index 2+2i) around the "/". For
  // example, i = 2 places fields 5 and 6, the MZ-80B G-RAM pair.
  const char* const wait_rows[3][2] = {
      {t.text_vram, t.text_default}, {t.gram2000, t.gram_default}, {t.gram80b, t.gram_default}};
  for (int i = 0; i < 3; ++i, ++row) {
    grid->addWidget(new QLabel(text(wait_rows[i][0]), this), row, 0);
    grid->addWidget(fields_[1 + 2 * i], row, 1);
    grid->addWidget(new QLabel(text(t.read_write), this), row, 2);
    grid->addWidget(fields_[2 + 2 * i], row, 3);
    grid->addWidget(new QLabel(text(wait_rows[i][1]), this), row, 4);
  }
  grid->addWidget(new QLabel(text(t.alpha), this), row, 0);
  grid->addWidget(fields_[7], row, 1);
  grid->addWidget(new QLabel(text(t.alpha_default), this), row++, 4);
  // The note and the check box span all five grid columns.
  grid->addWidget(new QLabel(text(t.alpha_note), this), row++, 0, 1, 5);
  exact_ = new QCheckBox(text(t.exact_z80), this);
  grid->addWidget(exact_, row, 0, 1, 5);

  // The three buttons are kept so that button() can return them and so that they are connected
  // below.
  const DialogButtons bar = make_dialog_buttons(this, text(t.ok), text(t.cancel), text(t.defaults));
  ok_ = bar.ok;
  cancel_ = bar.cancel;
  default_ = bar.defaults;
  QHBoxLayout* buttons = bar.row;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &SpeedDialogWidget::press_ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Default only refills the boxes and the check box from speed_dialog_default. Nothing reaches
  // the machine until OK passes, and clock_max_ stays as it was.
  connect(default_, &QPushButton::clicked, this, [this] {
    SpeedDialog d;
    speed_dialog_default(d);
    show_fields(d);
  });

  // clock_max_ is taken once, as the machine's z80MaxClock in MHz, and bounds every later
  // step_clock.
  const SpeedDialog d = speed_dialog_open(ctx_);
  clock_max_ = d.clock_max_mhz;
  show_fields(d);
}

QPushButton* SpeedDialogWidget::button(int id) const {
  // Any id outside 1 to 3 gives nullptr.
  return id == 1 ? ok_ : id == 2 ? cancel_ : id == 3 ? default_ : nullptr;
}

// Unreadable text counts as 1 before stepping, and the result is held in [1, clock_max_].
// Examples: "abc" stepped up gives 2; "400" stepped up with a maximum of 400 stays 400; "0"
// stepped down gives 1.
void SpeedDialogWidget::step_clock(int delta) {
  long long v = 0;
  if (!dialog_read_int(fields_[0]->text().toStdString(), v)) v = 1;
  v = std::max<long long>(1, std::min<long long>(v + delta, clock_max_));
  fields_[0]->setText(QString::number(v));
}

void SpeedDialogWidget::show_fields(const SpeedDialog& d) {
  for (int i = 0; i < kSpeedFields; ++i) fields_[i]->setText(QString::fromStdString(d.text[i]));
  exact_->setChecked(d.exact_z80);
}

// On a refusal the dialog stays open, but every field before the failing one has already been
// stored in the machine by speed_dialog_ok. The check box is stored only when all eight pass.
void SpeedDialogWidget::press_ok() {
  SpeedDialog d;
  d.clock_max_mhz = clock_max_;
  for (int i = 0; i < kSpeedFields; ++i) d.text[i] = fields_[i]->text().toStdString();
  d.exact_z80 = exact_->isChecked();
  const std::string message = speed_dialog_ok(d, ctx_);
  if (message.empty())
    accept();
  else
    warn(message);
}

// The dialog lives on the stack for the modal loop. Accepted, and so 1, comes only from press_ok
// after every field passed.
int run_speed_dialog(MachineContext& ctx, int language, QWidget* parent) {
  SpeedDialogWidget dialog(ctx, language, parent);
  center_dialog(&dialog, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
