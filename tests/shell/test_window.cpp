// The main window's title, its widget tree, the shortcut gate under an open prompt, and
// the stand-in editor it hosts.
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

QString version() { return QString::fromStdString(pellisar::get_app_version()); }

TEST(WindowTitle, FillsEveryFieldInOnePass) {
    EXPECT_EQ(pellisar::window_title("Drums", true, "0.1.4"), "Drums* — Talvenmark - Pellisar 0.1.4 Beta");
    EXPECT_EQ(pellisar::window_title("", false, "0.1.4"), "Untitled — Talvenmark - Pellisar 0.1.4 Beta");
    EXPECT_EQ(pellisar::window_title("{app}", false, "1.0.0"), "{app} — Talvenmark - Pellisar 1.0.0 Beta");
}

TEST(Window, TheProjectTitleIsRebuiltOnlyWhenItChanges) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    EXPECT_EQ(window.windowTitle(), "Untitled — Talvenmark - Pellisar " + version() + " Beta");

    QSignalSpy changes(&window, &QWidget::windowTitleChanged);
    window.set_project_title("Drums", true);
    EXPECT_EQ(window.windowTitle(), "Drums* — Talvenmark - Pellisar " + version() + " Beta");
    window.set_project_title("Drums", true);
    window.set_project_title("", false);
    EXPECT_EQ(window.windowTitle(), "Untitled — Talvenmark - Pellisar " + version() + " Beta");
    window.set_project_title("Untitled", false);
    EXPECT_EQ(changes.count(), 2);
}

TEST(Window, TheWidgetTreeCarriesTheNamesTheStyleSheetAddresses) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    EXPECT_EQ(window.objectName(), "MainAppWindow");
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
    EXPECT_FALSE(host.status_label()->isHidden());
    host.set_status("   ");
    EXPECT_TRUE(host.status_label()->isHidden());
}

// A window shortcut as the editor binds them, counting its activations.
struct CountedShortcut {
    CountedShortcut(const char* keys, QWidget* owner) : shortcut(QKeySequence(QString::fromLatin1(keys)), owner) {
        QObject::connect(&shortcut, &QShortcut::activated, [this] { ++activations; });
    }
    QShortcut shortcut;
    int activations = 0;
};

pellisar::OverlayPrompt* open_prompt(QWidget* window) {
    auto* prompt = new pellisar::OverlayPrompt(window);
    prompt->show_prompt("Unsaved Changes", "kick.wav", {{"Cancel", "cancel", "neutral"}}, [](const QString&) {});
    return prompt;
}

TEST(Window, ShortcutsDoNotReachTheDocumentsBehindAPrompt) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform does not activate windows";
    CountedShortcut undo("Ctrl+Z", window.tool());

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo.activations, 1);
    pellisar::OverlayPrompt* prompt = open_prompt(&window);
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
    const auto held = [&](QShortcut& shortcut) {
        QShortcutEvent event(shortcut.key(), 0);
        return gate.eventFilter(&shortcut, &event);
    };

    EXPECT_FALSE(held(undo.shortcut));
    pellisar::OverlayPrompt* prompt = open_prompt(&window);
    auto* inside = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), prompt);  // goes with the prompt
    EXPECT_TRUE(held(undo.shortcut));
    EXPECT_FALSE(held(*inside));
    EXPECT_FALSE(held(elsewhere.shortcut));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(gate.eventFilter(&window, &key));
    prompt->dismiss();
    deliver();
    EXPECT_FALSE(held(undo.shortcut));
}

class StubTest : public ::testing::Test {
protected:
    pellisar::ToolStub& open(const Json& settings = Json::object()) {
        if (!settings.empty()) harness.write_settings(settings);
        MainAppWindow& window = harness.open(true);
        auto* stub = qobject_cast<pellisar::ToolStub*>(window.tool());
        EXPECT_NE(stub, nullptr);
        return *stub;
    }
    WindowHarness harness;
};

