#pragma once
// The editor's file dialogs: every one is Qt's own, never the platform's. A platform
// dialog (GTK's, with the GTK platform theme of GNOME desktops) runs its toolkit's own
// main loop, in which nothing of Qt's turns on the plain Unix dispatcher that the GUI
// thread runs on (app/pellisar_application.h): signals, timers, repaints of the other
// windows and the window system's closes would all wait until the dialog is closed.
// Qt's dialog runs Qt's event loop, which keeps answering them. GUI thread only.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace pellisar {

// Makes `dialog` Qt's own; to be called before it is shown.
void use_qt_file_dialog(QFileDialog& dialog);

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

}  // namespace pellisar
