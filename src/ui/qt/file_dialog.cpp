// The commands' file choosers on Qt's own file dialog (the same look on every desktop, and
// room for the read-only box).
#include "ui/qt/file_dialog.h"

#include "ui/qt/center_dialog.h"
#include "ui/ui_text.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace kite {

QStringList file_dialog_filters(const FileChooserRequest& asked) {
  QStringList out;
  for (const auto& [label, patterns] : asked.filters) {
    QString p = QString::fromStdString(patterns);
    p.replace(';', ' ');
    if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    // Qt takes the patterns from the last parentheses of the name and, with the details
    // hidden, shows the label alone.
    out << QString::fromStdString(ui_text(label, asked.language)) + QStringLiteral(" (") + p +
               QLatin1Char(')');
  }
  return out;
}

QFileDialog* make_file_dialog(const FileChooserRequest& asked, QWidget* parent,
                              QCheckBox** read_only) {
  const int language = asked.language;
  const auto label = [language](UiLabel l) { return QString::fromUtf8(ui_label(l, language)); };
  auto* d = new QFileDialog(parent, QString::fromStdString(ui_text(asked.title, language)));
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setOption(QFileDialog::HideNameFilterDetails, true);
  d->setAcceptMode(asked.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(asked.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = file_dialog_filters(asked);
  d->setNameFilters(filters);
  const int index = asked.filter_index - 1;
  if (index >= 0 && index < filters.size()) d->selectNameFilter(filters[index]);
  if (!asked.default_extension.empty())
    d->setDefaultSuffix(QString::fromStdString(asked.default_extension));
  if (!asked.initial_path.empty()) {
    const QFileInfo current(QString::fromStdString(asked.initial_path));
    if (current.dir().exists()) d->setDirectory(current.absolutePath());
    d->selectFile(current.fileName());
  }
  // The system has no Japanese for Qt's own labels: ours, in either language, once the rest
  // is set up (the modes set the buttons' texts again).
  d->setLabelText(QFileDialog::LookIn, label(UiLabel::LookIn));
  d->setLabelText(QFileDialog::FileName, label(UiLabel::FileName));
  d->setLabelText(QFileDialog::FileType, label(UiLabel::FileType));
  d->setLabelText(QFileDialog::Accept, label(asked.save ? UiLabel::Save : UiLabel::Open));
  d->setLabelText(QFileDialog::Reject, label(UiLabel::Cancel));
  if (read_only) *read_only = nullptr;
  if (asked.read_only_box && read_only) {
    auto* box = new QCheckBox(label(UiLabel::ReadOnly), d);
    if (auto* grid = qobject_cast<QGridLayout*>(d->layout()))
      grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    *read_only = box;
  }
  return d;
}

bool run_file_dialog(const FileChooserRequest& asked, QWidget* parent, FileChoice& choice) {
  QCheckBox* read_only = nullptr;
  QFileDialog* d = make_file_dialog(asked, parent, &read_only);
  center_dialog(d, parent);
  const bool ok = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
  if (ok) {
    choice.path = QFile::encodeName(d->selectedFiles().first()).toStdString();
    choice.read_only = read_only && read_only->isChecked();
  }
  delete d;
  return ok;
}

} // namespace kite