TEST_F(StubTest, LoadsReportsReadyAndClosesWithoutAsking) {
    pellisar::ToolStub& stub = open();
    // The shipped logo parses, so nothing is said about it.
    for (const std::string& line : harness.messages()) EXPECT_EQ(line.find("logo_vector.svg"), std::string::npos);
    const int ready = harness.index_of("Pellisar ready.");
    EXPECT_GT(ready, harness.index_of("Welcome to Pellisar"));
    EXPECT_FALSE(stub.launch_check_scheduled());  // this build has no update address

    bool ok = false;
    stub.confirm_unload([&] { ok = true; }, [] { ADD_FAILURE() << "nothing to cancel"; });
    EXPECT_TRUE(ok);
    harness.close_window();
    EXPECT_TRUE(harness.window->cleaned_up());
    EXPECT_TRUE(harness.saved_settings()["tool_state"].is_object());
}

TEST_F(StubTest, TheToolStateRoundTripsThroughTheSetting) {
    pellisar::ToolStub& stub = open({{"tool_state",
                                      {{"canvas_dark_mode", true},
                                       {"time_format", "samples"},
                                       {"snap_zero_crossing", true},
                                       {"minimap_visible", "yes"}}}});
    const Json state = stub._get_tool_state();
    EXPECT_EQ(state, Json({{"canvas_dark_mode", true},
                           {"time_format", "samples"},
                           {"snap_zero_crossing", true},
                           {"minimap_visible", false}}));
    emit stub.main_menu()->dark_mode_toggled(false);
    stub.on_unload();
    EXPECT_EQ(harness.window->settings().get("tool_state")["canvas_dark_mode"], false);
}

TEST_F(StubTest, TheLaunchCheckIsScheduledOnlyWhenEnabledAndConfigured) {
    struct Case {
        bool enabled;
        const char* address;
        bool scheduled;
    };
    for (const Case& c : {Case{true, "https://example.invalid/version.json", true},
                          Case{false, "https://example.invalid/version.json", false}, Case{true, "", false}}) {
        WindowHarness local;
        local.write_settings({{"check_updates_on_launch", c.enabled}});
        MainAppWindow& window = local.open();
        pellisar::MenuAddresses addresses;
        addresses.update_check = QString::fromLatin1(c.address);
        pellisar::ToolStub stub(window.context(), window.tool_host()->tool_content(), addresses);
        stub.on_load();
        EXPECT_EQ(stub.launch_check_scheduled(), c.scheduled) << c.enabled << " " << c.address;
        stub.on_unload();
        EXPECT_FALSE(stub.launch_check_scheduled());
    }
}

TEST_F(StubTest, TheLogButtonFollowsTheConsole) {
    pellisar::ToolStub& stub = open({{"log_view_pinned", true}, {"log_view_visible", true}});
    QCoreApplication::processEvents();  // the first turn of the loop syncs the button
    EXPECT_TRUE(stub.log_button()->isChecked());

    stub.log_button()->click();
    EXPECT_FALSE(harness.window->context().logger_visible());
    harness.window->dock_pair().switch_to(false, false);
    stub.log_button()->click();
    EXPECT_TRUE(harness.window->log_view_detached()->isVisible());
    harness.window->log_view_detached()->close();  // the detached window's close box
    EXPECT_FALSE(stub.log_button()->isChecked());
}

TEST_F(StubTest, MenuChoicesAreHandledOrReported) {
    pellisar::ToolStub& stub = open();
    pellisar::MainMenu* menu = stub.main_menu();
    emit menu->file_action("open_audio", "");
    emit menu->file_action("defragment", "");
    emit menu->audio_device_selected("");
    emit menu->buffer_size_selected(256);
    emit menu->fit_to_content_requested();
    const std::vector<std::string> lines = harness.lines();
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "INFO File action 'open_audio' is not available: this build hosts no audio editor yet.",
                        "WARN Unknown file action: defragment", "INFO Output device: System Default",
                        "INFO Buffer size: 256 frames", "INFO Fit to Content: nothing on the canvas yet."}));
    EXPECT_TRUE(harness.window->settings().get("audio_device_name").is_null());
    EXPECT_EQ(harness.window->settings().get("audio_buffer_size"), 256);
}

TEST_F(StubTest, AnUpdateResultWithADownloadOffersBothButtons) {
    pellisar::ToolStub& stub = open();
    emit stub.main_menu()->update_result("Update Available", "A newer version (v9.0.0) is available!",
                                         "https://example.invalid/download");
    auto* prompt = harness.window->findChild<pellisar::OverlayPrompt*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->is_shown());
    ASSERT_NE(prompt->primary_button(), nullptr);
    EXPECT_EQ(prompt->primary_button()->text(), "DOWNLOAD UPDATE");
    prompt->dismiss();
}

}  // namespace
