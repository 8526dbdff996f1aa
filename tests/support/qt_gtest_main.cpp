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
    pellisar::PellisarApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
