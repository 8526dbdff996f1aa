// SIGTERM, SIGINT and SIGHUP reach the event loop: each signal raised while the handlers
// are installed comes out of `received` once, on the GUI thread, with its number, also
// several raised before the loop runs; once the object is gone each has its default action
// again. A SIGHUP ignored when the handlers are installed (as `nohup` starts a program)
// stays ignored.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <vector>

#include "app/termination_signals.h"

namespace {

using pellisar::TerminationSignals;

std::vector<int> received_while(TerminationSignals& handlers, const std::vector<int>& raised, size_t expected) {
    std::vector<int> received;
    bool on_gui_thread = true;
    const QMetaObject::Connection connection =
        QObject::connect(&handlers, &TerminationSignals::received, [&](int number) {
            on_gui_thread = on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
            received.push_back(number);
        });
    for (int number : raised) std::raise(number);
    QElapsedTimer clock;
    clock.start();
    while (received.size() < expected && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(connection);
    EXPECT_TRUE(on_gui_thread);
    return received;
}

TEST(TerminationSignals, EachSignalReachesTheLoopOnceAndTheDefaultsComeBack) {
    {
        TerminationSignals handlers;
        ASSERT_TRUE(handlers.problem().isEmpty()) << handlers.problem().toStdString();
        EXPECT_EQ(received_while(handlers, {SIGTERM}, 1), (std::vector<int>{SIGTERM}));
        EXPECT_EQ(received_while(handlers, {SIGINT, SIGTERM}, 2), (std::vector<int>{SIGINT, SIGTERM}));
        EXPECT_EQ(received_while(handlers, {SIGHUP}, 1), (std::vector<int>{SIGHUP}));
        EXPECT_EQ(received_while(handlers, {SIGHUP, SIGINT}, 2), (std::vector<int>{SIGHUP, SIGINT}));
    }
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        ::sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << pellisar::signal_name(number).toStdString();
    }
}

TEST(TerminationSignals, AHangupIgnoredAtStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, nullptr), 0);
    {
        TerminationSignals handlers;
        ASSERT_TRUE(handlers.problem().isEmpty()) << handlers.problem().toStdString();
        // The SIGTERM after it shows the SIGHUP left nothing to read.
        EXPECT_EQ(received_while(handlers, {SIGHUP, SIGTERM}, 1), (std::vector<int>{SIGTERM}));
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGHUP, &fallback, nullptr);
}

}  // namespace
