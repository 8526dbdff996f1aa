#pragma once
// Conversions between Qt's path texts and std::filesystem paths in the platform's own
// file-name encoding, so no name is mangled on the way; and names as messages show them.

#include <filesystem>

#include <QString>

namespace pellisar {

std::filesystem::path to_fs_path(const QString& path);
QString to_qstring(const std::filesystem::path& path);

// The file name of `path` for a message: its control characters escaped, so a name
// holding a line break keeps its log line whole (see common/printable_name.h).
QString file_name_text(const QString& path);
// Any text that may hold a name (a whole path, a document's name), escaped the same way.
QString printable_text(const QString& text);
// A path read from a file (a project's stored path) as a line quotes it: at most its
// first JSON_SHOWN_VALUE_MAX_CHARS bytes, escaped, as shown_prefix (json_file.h) gives it.
QString shown_stored_path(const QString& stored);

}  // namespace pellisar
