// GoogleTest entry point for tests that need a QApplication (run offscreen). The
// application is the editor's own, so exceptions escaping event handlers reach the same
// last-resort hook as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "app/pellisar_application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(false);
#ifdef PELLISAR_TESTS_ON_GLIB_DISPATCHER
    // Under ThreadSanitizer. Qt is not instrumented, so the sanitizer cannot see the lock
    // that orders a queued call's event between the posting thread and this one; it sees
    // that order only through the descriptor the glib dispatcher writes with each post and
    // reads before it sends the posted events. The Unix dispatcher the application picks
    // writes it only when the thread is not woken yet, and reads it after sending them,
    // so every handover through a queued signal would be reported. An empty QT_NO_GLIB
    // keeps Qt's glib dispatcher, and the application leaves a variable that is set as it is.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "");
#endif
    pellisar::PellisarApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
