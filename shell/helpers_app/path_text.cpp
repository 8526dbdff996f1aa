/*
 * Carries names between Qt and the standard library as bytes: paths go through QFile's name
 * encoding, message texts through UTF-8 and the shared escaping helpers.
 */
#include "helpers_app/path_text.h"

#include <QFileInfo>
#include <QFile>

#include "common/printable_name.h"
#include "helpers_app/json_file.h"

namespace pellisar {

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString to_qstring(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Folders are dropped before escaping, so a path ending in "/" gives an empty text.
QString file_name_text(const QString& path) { return printable_text(QFileInfo(path).fileName()); }

QString printable_text(const QString& text) {
    return QString::fromStdString(escaped_controls(text.toStdString()));
}

QString shown_stored_path(const QString& stored) { return QString::fromStdString(shown_prefix(stored.toStdString())); }

}  // namespace pellisar
