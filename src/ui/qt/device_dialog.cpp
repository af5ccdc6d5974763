// The Device Configurations dialog's widgets; the checks and the values are
// ui/device_dialog_model's.
#include "ui/qt/device_dialog.h"

#include "machine/context.h"
#include "ui/qt/center_dialog.h"
#include "ui/qt/dialog_buttons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kite {
namespace {

// One language's set of every label, note and button text the dialog shows; kTexts holds two of
// them, picked once in the constructor.
struct Texts {
  const char* title;
  const char* sound;
  const char* play;
  const char* play_default;
  const char* delay;
  const char* delay_default;
  const char* delay_note;
  const char* range_note;
  const char* freq;
  const char* freq_default;
  const char* freq_note;
  const char* bits;
  const char* bits_default;
  const char* volumes;
  const char* mz_volume;
  const char* effect_volume;
  const char* screen;
  const char* device;
  const char* device_default;
  const char* resolution;
  const char* resolution_default;
  const char* bpp;
  const char* bpp_default;
  const char* ok;
  const char* cancel;
  const char* defaults;
};

// Index 0 is English and 1 is Japanese. The English title is kDeviceDialogTitle, the same constant
// that titles every warning box, so the warnings keep the English title even in Japanese.
constexpr Texts kTexts[2] = {
    {kDeviceDialogTitle,
     "Sounds",
     "Play Buffers (ms):",
     "(def: 200)",
     "Delay Times (ms):",
     "(def: 500)",
     "* Sound Delay Times\n= Play Buffers\n+ Delay Times",
     "* Val. Ranges=10-1000, Play<<Delay, Ex. P=20/D=80",
     "Frequency (Hz):",
     "(default: 62000)",
     "* Value Examples: 22050,24000,44100,48000,96000",
     "Bits:",
     "(default:16)",
     "Volumes",
     "MZ Sounds def:75",
     "Effect Waves def:95",
     "Full Screen",
     "Device:",
     "(def:Default)",
     "Resolution:",
     "(def:Auto)",
     "BPP:",
     "(def: 16)",
     "OK",
     "CANCEL",
     "Default"},
    {"デバイス設定",
     "サウンド",
     "再生バッファ (ms):",
     "(標準: 200)",
     "遅延時間 (ms):",
     "(標準: 500)",
     "※ サウンドの遅延時間\n= 再生バッファ\n+ 遅延時間",
     "※ 範囲=10-1000、再生<<遅延、例: 再生=20/遅延=80",
     "周波数 (Hz):",
     "(標準: 62000)",
     "※ 値の例: 22050,24000,44100,48000,96000",
     "ビット数:",
     "(標準:16)",
     "音量",
     "MZサウンド 標準:75",
     "効果音 標準:95",
     "全画面",
     "デバイス:",
     "(標準:Default)",
     "解像度:",
     "(標準:Auto)",
     "色数 (BPP):",
     "(標準: 16)",
     "OK",
     "キャンセル",
     "標準"},
};

// The literals are UTF-8 bytes, so they must be read as UTF-8 for the Japanese ones to show
// correctly.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Items go in the vector's order, so a combo's current index is the same as the model's index into
// that vector; read() and show_fields() rely on this by passing only indices.
QComboBox* combo(const std::vector<std::string>& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  for (const std::string& item : items) c->addItem(QString::fromStdString(item));
  return c;
}

} // namespace

