#pragma once
// Conversions between Qt's path texts and std::filesystem paths in the platform's own
// file-name encoding, so no name is mangled on the way.

#include <filesystem>

#include <QString>

namespace pellisar {

std::filesystem::path to_fs_path(const QString& path);
QString to_qstring(const std::filesystem::path& path);

}  // namespace pellisar
