// The editor widget's host hooks as the window drives them: the ready line and the launch
// update check, the stored view preferences, the log button, and the main menu's choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <any>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "app/tool_host_view.h"
#include "bridge_test_support.h"
#include "log_dock/dock_pair.h"
#include "logger/log_view.h"
#include "main/editor_overlays.h"
#include "main/modal_job_runner.h"
#include "main/pellisar_tool_probe.h"
#include "main/view_preferences.h"
#include "menus/main_menu.h"
#include "overlay_ui/overlay_prompt.h"
#include "settings/settings_manager.h"
#include "test_window_support.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;

namespace {

class PellisarToolTest : public ::testing::Test {
protected:
    pellisar::PellisarTool& open(const Json& settings = Json::object()) {
        if (!settings.empty()) harness.write_settings(settings);
        MainAppWindow& window = harness.open_with(pellisar::make_pellisar_tool);
        auto* tool = qobject_cast<pellisar::PellisarTool*>(window.tool());
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    WindowHarness harness;
};

TEST_F(PellisarToolTest, LoadsReportsReadyAndClosesWithoutAsking) {
    pellisar::PellisarTool& tool = open();
    // The shipped logo parses, so nothing is said about it.
    for (const std::string& line : harness.messages()) EXPECT_EQ(line.find("logo_vector.svg"), std::string::npos);
    const int ready = harness.index_of("Pellisar ready.");
    EXPECT_GT(ready, harness.index_of("Welcome to Pellisar"));
    EXPECT_FALSE(probe(tool).launch_check_scheduled());  // this build has no update address

    bool ok = false;
    tool.confirm_unload([&] { ok = true; }, [] { ADD_FAILURE() << "nothing to cancel"; });
    EXPECT_TRUE(ok);
    harness.close_window();
    EXPECT_TRUE(harness.window->cleaned_up());
    EXPECT_TRUE(harness.saved_settings()["tool_state"].is_object());
}

// A SIGTERM asks the window to close while a modal job runs: the job is cancelled first.
// A job that stops at its token ends within the bound; one that never looks at it (held
// here by the test) is waited on no longer than the bound (shortened here), and the job's
// card stops waiting for it. Either way the card says "cancelled", the editor is not
// deleted under the job's wait, the window then closes, and the editor is deleted without
// waiting for a job still running, which ends later on its own and reaches nothing of
// the editor.
TEST_F(PellisarToolTest, ASignalDuringAJobNeitherWaitsPastTheBoundNorDeletesTheEditorUnderTheJobsWait) {
    struct Case {
        const char* job;
        bool heeds_its_token;
        int unload_wait_ms;
    };
    for (const Case& c : {Case{"a job that stops at its token", true, 20000},
                          Case{"a job that never looks at its token", false, 0}}) {
        SCOPED_TRACE(c.job);
        WindowHarness local;
        auto* tool = qobject_cast<pellisar::PellisarTool*>(local.open_with(pellisar::make_pellisar_tool).tool());
        ASSERT_NE(tool, nullptr);
        probe(tool).set_unload_wait_ms(c.unload_wait_ms);
        const QPointer<pellisar::PellisarTool> editor(tool);
        struct Held {
            bridge_fixture::Latch release;
            std::atomic<bool> ended{false};
        };
        auto held = std::make_shared<Held>();
        MainAppWindow* window = local.window.get();
        QTimer::singleShot(0, window, [window] { window->on_termination_signal(SIGTERM); });
        const bool heeds = c.heeds_its_token;
        const pellisar::ModalJobOutcome outcome = probe(tool).job_runner()->run_modal_job(
            QStringLiteral("Reverb"), QString(),
            [held, heeds](const pellisar::CancelToken& token, const pellisar::JobProgressFn&) -> std::any {
                if (heeds) {
                    for (int ms = 0; ms < 10000 && !token.cancelled(); ++ms)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    held->ended = true;
                    token.check("Reverb");
                    return {};
                }
                held->release.wait(10000);
                held->ended = true;
                return {};
            });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, "cancelled");
        EXPECT_FALSE(editor.isNull()) << "deleted under the job's wait";
        EXPECT_TRUE(bridge_fixture::process_until([&] { return local.window->cleaned_up(); }));
        deliver();  // the editor's deferred deletion
        EXPECT_TRUE(editor.isNull());
        EXPECT_EQ(held->ended, c.heeds_its_token) << "the editor waited for the job";
        held->release.open();
        // The job's runnable holds its work until it is deleted, after its run.
        EXPECT_TRUE(bridge_fixture::process_until([&] { return held.use_count() == 1; }));
        EXPECT_TRUE(held->ended);
    }
}

TEST_F(PellisarToolTest, TheToolStateRoundTripsThroughTheSetting) {
    pellisar::PellisarTool& tool = open({{"tool_state",
                                      {{"canvas_dark_mode", true},
                                       {"time_format", "samples"},
                                       {"snap_zero_crossing", true},
                                       {"minimap_visible", "yes"}}}});
    const Json state = probe(tool).view_prefs()._get_tool_state();
    EXPECT_EQ(state, Json({{"canvas_dark_mode", true},
                           {"time_format", "samples"},
                           {"snap_zero_crossing", true},
                           {"minimap_visible", true}}));
    emit probe(tool).main_menu()->dark_mode_toggled(false);
    tool.on_unload();
    EXPECT_EQ(harness.window->settings().get("tool_state")["canvas_dark_mode"], false);
}

// The stored flags are read by their truth value: numbers by being non-zero, texts and
// lists by being non-empty, null as false; a missing key takes its default.
TEST_F(PellisarToolTest, TheToolStatesFlagsAreReadAsTruthValues) {
    pellisar::PellisarTool& tool = open();
    const struct {
        Json stored;
        bool flag;
    } cases[] = {
        {true, true}, {1, true}, {"yes", true}, {Json::array({0}), true}, {0.5, true},
        {false, false}, {0, false}, {"", false}, {nullptr, false}, {Json::array(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        probe(tool).view_prefs()._set_tool_state(
            {{"canvas_dark_mode", c.stored}, {"snap_zero_crossing", c.stored}, {"minimap_visible", c.stored}});
        const Json state = probe(tool).view_prefs()._get_tool_state();
        EXPECT_EQ(state["canvas_dark_mode"], c.flag);
        EXPECT_EQ(state["snap_zero_crossing"], c.flag);
        EXPECT_EQ(state["minimap_visible"], c.flag);
        EXPECT_EQ(probe(tool).toolbar()->snap_btn->isChecked(), c.flag);
    }
    probe(tool).view_prefs()._set_tool_state({{"time_format", "frames"}});
    EXPECT_EQ(probe(tool).view_prefs()._get_tool_state(), Json({{"canvas_dark_mode", false},
                                                         {"time_format", "hms"},
                                                         {"snap_zero_crossing", false},
                                                         {"minimap_visible", false}}));
}

TEST_F(PellisarToolTest, TheLaunchCheckIsScheduledOnlyWhenEnabledAndConfigured) {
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
        pellisar::PellisarTool tool(window.context(), window.tool_host()->tool_content(), addresses);
        tool.on_load();
        EXPECT_EQ(probe(tool).launch_check_scheduled(), c.scheduled) << c.enabled << " " << c.address;
        tool.on_unload();
        EXPECT_FALSE(probe(tool).launch_check_scheduled());
    }
}

TEST_F(PellisarToolTest, TheLogButtonFollowsTheConsole) {
    pellisar::PellisarTool& tool = open({{"log_view_pinned", true}, {"log_view_visible", true}});
    QCoreApplication::processEvents();  // the first turn of the loop syncs the button
    EXPECT_TRUE(probe(tool).log_button()->isChecked());

    probe(tool).log_button()->click();
    EXPECT_FALSE(harness.window->context().logger_visible());
    harness.window->dock_pair().switch_to(false, false);
    probe(tool).log_button()->click();
    EXPECT_TRUE(harness.window->log_view_detached()->isVisible());
    harness.window->log_view_detached()->close();  // the detached window's close box
    EXPECT_FALSE(probe(tool).log_button()->isChecked());
}

TEST_F(PellisarToolTest, MenuChoicesAreHandledOrReported) {
    pellisar::PellisarTool& tool = open();
    pellisar::MainMenu* menu = probe(tool).main_menu();
    // Open Audio shows the Open dialog, which the user cancels.
    bool dialog_shown = false;
    QTimer cancel_dialog;
    cancel_dialog.setInterval(20);
    QObject::connect(&cancel_dialog, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog_shown = true;
            dialog->reject();
        }
    });
    cancel_dialog.start();
    emit menu->file_action("open_audio", "");
    cancel_dialog.stop();
    EXPECT_TRUE(dialog_shown);
    emit menu->file_action("defragment", "");
    emit menu->audio_device_selected("");
    emit menu->buffer_size_selected(256);
    emit menu->fit_to_content_requested();
    const std::vector<std::string> lines = harness.lines();
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"WARN Unknown file action: defragment",
                                              "INFO Output device: System Default", "INFO Buffer size: 256 frames",
                                              "INFO Fit to Content: nothing on the canvas yet."}));
    EXPECT_TRUE(harness.window->settings().get("audio_device_name").is_null());
    EXPECT_EQ(harness.window->settings().get("audio_buffer_size"), 256);
}

