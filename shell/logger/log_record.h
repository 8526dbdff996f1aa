#pragma once
// One log record and the line form that the view, the log file and the export share.

#include <QString>

namespace pellisar {

struct LogRecord {
    QString level;      // "INFO", "WARN" or "ERROR"
    QString timestamp;  // local time of delivery, "yyyy-MM-dd HH:mm:ss"
    QString message;    // may hold line breaks (a traceback is one record)
};

// "[{ts}] [{level}] {msg}".
QString log_line(const LogRecord& record);

// The level itself when it is exactly "INFO", "WARN" or "ERROR" (case-sensitive),
// else "INFO".
QString normalized_log_level(const QString& level);

}  // namespace pellisar
