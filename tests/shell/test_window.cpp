// The main window's title, its widget tree, the shortcut gate under an open prompt, and
// the empty stand-in it hosts without an editor factory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QKeyEvent>

#include "app/shortcut_gate.h"
#include "app/tool_host_view.h"
#include "app/tool_stub.h"
#include "app/window_title.h"
#include "log_dock/dock_pair.h"
#include "logger/log_view.h"
#include "menus/main_menu.h"
#include "overlay_ui/overlay_prompt.h"
#include "settings/settings_manager.h"
#include "test_window_support.h"
#include "version/app_version.h"

using namespace window_test;

namespace {

// Expected titles take the build's own version through this, so a version bump does not break the
// window tests.
QString version() { return QString::fromStdString(pellisar::get_app_version()); }

TEST(WindowTitle, FillsEveryFieldInOnePass) {
    EXPECT_EQ(pellisar::window_title("Drums", true, "0.1.4"), "Drums* — Talvenmark - Pellisar 0.1.4 Beta");
    EXPECT_EQ(pellisar::window_title("", false, "0.1.4"), "Untitled — Talvenmark - Pellisar 0.1.4 Beta");
    // A name that looks like a placeholder must come out as typed. Filling the fields one after
    // another could rewrite text that an earlier field had put in.
    EXPECT_EQ(pellisar::window_title("{app}", false, "1.0.0"), "{app} — Talvenmark - Pellisar 1.0.0 Beta");
}

TEST(Window, TheProjectTitleIsRebuiltOnlyWhenItChanges) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    EXPECT_EQ(window.windowTitle(), "Untitled — Talvenmark - Pellisar " + version() + " Beta");

    // Attached after the window has opened, so the opening title is not counted.
    QSignalSpy changes(&window, &QWidget::windowTitleChanged);
    window.set_project_title("Drums", true);
    EXPECT_EQ(window.windowTitle(), "Drums* — Talvenmark - Pellisar " + version() + " Beta");
    window.set_project_title("Drums", true);
    window.set_project_title("", false);
    EXPECT_EQ(window.windowTitle(), "Untitled — Talvenmark - Pellisar " + version() + " Beta");
    window.set_project_title("Untitled", false);
    // Four calls, two signals: "Drums*" and then "Untitled". The repeated "Drums" changes nothing,
    // and neither does the literal "Untitled", since the empty name already gave that same title.
    EXPECT_EQ(changes.count(), 2);
}

TEST(Window, TheWidgetTreeCarriesTheNamesTheStyleSheetAddresses) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    EXPECT_EQ(window.objectName(), "MainAppWindow");
    // The window and its central widget share one object name, so a style sheet rule for that name
    // matches both.
    EXPECT_EQ(window.centralWidget()->objectName(), "MainAppWindow");
    EXPECT_EQ(window.tool_host()->status_label()->objectName(), "statusLabel");
    EXPECT_TRUE(window.tool_host()->status_label()->isHidden());
    EXPECT_EQ(window.log_view_pinned()->parentWidget(), window.centralWidget());
    EXPECT_TRUE(window.log_view_detached()->isWindow());
    EXPECT_EQ(window.minimumSize(), QSize(1200, 700));
    EXPECT_FALSE(window.styleSheet().isEmpty());
    EXPECT_FALSE(window.windowIcon().isNull());  // the shipped PNG
}

TEST(ToolHost, TheStatusLineShowsOnlyTrimmedText) {
    pellisar::ToolHostView host;
    host.set_status("  scanning  ");
    EXPECT_EQ(host.status(), "scanning");
    // The host is never shown here, so isVisible() would be false whatever the label did;
    // isHidden() reads the label's own state.
    EXPECT_FALSE(host.status_label()->isHidden());
    host.set_status("   ");
    EXPECT_TRUE(host.status_label()->isHidden());
}

