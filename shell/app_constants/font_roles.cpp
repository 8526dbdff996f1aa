/*
 * Turns the themable font roles into family names and pixel-sized fonts. Keywords are mapped to
 * real families on each call, while other names pass through unchanged. Only the fixed-width probe
 * is remembered, so a theme change shows in the next font built.
 */
#include "app_constants/font_roles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include "app_constants/palette.h"
#include "app_constants/theme_constants.h"

namespace pellisar {

namespace {

bool same_family(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString application_default_family() { return QGuiApplication::font().family(); }

// QFontInfo reports the family Qt actually matched, so a family that is not installed normally
// comes back under another name.
QString resolved_family_of(const QString& requested) { return QFontInfo(QFont(requested)).family(); }

QString probe_mono_family() {
    return choose_mono_family(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                              resolved_family_of);
}

QString role_family(const QString& role) {
    if (role.isEmpty() || role == QLatin1String(FONT_ROLE_SYSTEM)) return application_default_family();
    // This follows the live FONT_MONO role, so a family named there applies here too. font_mono
    // reads its own keywords and never calls back.
    if (role == QLatin1String(FONT_ROLE_SYSTEM_MONO)) return font_mono();
    return role;
}

QFont font_of(const QString& family, int px, bool bold) {
    QFont font(family);
    // Qt refuses a pixel size of zero or less, so 0 or -3 becomes 1.
    font.setPixelSize(px < 1 ? 1 : px);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

}  // namespace

QString choose_mono_family(const QString& system_fixed_family,
                           const std::function<QString(const QString&)>& resolved_family_of) {
    if (!system_fixed_family.isEmpty() && !same_family(system_fixed_family, QLatin1String(MONO_GENERIC_ALIAS))) {
        return system_fixed_family;
    }
    for (const char* candidate : MONO_FAMILY_CANDIDATES) {
        const QString name = QString::fromLatin1(candidate);
        // If "Menlo" resolves to "DejaVu Sans Mono", the names differ and it is skipped; the third
        // candidate then matches itself.
        if (same_family(resolved_family_of(name), name)) return name;
    }
    return system_fixed_family.isEmpty() ? QString::fromLatin1(MONO_FAMILY_LAST_RESORT) : system_fixed_family;
}

QString MonoFamilyCache::get(const std::function<QString()>& probe) {
    // The optional marks whether the probe ran, so even an empty result is kept and not probed
    // again.
    if (!_family) _family = probe();
    return *_family;
}

QString font_app() { return role_family(FONT_APP.get()); }

QString font_header() { return role_family(FONT_HEADER.get()); }

QString font_mono() {
    const QString role = FONT_MONO.get();
    if (!role.isEmpty() && role != QLatin1String(FONT_ROLE_SYSTEM_MONO)) {
        return role == QLatin1String(FONT_ROLE_SYSTEM) ? application_default_family() : role;
    }
    // The generic alias in a style sheet makes Qt fill its alias table at first paint,
    // a noticeable pause; probing once for a concrete family avoids it.
    static MonoFamilyCache cache;
    return cache.get(probe_mono_family);
}

QFont font_app_px(int px, bool bold) { return font_of(font_app(), px, bold); }

QFont font_header_px(int px, bool bold) { return font_of(font_header(), px, bold); }

QFont font_mono_px(int px, bool bold) { return font_of(font_mono(), px, bold); }

}  // namespace pellisar
