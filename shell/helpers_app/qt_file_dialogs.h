#pragma once
// The editor's file dialogs: every one is Qt's own, never the platform's. A platform
// dialog (GTK's, with the GTK platform theme of GNOME desktops) runs its toolkit's own
// main loop, in which nothing of Qt's turns on the plain Unix dispatcher that the GUI
// thread runs on (app/pellisar_application.h): signals, timers, repaints of the other
// windows and the window system's closes would all wait until the dialog is closed.
// Qt's dialog runs Qt's event loop, which keeps answering them.
//
// The dialog is kept for the session and set up afresh for each use. Qt's dialog writes
// what it remembers (the folders visited, the last folder, the side bar, the view) to
// Qt's own settings file when it is destroyed, with a sync: on the GUI thread, a busy disk
// would hold the window for as long as the sync takes, each time a dialog closes. A kept
// dialog carries what it remembers from one use to the next, as a new dialog that read
// the file would, and writes it once, as the application object goes (after its windows
// have). A dialog asked for while the kept one is up is a second kept one, which starts
// from what the last dialog closed remembered. GUI thread only.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace pellisar {

// What one use of the file dialog asks of it.
struct FileDialogUse {
    QString caption;
    // A folder to start in; or a file, whose folder is entered and whose name is selected
    // (typed in, when there is no such file); empty: the folder the dialog was left in.
    QString start;
    // ExistingFile, ExistingFiles, Directory (only folders shown) or AnyFile.
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    // AcceptSave asks about a name that exists.
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    // The name filters, the first one chosen; none: every file.
    QStringList filters;
    // For a save: added to a typed name that lacks it (letter case aside) before the
    // dialog asks about an existing file, and the default suffix; empty: names as typed.
    QString extension;
};

// Whether `name` ends in `extension`, letter case aside.
bool has_extension(const QString& name, const QString& extension);

// Runs the kept dialog modally over `parent`, set up for `use`. The chosen paths, in the
// dialog's order; empty when the user cancelled.
QStringList run_file_dialog(QWidget* parent, const FileDialogUse& use);

// Runs a modal dialog that chooses existing paths: one file (QFileDialog::ExistingFile),
// several (ExistingFiles) or a folder (Directory, only folders shown), starting in
// `start`, with `filters` as its name filters (none for a folder). The chosen paths;
// empty when the user cancelled.
QStringList choose_existing_paths(QWidget* parent, const QString& caption, const QString& start,
                                  QFileDialog::FileMode mode, const QStringList& filters = {});

// Runs a modal dialog that chooses a file to write, starting at `start` (a folder or a
// file), with `filters` as its name filters; a name that exists is asked about. The path
// chosen, empty when the user cancelled.
QString choose_file_to_write(QWidget* parent, const QString& caption, const QString& start,
                             const QStringList& filters);

// Destroys the kept dialogs: each writes what it remembers (Qt's write, synced), the one
// closed last writing last. Runs by itself when the application object is destroyed,
// before its widgets are; a later use keeps a new dialog.
void release_kept_file_dialogs();

}  // namespace pellisar
