// The cassette tape settings dialog's widgets; ranges, defaults and what the buttons do are
// ui/tape_settings'.
#include "ui/qt/tape_settings_dialog.h"

#include "machine/context.h"
#include "ui/qt/center_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kite {
namespace {

// The Japanese texts, in the order of the English ones in ui/tape_settings.
struct JapaneseTexts {
  // Each title or group string matches one slider of kTapeSettingsSliders, in the same order.
  const char* title;
  const char* groups[4];
  // checks and notes follow kTapeSettingsChecks. An empty note adds no label.
  const char* checks[3];
  const char* notes[3];
  // The captions are in button-id order: OK, CANCEL, Default, which is press(i + 1).
  const char* buttons[3];
};
constexpr JapaneseTexts kJapanese = {
    "カセットテープ設定 (WAV/MTI/MTW用)",
    {"読込/書込ピッチ", "読込しきい値", "書込振幅", "書込中心"},
    {"パルスのH/Lを反転\n(読込/書込) (標準:無効)", "FFとAPSS-FFを無視\n(標準: 無効)",
     "書込時に線形補間データを作る (標準:無効)\n※ dB-BASIC/IBASICの書込 (マスクモニタで読込) "
     "に必要"},
    {"※ 読込エラーが解決しないときに使ってください。", "※ 旧Kite-2000互換 (APSSの空白データなし)",
     ""},
    {"OK", "キャンセル", "標準"},
};
// These are the English captions in the same order, so index i is button id i+1.
constexpr const char* kEnglishButtons[3] = {"OK", "CANCEL", "Default"};

// The strings are UTF-8, so the Japanese ones need fromUtf8.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

TapeSettingsDialogWidget::TapeSettingsDialogWidget(MachineContext& ctx, int language,
                                                   QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  // Only language 1 is Japanese. The slider ranges and the "def:" notes beside the sliders come
  // from kTapeSettingsSliders in both languages.
  const bool ja = language == 1;
  setWindowTitle(text(ja ? kJapanese.title : kTapeSettingsTitle));
  setModal(true);

  auto* sliders = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    const TapeSettingsSlider& s = kTapeSettingsSliders[i];
    sliders_[i] = new QSlider(Qt::Vertical, this);
    // Taking the range from the table makes the widget hold positions the same way held() does in
    // tape_settings_open.
    sliders_[i]->setRange(s.min, s.max);
    boxes_[i] = new QLineEdit(this);
    // The user cannot type here; the box changes only through the valueChanged connection below
    // and show_fields.
    boxes_[i]->setReadOnly(true);
    boxes_[i]->setFixedWidth(44);
    auto* column = new QVBoxLayout;
    column->addWidget(sliders_[i], 0, Qt::AlignHCenter);
    column->addWidget(boxes_[i], 0, Qt::AlignHCenter);
    column->addWidget(new QLabel(text(s.note), this), 0, Qt::AlignHCenter);
    auto* group = new QGroupBox(text(ja ? kJapanese.groups[i] : s.group), this);
    group->setLayout(column);
    sliders->addWidget(group);
    // This keeps the number box in step while the slider is dragged.
    connect(sliders_[i], &QSlider::valueChanged, this,
            [this, i](int v) { boxes_[i]->setText(QString::number(v)); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sliders);
  for (int i = 0; i < 3; ++i) {
    const TapeSettingsCheck& c = kTapeSettingsChecks[i];
    checks_[i] = new QCheckBox(text(ja ? kJapanese.checks[i] : c.text), this);
    layout->addWidget(checks_[i]);
    const char* note = ja ? kJapanese.notes[i] : c.note;
    // The third check box has an empty note in both languages, so it gets no label.
    if (*note) layout->addWidget(new QLabel(text(note), this));
  }
  auto* buttons = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QPushButton(text(ja ? kJapanese.buttons[i] : kEnglishButtons[i]), this);
    // Button i reports id i+1, matching kTapeSettingsOk, kTapeSettingsCancel and
    // kTapeSettingsDefault.
    connect(buttons_[i], &QPushButton::clicked, this, [this, i] { press(i + 1); });
  }
  // OK answers Enter. The row places Default at the left, a stretch, then OK and CANCEL.
  buttons_[0]->setDefault(true);
  buttons->addWidget(buttons_[2]);
  buttons->addStretch();
  buttons->addWidget(buttons_[0]);
  buttons->addWidget(buttons_[1]);
  layout->addLayout(buttons);
  // setValue does not emit valueChanged when the position is unchanged, so show_fields also writes
  // each box's text itself.
  show_fields(tape_settings_open(ctx_));
}

QPushButton* TapeSettingsDialogWidget::button(int id) const {
  // Any id outside 1 to 3 gives nullptr.
  return id >= 1 && id <= 3 ? buttons_[id - 1] : nullptr;
}

// A snapshot of the controls as they stand, in the model's slot order.
TapeSettingsDialog TapeSettingsDialogWidget::read() const {
  TapeSettingsDialog d;
  for (int i = 0; i < 4; ++i) d.slider[i] = sliders_[i]->value();
  for (int i = 0; i < 3; ++i) d.check[i] = checks_[i]->isChecked();
  return d;
}

void TapeSettingsDialogWidget::show_fields(const TapeSettingsDialog& d) {
  for (int i = 0; i < 4; ++i) {
    sliders_[i]->setValue(d.slider[i]);
    boxes_[i]->setText(QString::fromStdString(tape_settings_box_text(d, i)));
  }
  for (int i = 0; i < 3; ++i) checks_[i]->setChecked(d.check[i]);
}

// The model acts on a copy of the controls. Default rewrites that copy to the defaults, which are
// then shown while the dialog stays open. OK has already stored the copy when accept runs, and
// CANCEL discards it.
void TapeSettingsDialogWidget::press(int button) {
  TapeSettingsDialog d = read();
  const int closes = tape_settings_button(d, ctx_, button);
  if (button == kTapeSettingsDefault) show_fields(d);
  if (!closes) return;
  if (button == kTapeSettingsOk)
    accept();
  else
    reject();
}

// The result is 1 only through accept, which press reaches for OK alone.
int run_tape_settings_dialog(MachineContext& ctx, int language, QWidget* parent) {
  TapeSettingsDialogWidget dialog(ctx, language, parent);
  center_dialog(&dialog, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
