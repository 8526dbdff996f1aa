/*
 * Assembles style sheet text from name and value pairs; values go in unescaped, so callers must
 * pass valid ones.
 */
#include "theme/qss_text.h"

namespace pellisar {

QString qss_declarations(std::initializer_list<std::pair<const char*, QString>> declarations) {
    QString text;
    for (const auto& [name, value] : declarations) {
        // The space goes before each declaration but the first, so two pairs give "a: 1; b: 2;"
        // with no space at the end.
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += QLatin1String(name) + QLatin1String(": ") + value + QLatin1Char(';');
    }
    return text;
}

QString qss_rule(const QString& selector, std::initializer_list<std::pair<const char*, QString>> declarations) {
    return selector + QLatin1String(" { ") + qss_declarations(declarations) + QLatin1String(" }\n");
}

QString qss_quoted_family(const QString& family) {
    QString clean = family;
    clean.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return QLatin1Char('\'') + clean + QLatin1Char('\'');
}

QString qss_border(const ColorEntry& colour) { return QLatin1String("1px solid ") + colour.text(); }

QString px(int n) { return QString::number(n) + QLatin1String("px"); }

}  // namespace pellisar
