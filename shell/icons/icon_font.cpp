/*
 * Remembers the icon font's family for the process, learned either by loading a file or by finding
 * the family already registered.
 */
#include "icons/icon_font.h"

#include <QFontDatabase>
#include <QStringList>

#include "app_constants/icon_constants.h"

namespace pellisar {

namespace {

std::optional<QString>& known_family() {
    static std::optional<QString> family;
    return family;
}

QString& loaded_file() {
    static QString file;
    return file;
}

}  // namespace

bool load_icon_font(const QString& font_file) {
    // A family found by look-up alone does not count as loaded, since only a successful load
    // records the file.
    if (known_family() && font_file == loaded_file()) return true;
    const int id = QFontDatabase::addApplicationFont(font_file);
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    // Stored only after both checks have passed, so a rejected file leaves the earlier family in
    // use.
    known_family() = families.front();
    loaded_file() = font_file;
    return true;
}

std::optional<QString> icon_font_family() {
    if (!known_family()) {
        const QString wanted = QString::fromLatin1(ICON_FONT_FAMILY);
        // A miss is not remembered, so a font registered later is still found by the next call.
        if (QFontDatabase::families().contains(wanted)) known_family() = wanted;
    }
    return known_family();
}

}  // namespace pellisar