// A window shortcut as the editor binds them, counting its activations.
struct CountedShortcut {
    // The owner becomes the QObject parent of a shortcut that is a plain member here. This object
    // must therefore be destroyed before its owner, which would otherwise delete memory it does
    // not own; the tests declare it after the harness or widget for that.
    CountedShortcut(const char* keys, QWidget* owner) : shortcut(QKeySequence(QString::fromLatin1(keys)), owner) {
        QObject::connect(&shortcut, &QShortcut::activated, [this] { ++activations; });
    }
    QShortcut shortcut;
    int activations = 0;
};

// The prompt is a child of the window and is closed with dismiss(), so its callback can stay
// empty. Callers run deliver() after that, before expecting the window's shortcuts back.
pellisar::OverlayPrompt* open_prompt(QWidget* window) {
    auto* prompt = new pellisar::OverlayPrompt(window);
    prompt->show_prompt("Unsaved Changes", "kick.wav", {{"Cancel", "cancel", "neutral"}}, [](const QString&) {});
    return prompt;
}

TEST(Window, ShortcutsDoNotReachTheDocumentsBehindAPrompt) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    window.activateWindow();
    // Qt matches a shortcut only in the active window, so without activation the key presses below
    // would prove nothing.
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform does not activate windows";
    CountedShortcut undo("Ctrl+Z", window.tool());

    // Shows that the shortcut fires at all; otherwise an unchanged count under the prompt could
    // just mean a dead binding.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo.activations, 1);
    pellisar::OverlayPrompt* prompt = open_prompt(&window);
    // Sent to whichever widget has focus once the prompt is open, as real typing would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo.activations, 1);
    prompt->dismiss();
    deliver();
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo.activations, 2);
}

// The gate itself, fed the event Qt's shortcut map sends.
TEST(ShortcutGate, HoldsBackOnlyTheWindowsShortcutsOutsideTheOpenPrompt) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    pellisar::ShortcutGate gate(&window);
    CountedShortcut undo("Ctrl+Z", window.tool());
    QWidget other;
    CountedShortcut elsewhere("Ctrl+Z", &other);
    // Calls the filter directly, so no active window is needed and the shortcut itself never gets
    // the event. True means the filter stopped it.
    const auto held = [&](QShortcut& shortcut) {
        QShortcutEvent event(shortcut.key(), 0);
        return gate.eventFilter(&shortcut, &event);
    };

    EXPECT_FALSE(held(undo.shortcut));
    pellisar::OverlayPrompt* prompt = open_prompt(&window);
    auto* inside = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), prompt);  // goes with the prompt
    EXPECT_TRUE(held(undo.shortcut));
    EXPECT_FALSE(held(*inside));
    // Same keys and same open prompt, but the owner is another top-level widget: the owner
    // decides, not the key sequence.
    EXPECT_FALSE(held(elsewhere.shortcut));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // An ordinary key press passes even while the prompt is open.
    EXPECT_FALSE(gate.eventFilter(&window, &key));
    prompt->dismiss();
    deliver();
    EXPECT_FALSE(held(undo.shortcut));
}

TEST(StandIn, AWindowWithoutAnEditorFactoryHostsAnEmptyToolThatClosesWithoutAsking) {
    WindowHarness harness;
    MainAppWindow& window = harness.open(true);
    auto* stub = qobject_cast<pellisar::ToolStub*>(window.tool());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->parentWidget(), window.tool_host()->tool_content());
    bool ok = false;
    stub->confirm_unload([&] { ok = true; }, [] { ADD_FAILURE() << "nothing to cancel"; });
    // The answer has to arrive before confirm_unload() returns, as it is read straight away.
    EXPECT_TRUE(ok);
    harness.close_window();
    EXPECT_TRUE(window.cleaned_up());
    // The window object outlives its closing but no longer reports a tool, so `stub` is not used
    // past this point.
    EXPECT_EQ(window.tool(), nullptr);
}

}  // namespace
