#include "helpers_app/save_file_dialog.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QStringList>

#include "helpers_app/qt_file_dialogs.h"

namespace pellisar {
namespace {

class ExtensionSaveDialog : public QFileDialog {
public:
    ExtensionSaveDialog(QWidget* parent, const QString& caption, const QString& start, QString extension)
        : QFileDialog(parent, caption, start), _extension(std::move(extension)) {}

    // Runs before Qt's own accept, which asks about an existing file.
    void accept() override {
        add_extension_to_typed_name();
        QFileDialog::accept();
    }

private:
    void add_extension_to_typed_name() {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        const QString typed = edit->text();
        if (typed.isEmpty() || has_extension(typed, _extension)) return;
        // A folder typed in is entered by the dialog, not saved to.
        if (QFileInfo(directory().absoluteFilePath(typed)).isDir()) return;
        // The list's selection would otherwise still name the file without the
        // extension; the new text selects the one with it when it exists.
        if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
            if (QItemSelectionModel* selection = list->selectionModel()) selection->clearSelection();
        }
        edit->setText(typed + _extension);
    }

    QString _extension;
};

}  // namespace

bool has_extension(const QString& name, const QString& extension) {
    return name.endsWith(extension, Qt::CaseInsensitive);
}

std::optional<QString> choose_save_path(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& start, const QString& extension) {
    ExtensionSaveDialog dialog(parent, caption, start, extension);
    use_qt_file_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({filter});
    dialog.setDefaultSuffix(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    QString path = chosen.first();
    if (!has_extension(path, extension)) path += extension;
    return path;
}

}  // namespace pellisar
