#pragma once
// SIGTERM, SIGINT and SIGHUP as requests to the GUI thread: their handler only writes the
// signal's number to one end of a socket pair; a notifier on the other end, read by the
// event loop, emits `received` once per signal that arrived. So `kill`, Ctrl+C in the
// launching terminal, that terminal closing and a session manager's stop reach the
// application's own close. A SIGHUP the process was started ignoring (`nohup`) stays
// ignored: whoever started it asked for it to outlive its terminal.
//
// One instance per process, made on the GUI thread; its destruction gives the signals it
// took their default action back. When the socket pair cannot be made, the signals keep
// their action and `problem()` says why.

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace pellisar {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Empty when the handlers are installed; else the reason they are not.
    const QString& problem() const { return _problem; }

signals:
    void received(int signal_number);

private:
    void _read_pending();
    void _set_action(void (*handler)(int));

    QSocketNotifier* _notifier = nullptr;
    bool _hangup_taken = false;  // SIGHUP was not ignored at start, so it is handled here
    QString _problem;
};

// "SIGTERM", "SIGINT", "SIGHUP", else "signal {n}".
QString signal_name(int signal_number);

}  // namespace pellisar