// The model is built from ctx and the device list before any widget exists; the widgets are filled
// from it only at the end, by show_fields(model_).
DeviceDialogWidget::DeviceDialogWidget(MachineContext& ctx,
                                       const std::vector<DisplayDevice>& devices, int language,
                                       QWidget* parent)
    : QDialog(parent), ctx_(ctx), model_(device_dialog_open(ctx, devices)) {
  // A language of 1 picks Japanese; any other value picks English.
  const Texts& t = kTexts[language == 1 ? 1 : 0];
  setWindowTitle(text(t.title));
  setModal(true);
  // A plain member so the tests can replace it; the default shows a modal box and waits for it.
  warn = [this](const std::string& message) {
    // As in the speed dialog the boxes have no owner, except the last check's.
    const bool owned = message == "Display BPP select error";
    QMessageBox box(QMessageBox::Warning, text(kDeviceDialogTitle), QString::fromStdString(message),
                    QMessageBox::Ok, owned ? this : nullptr);
    box.exec();
  };

  play_ = new QLineEdit(this);
  delay_ = new QLineEdit(this);
  freq_ = new QLineEdit(this);
  // The text is kept as typed; the range and number checks are left to device_dialog_ok.
  for (QLineEdit* e : {play_, delay_, freq_}) {
    e->setMaxLength(10);
    e->setFixedWidth(80);
  }
  bits_ = combo(model_.bits_items, this);
  auto* sound = new QGridLayout;
  sound->addWidget(new QLabel(text(t.play), this), 0, 0);
  sound->addWidget(play_, 0, 1);
  sound->addWidget(new QLabel(text(t.play_default), this), 0, 2);
  sound->addWidget(new QLabel(text(t.delay), this), 1, 0);
  sound->addWidget(delay_, 1, 1);
  sound->addWidget(new QLabel(text(t.delay_default), this), 1, 2);
  sound->addWidget(new QLabel(text(t.delay_note), this), 0, 3, 2, 1);
  sound->addWidget(new QLabel(text(t.range_note), this), 2, 0, 1, 4);
  sound->addWidget(new QLabel(text(t.freq), this), 3, 0);
  sound->addWidget(freq_, 3, 1);
  sound->addWidget(new QLabel(text(t.freq_default), this), 3, 2);
  sound->addWidget(new QLabel(text(t.freq_note), this), 4, 0, 1, 4);
  sound->addWidget(new QLabel(text(t.bits), this), 5, 0);
  sound->addWidget(bits_, 5, 1);
  sound->addWidget(new QLabel(text(t.bits_default), this), 5, 2);
  auto* sound_box = new QGroupBox(text(t.sound), this);
  sound_box->setLayout(sound);

  auto* volumes = new QHBoxLayout;
  const char* const volume_labels[2] = {t.mz_volume, t.effect_volume};
  for (int i = 0; i < 2; ++i) {
    // The bar shows the volume itself, loudest at the top, and fills from the bottom up to
    // the handle; the model counts the position from the top (100 - volume).
    bars_[i] = new QSlider(Qt::Vertical, this);
    bars_[i]->setRange(0, 100);
    boxes_[i] = new QLineEdit(this);
    boxes_[i]->setReadOnly(true);
    boxes_[i]->setFixedWidth(40);
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(text(volume_labels[i]), this));
    column->addWidget(bars_[i], 0, Qt::AlignHCenter);
    column->addWidget(boxes_[i], 0, Qt::AlignHCenter);
    volumes->addLayout(column);
    // Any handle move recomputes both boxes from a full read(), because the shown number comes
    // from device_dialog_volume rather than from the slider value itself.
    connect(bars_[i], &QSlider::valueChanged, this, [this] { show_volumes(); });
  }
  auto* volume_box = new QGroupBox(text(t.volumes), this);
  volume_box->setLayout(volumes);

  device_ = combo(model_.device_items, this);
  resolution_ = combo(model_.resolution_items, this);
  bpp_ = combo(model_.bpp_items, this);
  auto* screen = new QGridLayout;
  const std::pair<const char*, const char*> screen_rows[3] = {
      {t.device, t.device_default}, {t.resolution, t.resolution_default}, {t.bpp, t.bpp_default}};
  QComboBox* const screen_combos[3] = {device_, resolution_, bpp_};
  for (int i = 0; i < 3; ++i) {
    screen->addWidget(new QLabel(text(screen_rows[i].first), this), i, 0);
    screen->addWidget(screen_combos[i], i, 1);
    screen->addWidget(new QLabel(text(screen_rows[i].second), this), i, 2);
  }
  auto* screen_box = new QGroupBox(text(t.screen), this);
  screen_box->setLayout(screen);

  // The helper makes the three buttons and the row that holds them; the row goes in the layout
  // below and the buttons are kept for button().
  const DialogButtons bar = make_dialog_buttons(this, text(t.ok), text(t.cancel), text(t.defaults));
  ok_ = bar.ok;
  cancel_ = bar.cancel;
  default_ = bar.defaults;
  QHBoxLayout* buttons = bar.row;

  auto* top = new QHBoxLayout;
  top->addWidget(sound_box);
  top->addWidget(volume_box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(screen_box);
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &DeviceDialogWidget::press_ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // A copy of the current fields, so the item lists come from the model; only that copy is reset
  // and shown, and ctx is not touched until OK.
  connect(default_, &QPushButton::clicked, this, [this] {
    DeviceDialog d = read();
    device_dialog_default(d);
    show_fields(d);
  });
  // Must come after every widget is made: setting a bar emits valueChanged, which runs
  // show_volumes and so read(), and read() touches all the controls.
  show_fields(model_);
}

// 1 is OK, 2 is Cancel and 3 is Default; any other id gives null.
QPushButton* DeviceDialogWidget::button(int id) const {
  return id == 1 ? ok_ : id == 2 ? cancel_ : id == 3 ? default_ : nullptr;
}

// Starts from model_ so the fields with no widget carry over unchanged. Bars store 100 minus the
// slider value, the model's count from the top.
DeviceDialog DeviceDialogWidget::read() const {
  DeviceDialog d = model_;
  d.play_buffer = play_->text().toStdString();
  d.delay = delay_->text().toStdString();
  d.frequency = freq_->text().toStdString();
  d.bits = bits_->currentIndex();
  for (int i = 0; i < 2; ++i) d.volume_bar[i] = 100 - bars_[i]->value();
  d.device = device_->currentIndex();
  d.resolution = resolution_->currentIndex();
  d.bpp = bpp_->currentIndex();
  return d;
}

void DeviceDialogWidget::show_fields(const DeviceDialog& d) {
  play_->setText(QString::fromStdString(d.play_buffer));
  delay_->setText(QString::fromStdString(d.delay));
  freq_->setText(QString::fromStdString(d.frequency));
  bits_->setCurrentIndex(d.bits);
  for (int i = 0; i < 2; ++i) bars_[i]->setValue(100 - d.volume_bar[i]);
  device_->setCurrentIndex(d.device);
  resolution_->setCurrentIndex(d.resolution);
  bpp_->setCurrentIndex(d.bpp);
  // Called explicitly because setValue emits no signal when the value is already set, which would
  // leave the boxes stale.
  show_volumes();
}

void DeviceDialogWidget::show_volumes() {
  const DeviceDialog d = read();
  for (int i = 0; i < 2; ++i) boxes_[i]->setText(QString::number(device_dialog_volume(d, i)));
}

void DeviceDialogWidget::press_ok() {
  // An empty message closes the dialog as Accepted; otherwise the dialog stays open with the
  // fields as typed and the message goes to warn.
  const std::string message = device_dialog_ok(read(), ctx_);
  if (message.empty())
    accept();
  else
    warn(message);
}

// Returns 1 only for OK; Cancel or closing the window gives 0.
int run_device_dialog(MachineContext& ctx, const std::vector<DisplayDevice>& devices, int language,
                      QWidget* parent) {
  DeviceDialogWidget dialog(ctx, devices, language, parent);
  center_dialog(&dialog, parent);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace kite
