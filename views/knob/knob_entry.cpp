#include "knob/knob_entry.h"

#include <QRegularExpression>

#include <cmath>

namespace pellisar {

namespace {

QString without_unit(const QString& text, const QString& unit) {
    const QString bare_unit = unit.trimmed();
    // The exact unit is tried first, then its trimmed form: with the unit " ms", both "20 ms" and
    // "20ms" leave "20".
    if (!unit.isEmpty() && text.endsWith(unit)) return text.chopped(unit.size());
    if (!bare_unit.isEmpty() && text.endsWith(bare_unit)) return text.chopped(bare_unit.size());
    return text;
}

const QRegularExpression& plain_decimal() {
    // Digits are needed on at least one side of the point: "5." and ",5" match, a lone "." does
    // not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+[.,]?[0-9]*|[.,][0-9]+)$"));
    return pattern;
}

}  // namespace

QString knob_readout_text(double value, bool is_int, int decimals, const QString& unit) {
    QString number = QString::number(value, 'f', is_int ? 0 : decimals);
    // -0.004 at two decimals would read "-0.00".
    if (number.startsWith(QLatin1Char('-')) && number.toDouble() == 0.0) number.remove(0, 1);
    return number + unit;
}

std::optional<double> parse_knob_entry(const QString& text, const QString& unit) {
    QString number = without_unit(text.trimmed(), unit).trimmed();
    if (!plain_decimal().match(number).hasMatch()) return std::nullopt;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A run of digits too large for a double passes the pattern and is refused here.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace pellisar
