/*
 * A signal's number travels as one byte from the handler through a socket pair to a notifier,
 * whose slot drains the pair on the event loop and emits once per byte: SIGTERM, 15 on Linux,
 * arrives as received(15). The handler has no object to work on, so both descriptors are
 * file-level state, and read_fd also marks that an instance is active. Construction readies the
 * pair before it installs the handler, and destruction takes the handler away before it closes the
 * pair.
 */
#include "app/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace pellisar {
namespace {

constexpr int ALWAYS_HANDLED_SIGNALS[] = {SIGTERM, SIGINT};

// The handler's end of the pair; -1 while no handler is installed.
volatile sig_atomic_t wake_fd = -1;
int read_fd = -1;

extern "C" void wake_event_loop(int signal_number) {
    // The interrupted code may be about to read errno, which a failing write would overwrite.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: with the pair full, a wake-up is already pending and this one is
    // dropped rather than blocking the interrupted thread.
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &byte, 1);
    errno = saved_errno;
}

bool set_flags(int fd) {
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    // Without O_NONBLOCK the read loop in _read_pending would block the GUI thread once the pair
    // is drained.
    return status != -1 && descriptor != -1 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != -1 &&
           ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) != -1;
}

void set_termination_action(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

bool hangup_ignored() {
    struct sigaction now {};
    return ::sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void close_pair(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] != -1) ::close(fds[i]);
        fds[i] = -1;
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (read_fd != -1) {
        _problem = QStringLiteral("they are handled already");
        return;
    }
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 || !set_flags(fds[0]) || !set_flags(fds[1])) {
        // The error text is taken before close_pair, since close may change errno.
        _problem = QString::fromLocal8Bit(std::strerror(errno));
        close_pair(fds);
        return;
    }
    read_fd = fds[0];
    wake_fd = fds[1];
    _notifier = new QSocketNotifier(read_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_read_pending);
    // This must be asked before _set_action replaces the inherited SIG_IGN.
    _hangup_taken = !hangup_ignored();
    _set_action(&wake_event_loop);
}

TerminationSignals::~TerminationSignals() {
    // No notifier means this instance installed nothing; the descriptors may belong to another one
    // and must stay open.
    if (!_notifier) return;
    _set_action(SIG_DFL);
    delete _notifier;
    int fds[2] = {read_fd, static_cast<int>(wake_fd)};
    wake_fd = -1;
    read_fd = -1;
    close_pair(fds);
}

void TerminationSignals::_set_action(void (*handler)(int)) {
    for (int signal_number : ALWAYS_HANDLED_SIGNALS) set_termination_action(signal_number, handler);
    if (_hangup_taken) set_termination_action(SIGHUP, handler);
}

void TerminationSignals::_read_pending() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(read_fd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) emit received(bytes[i]);
    }
}

QString signal_name(int signal_number) {
    if (signal_number == SIGTERM) return QStringLiteral("SIGTERM");
    if (signal_number == SIGINT) return QStringLiteral("SIGINT");
    if (signal_number == SIGHUP) return QStringLiteral("SIGHUP");
    return QStringLiteral("signal %1").arg(signal_number);
}

}  // namespace pellisar
