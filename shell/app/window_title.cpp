/*
 * Builds the title from a format text, copying the literal stretches and looking up each field
 * between braces. Substituted text goes straight to the output, so the scan never sees it.
 */
#include "app/window_title.h"

#include <QRegularExpression>

#include "app_constants/app_constants.h"
#include "app_constants/window_constants.h"

namespace pellisar {

QString window_title(const QString& project, bool dirty, const QString& version) {
    const QString channel_text = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    const auto value_of = [&](const QString& field) -> QString {
        if (field == QLatin1String("project")) {
            return project.isEmpty() ? QString::fromUtf8(WINDOW_TITLE_UNTITLED) : project;
        }
        if (field == QLatin1String("dirty")) return dirty ? QString::fromUtf8(WINDOW_TITLE_DIRTY_MARK) : QString();
        if (field == QLatin1String("app")) return QString::fromUtf8(APP_NAME);
        if (field == QLatin1String("version")) return version;
        if (field == QLatin1String("channel")) {
            // The separating space belongs to the value, so an empty channel leaves no gap.
            return channel_text.isEmpty() ? QString() : QLatin1Char(' ') + channel_text;
        }
        // An unknown field goes back in with its braces, so it stays visible in the title.
        return QLatin1Char('{') + field + QLatin1Char('}');
    };

    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    const QString format = QString::fromUtf8(WINDOW_TITLE_FMT);
    QString title;
    qsizetype copied = 0;
    for (auto it = placeholder.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // With "{project}{dirty} - {app}", the second match starts at 9, where the first ended, so
        // nothing is copied; the third copies " - ".
        title += format.mid(copied, match.capturedStart() - copied);
        title += value_of(match.captured(1));
        copied = match.capturedEnd();
    }
    title += format.mid(copied);
    return title;
}

}  // namespace pellisar
