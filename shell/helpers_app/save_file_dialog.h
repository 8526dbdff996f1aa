#pragma once
// The Save As dialog of a file type with one extension (".wav", ".kzwave"). A name
// that does not end in the extension (compared without regard to case) gets it added
// before the dialog checks for an existing file, so the question "replace it?" is
// always asked about the file that will be written; a name ending in the extension in
// any case is kept as typed. Qt's own dialog, kept for the session, as every file
// dialog of the editor (qt_file_dialogs.h); a platform dialog would also ask about the
// name as typed, and the extension would come after its check.

#include <optional>

#include <QString>

class QWidget;

namespace pellisar {

// Runs the dialog modally: caption, one name filter, a start folder or file. The
// chosen path always ends in `extension`; absent when the user cancelled.
std::optional<QString> choose_save_path(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& start, const QString& extension);

}  // namespace pellisar
