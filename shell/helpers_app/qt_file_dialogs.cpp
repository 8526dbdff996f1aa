#include "helpers_app/qt_file_dialogs.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>


namespace pellisar {
namespace {

// Qt's own dialog, set up afresh for each use. A typed name gets the use's extension
// before Qt's own accept, which asks about an existing file, so that question is about
// the file that will be written.
class KeptFileDialog : public QFileDialog {
public:
    // Reads what the dialogs of earlier runs remembered, as every new dialog of Qt's does.
    KeptFileDialog() : QFileDialog(nullptr) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        _every_file = nameFilters();
    }

    void set_up(const FileDialogUse& use) {
        const bool folders = use.mode == QFileDialog::Directory;
        setOptions(folders ? QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly
                           : QFileDialog::Options(QFileDialog::DontUseNativeDialog));
        setAcceptMode(use.accept);
        // Before the mode: a folder dialog then filters by no name an earlier use gave it.
        setNameFilters(use.filters.isEmpty() ? _every_file : use.filters);
        setFileMode(use.mode);
        _extension = use.extension;
        setDefaultSuffix(_extension.startsWith(QLatin1Char('.')) ? _extension.mid(1) : _extension);
        setWindowTitle(use.caption);
        _enter_start(use.start);
    }

    bool in_use = false;

protected:
    void accept() override {
        if (!_extension.isEmpty()) _add_extension_to_typed_name();
        QFileDialog::accept();
    }

private:
    // As Qt's dialog takes the folder it is made with: a folder is entered; a file's
    // folder is entered and its name put in the name field. A new dialog's list has not
    // read the folder yet when it is given the name, so the field alone holds it; the
    // kept dialog's list would select the file as well, and that selection would stand
    // beside a name set in the field while it has no focus.
    void _enter_start(const QString& start) {
        _clear_typed_name();
        if (start.isEmpty()) return;
        const QFileInfo info(start);
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            return;
        }
        if (QFileInfo(info.absolutePath()).isDir()) setDirectory(info.absolutePath());
        selectFile(info.fileName());
        _clear_list_selection();
    }

    // Nothing typed or chosen in an earlier use is offered again.
    void _clear_typed_name() {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
        _clear_list_selection();
    }

    void _clear_list_selection() {
        if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
            if (QItemSelectionModel* selection = list->selectionModel()) selection->clearSelection();
        }
    }

    void _add_extension_to_typed_name() {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        const QString typed = edit->text();
        if (typed.isEmpty() || has_extension(typed, _extension)) return;
        // A folder typed in is entered by the dialog, not saved to.
        if (QFileInfo(directory().absoluteFilePath(typed)).isDir()) return;
        // The list's selection would otherwise still name the file without the
        // extension; the new text selects the one with it when it exists.
        _clear_list_selection();
        edit->setText(typed + _extension);
    }

    QString _extension;
    QStringList _every_file;  // the filter of a new dialog
};

struct KeptFileDialogs {
    std::vector<QPointer<KeptFileDialog>> dialogs;
    QPointer<KeptFileDialog> last_closed;
    QByteArray last_state;  // what the last dialog closed remembered (QFileDialog::saveState)
    bool release_registered = false;
};

// Never destroyed: the dialogs go with the application object, before the statics do.
KeptFileDialogs& kept_file_dialogs() {
    static auto* kept = new KeptFileDialogs();
    return *kept;
}

// A kept dialog that is not up, made when there is none, holding what the last dialog
// closed remembered: restored at each use, as each new dialog of Qt's reads what the last
// one wrote (the folders visited grow only that way).
KeptFileDialog* take_kept_file_dialog() {
    KeptFileDialogs& kept = kept_file_dialogs();
    std::erase_if(kept.dialogs, [](const QPointer<KeptFileDialog>& dialog) { return dialog.isNull(); });
    KeptFileDialog* taken = nullptr;
    for (const QPointer<KeptFileDialog>& dialog : kept.dialogs) {
        if (!dialog->in_use) {
            taken = dialog.data();
            break;
        }
    }
    if (!taken) {
        taken = new KeptFileDialog();
        kept.dialogs.emplace_back(taken);
        if (!kept.release_registered) {
            // Called first thing as the application object is destroyed, while every
            // widget is still there.
            qAddPostRoutine(release_kept_file_dialogs);
            kept.release_registered = true;
        }
    }
    if (!kept.last_state.isEmpty()) taken->restoreState(kept.last_state);
    taken->in_use = true;
    return taken;
}

}  // namespace

bool has_extension(const QString& name, const QString& extension) {
    return name.endsWith(extension, Qt::CaseInsensitive);
}

QStringList run_file_dialog(QWidget* parent, const FileDialogUse& use) {
    QPointer<KeptFileDialog> dialog = take_kept_file_dialog();
    // Over `parent` while it is up, as a dialog made for it would be; on its own between
    // uses, so that no window takes it along when it goes.
    dialog->setParent(parent, dialog->windowFlags());
    dialog->set_up(use);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return {};  // its parent went while it was up, and took it along
    // A dialog that is destroyed leaves no window focused, and the next click on the
    // editor's window activates it; a kept one that is only hidden leaves Qt taking its
    // parent's window as focused already, so without a window manager to hand the focus
    // on, the keyboard would reach nothing. The window is asked for it, as a window
    // manager would give it.
    if (QWidget* window = parent ? parent->window() : nullptr; window && window->isVisible()) window->activateWindow();
    QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
    dialog->setParent(nullptr, dialog->windowFlags());
    KeptFileDialogs& kept = kept_file_dialogs();
    kept.last_state = dialog->saveState();
    kept.last_closed = dialog;
    dialog->in_use = false;
    chosen.removeAll(QString());
    return chosen;
}

QStringList choose_existing_paths(QWidget* parent, const QString& caption, const QString& start,
                                  QFileDialog::FileMode mode, const QStringList& filters) {
    FileDialogUse use;
    use.caption = caption;
    use.start = start;
    use.mode = mode;
    use.filters = filters;
    return run_file_dialog(parent, use);
}

QString choose_file_to_write(QWidget* parent, const QString& caption, const QString& start,
                             const QStringList& filters) {
    FileDialogUse use;
    use.caption = caption;
    use.start = start;
    use.mode = QFileDialog::AnyFile;
    use.accept = QFileDialog::AcceptSave;
    use.filters = filters;
    const QStringList chosen = run_file_dialog(parent, use);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void release_kept_file_dialogs() {
    KeptFileDialogs& kept = kept_file_dialogs();
    std::vector<QPointer<KeptFileDialog>> dialogs = std::move(kept.dialogs);
    kept.dialogs.clear();
    const QPointer<KeptFileDialog> last_closed = kept.last_closed;
    kept.last_closed = nullptr;
    kept.last_state.clear();
    kept.release_registered = false;
    // Each writes what it remembers as it is destroyed; the one closed last goes last, so
    // the file ends with the newest.
    std::stable_partition(dialogs.begin(), dialogs.end(),
                          [&](const QPointer<KeptFileDialog>& dialog) { return dialog != last_closed; });
    for (const QPointer<KeptFileDialog>& dialog : dialogs) delete dialog.data();
}

}  // namespace pellisar
