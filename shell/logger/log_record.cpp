/*
 * Renders a record in its shared text form and folds unknown levels into INFO, so that a level
 * such as "DEBUG" is filtered and coloured as INFO.
 */
#include "logger/log_record.h"

#include "app_constants/services_constants.h"

namespace pellisar {

QString log_line(const LogRecord& record) {
    return QStringLiteral("[%1] [%2] %3").arg(record.timestamp, record.level, record.message);
}

QString normalized_log_level(const QString& level) {
    if (level == QLatin1String(LOG_LEVEL_WARN)) return QString::fromLatin1(LOG_LEVEL_WARN);
    if (level == QLatin1String(LOG_LEVEL_ERROR)) return QString::fromLatin1(LOG_LEVEL_ERROR);
    return QString::fromLatin1(LOG_LEVEL_INFO);
}

}  // namespace pellisar
