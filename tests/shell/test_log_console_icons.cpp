// The log console's buttons draw their glyphs when the main window starts the way the
// application starts it: in a fresh process, where the icon font is registered only by
// the window itself. Fonts stay registered for the whole process, so the check runs in a
// child process of this test executable that starts nothing else first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include "icons/icon_font.h"
#include "logger/log_view.h"
#include "test_window_support.h"

namespace {

constexpr char CHILD_FLAG[] = "PELLISAR_LOG_ICON_CHILD";
constexpr char CHILD_TEST[] = "LogConsoleIcons.InAFreshProcessEveryButtonDrawsItsGlyph";

bool draws_something(const QIcon& icon) {
    if (icon.isNull()) return false;
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

}  // namespace

// Runs only as the child started by the test below.
TEST(LogConsoleIcons, InAFreshProcessEveryButtonDrawsItsGlyph) {
    if (qEnvironmentVariableIsEmpty(CHILD_FLAG)) GTEST_SKIP() << "runs in the child process of the test below";
    if (pellisar::icon_font_family()) GTEST_SKIP() << "the icon font is installed system-wide";

    window_test::WindowHarness harness;
    pellisar::MainAppWindow& window = harness.open(true);
    for (pellisar::LogView* view : {window.log_view_detached(), window.log_view_pinned()}) {
        const char* mode = view->is_pinned() ? "docked" : "detached";
        for (QPushButton* button : {view->pin_btn, view->clear_btn, view->copy_btn, view->save_btn})
            EXPECT_TRUE(draws_something(button->icon())) << mode << ": " << button->toolTip().toStdString();
    }
}

TEST(LogConsoleIcons, StartedLikeTheApplicationTheConsoleShowsItsIcons) {
    if (!qEnvironmentVariableIsEmpty(CHILD_FLAG)) GTEST_SKIP();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_FLAG), QStringLiteral("1"));
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(CHILD_TEST)});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains(QStringLiteral("[  SKIPPED ]"))) GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