TEST_F(PellisarToolTest, AnUpdateResultWithADownloadOffersBothButtons) {
    pellisar::PellisarTool& tool = open();
    emit probe(tool).main_menu()->update_result("Update Available", "A newer version (v9.0.0) is available!",
                                         "https://example.invalid/download");
    auto* prompt = harness.window->findChild<pellisar::OverlayPrompt*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->is_shown());
    ASSERT_NE(prompt->primary_button(), nullptr);
    EXPECT_EQ(prompt->primary_button()->text(), "DOWNLOAD UPDATE");
    prompt->dismiss();
}

}  // namespace

// Open User Folder says it opened the folder only when the desktop did; a desktop that
// refused and a missing folder both give the WARN line.
TEST_F(PellisarToolTest, OpenUserFolderLogsWhatTheDesktopDid) {
    pellisar::PellisarTool& tool = open();
    const std::string folder = harness.user_folder().string();
    struct Case {
        const char* what;
        bool desktop_opens;
        bool remove_folder;
        std::string line;
        int calls;
    };
    const Case cases[] = {
        {"opened", true, false, "INFO Opened user folder: " + folder, 1},
        {"desktop refused", false, false, "WARN User folder not found: " + folder, 1},
        {"folder missing", true, true, "WARN User folder not found: " + folder, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        probe(tool).overlays().set_folder_opener([&](const QUrl&) {
            ++calls;
            return c.desktop_opens;
        });
        if (c.remove_folder) fs::remove_all(harness.user_folder());
        const size_t before = harness.lines().size();
        probe(tool).overlays()._open_user_folder();
        const std::vector<std::string> lines = harness.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(calls, c.calls);
    }
}
