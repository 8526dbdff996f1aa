/*
 * Turns a save request into one use of the kept file dialog and makes the path it hands back end
 * in the extension.
 */
#include "helpers_app/save_file_dialog.h"

#include <QStringList>

#include "helpers_app/qt_file_dialogs.h"

namespace pellisar {

std::optional<QString> choose_save_path(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& start, const QString& extension) {
    FileDialogUse use;
    use.caption = caption;
    use.start = start;
    use.mode = QFileDialog::AnyFile;
    use.accept = QFileDialog::AcceptSave;
    use.filters = {filter};
    use.extension = extension;
    const QStringList chosen = run_file_dialog(parent, use);
    if (chosen.isEmpty()) return std::nullopt;
    QString path = chosen.first();
    // Checked again on the result, so the promise to callers does not rest on the dialog alone:
    // "take" with ".wav" becomes "take.wav".
    if (!has_extension(path, extension)) path += extension;
    return path;
}

}  // namespace pellisar
