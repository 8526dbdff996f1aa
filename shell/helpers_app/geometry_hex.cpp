#include "helpers_app/geometry_hex.h"

#include <algorithm>
#include <cctype>

#include <QByteArray>
#include <QWidget>

namespace pellisar {

std::optional<std::string> geometry_to_hex(const QWidget* widget) {
    if (!widget) return std::nullopt;
    const QByteArray blob = widget->saveGeometry();
    if (blob.isEmpty()) return std::nullopt;
    return blob.toHex().toStdString();
}

bool restore_geometry_hex(QWidget* widget, const std::optional<std::string>& hex) {
    if (!widget || !hex || hex->empty() || hex->size() % 2 != 0) return false;
    // QByteArray::fromHex skips characters it does not know; a damaged setting must
    // be refused instead of restored from whatever is left.
    const bool all_hex = std::all_of(hex->begin(), hex->end(),
                                     [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!all_hex) return false;
    return widget->restoreGeometry(QByteArray::fromHex(QByteArray::fromStdString(*hex)));
}

}  // namespace pellisar
