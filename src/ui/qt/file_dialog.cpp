// The commands' file choosers on Qt's own file dialog (the same look on every desktop, and
// room for the read-only box).
#include "ui/qt/file_dialog.h"

#include "ui/qt/center_dialog.h"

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
    out << QString::fromUtf8(label.c_str()) + QStringLiteral(" (") + p + QLatin1Char(')');
  }
  return out;
}

QFileDialog* make_file_dialog(const FileChooserRequest& asked, QWidget* parent,
                              QCheckBox** read_only) {
  auto* d = new QFileDialog(parent, QString::fromUtf8(asked.title.c_str()));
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
  if (read_only) *read_only = nullptr;
  if (asked.read_only_box && read_only) {
    auto* box = new QCheckBox(QFileDialog::tr("Open as &read-only"), d);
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
