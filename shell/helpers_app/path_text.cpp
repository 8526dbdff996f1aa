#include "helpers_app/path_text.h"

#include <QFile>

namespace pellisar {

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString to_qstring(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace pellisar
