#pragma once
// The bridge that lets any thread hand a line to the log model: emitting log_signal is
// the only thing a caller's thread does; the connection to the model is queued, so the
// line is delivered on the GUI thread's event loop.

#include <QObject>
#include <QString>

namespace pellisar {

class LogEmitter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void log_signal(const QString& message, const QString& level);
};

}  // namespace pellisar
