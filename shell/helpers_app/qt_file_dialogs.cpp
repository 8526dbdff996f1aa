#include "helpers_app/qt_file_dialogs.h"

namespace pellisar {

void use_qt_file_dialog(QFileDialog& dialog) { dialog.setOption(QFileDialog::DontUseNativeDialog, true); }

QStringList choose_existing_paths(QWidget* parent, const QString& caption, const QString& start,
                                  QFileDialog::FileMode mode, const QStringList& filters) {
    QFileDialog dialog(parent, caption, start);
    use_qt_file_dialog(dialog);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList chosen = dialog.selectedFiles();
    chosen.removeAll(QString());
    return chosen;
}

QString choose_file_to_write(QWidget* parent, const QString& caption, const QString& start,
                             const QStringList& filters) {
    QFileDialog dialog(parent, caption, start);
    use_qt_file_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace pellisar
