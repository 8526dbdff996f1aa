// The close flow and the final cleanup: confirmation through the editor, one cleanup per
// close on the next turn of the event loop, a close while the answer or a signal's close
// is awaited, the persisted window and console state, the settings saved and the log file
// closed last, and the failures on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <QCoreApplication>

#include "log_dock/dock_pair.h"
#include "logger/log_manager.h"
#include "logger/log_view.h"
#include "settings/settings_manager.h"
#include "test_window_support.h"

using namespace window_test;

namespace {

// close() returns false although nothing is unsaved: the answer confirms the quit, but the window
// goes away only on a later pass through the event loop. The state is therefore checked on both
// sides of a single processEvents().
TEST(Shutdown, NothingUnsavedClosesOnTheNextTurnWithOneCleanup) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();

    EXPECT_FALSE(window.close());  // the editor answered; the close itself comes next turn
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.quit_confirmed());
    EXPECT_FALSE(window.cleaned_up());

    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.cleaned_up());
    // The whole vector is compared rather than counted, which fixes the order and rules out a
    // second question or a second unload during the confirmed close.
    EXPECT_EQ(harness.script.calls,
              (std::vector<std::string>{"constructed", "on_load", "confirm_unload", "on_unload"}));
    // A completed unload leaves no tool behind, whereas one that throws keeps it mounted, as
    // AFailingUnloadIsReportedAndTheCleanupGoesOn checks.
    EXPECT_EQ(window.tool(), nullptr);
    EXPECT_FALSE(window.log_manager().has_file());
}

TEST(Shutdown, WindowAndConsoleStateAreSavedAndTheLogHoldsTheUnloadLines) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    window.dock_pair().on_pin_toggled(true);  // the console shown, docked
    harness.close_window();

    const Json saved = harness.saved_settings();
    // A first launch writes null for this key, so a string here shows that the close filled it in.
    EXPECT_TRUE(saved["window_geometry"].is_string());
    EXPECT_FALSE(saved["window_geometry"].get<std::string>().empty());
    // Nothing in the test maximizes the window; true comes from a first launch opening maximized.
    EXPECT_EQ(saved["window_is_maximized"], true);
    EXPECT_EQ(saved["window_is_fullscreen"], false);
    EXPECT_EQ(saved["log_view_pinned"], true);
    EXPECT_EQ(saved["log_view_visible"], true);
    EXPECT_TRUE(saved["log_window_geometry"].is_string());

    const std::string log = read_text(harness.log_file());
    EXPECT_NE(log.find("[INFO] Welcome to Pellisar"), std::string::npos);
    // The line can reach the file only if the log is still open while the editor unloads, so
    // closing the log must stay behind the unload.
    EXPECT_NE(log.find("[INFO] tool unloaded"), std::string::npos);
}

TEST(Shutdown, TheNextStartShowsTheDockedConsoleItWasClosedWith) {
    WindowHarness harness;
    // No reference to this window is kept, because the reset below destroys it; the second open()
    // starts from the settings the first run left.
    harness.open().dock_pair().on_pin_toggled(true);
    harness.close_window();
    harness.window.reset();
    deliver();

    MainAppWindow& again = harness.open();
    EXPECT_TRUE(again.dock_pair().is_pinned());
    EXPECT_EQ(again.log_view(), again.log_view_pinned());
    // isHidden() reads the widget's own flag, while isVisible() would also depend on whether its
    // parents are shown.
    EXPECT_FALSE(again.log_view_pinned()->isHidden());
    // The settings now hold a geometry, so the first-launch rule can no longer be what maximizes
    // the window; the saved state has to do it.
    EXPECT_TRUE(again.isMaximized());
}

TEST(Shutdown, CancelLeavesTheWindowOpenWithNothingWritten) {
    WindowHarness harness;
    // With this set the editor does not answer by itself; the test answers later through held_ok
    // or held_cancel.
    harness.script.hold_confirmation = true;
    MainAppWindow& window = harness.open();
    // Work left over from the start gets its turn before the snapshot, so that it is not mistaken
    // for an effect of the cancelled close.
    QCoreApplication::processEvents();
    const std::string settings_before = read_text(harness.settings_file());
    // The start may leave a flush scheduled, so the flag is compared with its earlier value and
    // not with false.
    const bool flush_was_pending = window.settings().flush_pending();

    EXPECT_FALSE(window.close());
    ASSERT_TRUE(harness.script.held_cancel);
    harness.script.held_cancel();
    QCoreApplication::processEvents();

    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.quit_confirmed());
    EXPECT_FALSE(window.cleaned_up());
    EXPECT_EQ(read_text(harness.settings_file()), settings_before);
    EXPECT_EQ(window.settings().flush_pending(), flush_was_pending);
    EXPECT_TRUE(window.log_manager().has_file());
    EXPECT_NE(window.tool(), nullptr);
}

TEST(Shutdown, ALaterConfirmationClosesFromOutsideTheCloseEvent) {
    WindowHarness harness;
    harness.script.hold_confirmation = true;
    MainAppWindow& window = harness.open();

    window.close();
    // A full turn without an answer must leave the window open; only held_ok() may set the close
    // going.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    harness.script.held_ok();  // as the prompt's Discard All would, long after the event
    QCoreApplication::processEvents();

    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.cleaned_up());
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "on_unload"), 1);
}

TEST(Shutdown, ACloseWhileTheAnswerIsAwaitedAsksNothingNew) {
    WindowHarness harness;
    harness.script.hold_confirmation = true;
    MainAppWindow& window = harness.open();

    window.close();
    // The second request reaches the editor as close_requested_again instead of another
    // confirm_unload, so a single question stays open.
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.script.calls,
              (std::vector<std::string>{"constructed", "on_load", "confirm_unload", "close_requested_again"}));
    EXPECT_TRUE(window.isVisible());

    harness.script.held_cancel();  // the question called off: the next close asks again
    window.close();
    // Two in total: one for the first pair of closes, one for the close after the cancel. A
    // waiting state not cleared by the cancel would leave this at 1.
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "confirm_unload"), 2);
    harness.script.held_ok();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.cleaned_up());
}

TEST(Shutdown, ACloseWhileASignalsCloseWaitsForItsJobSaysSoAndTheSignalsCloseGoesOn) {
    WindowHarness harness;
    harness.script.hold_job_end = true;
    MainAppWindow& window = harness.open();

    // The handler is called directly, so no real signal is raised in the test process.
    window.on_termination_signal(SIGTERM);
    ASSERT_TRUE(harness.script.held_job_end);
    window.close();
    QCoreApplication::processEvents();
    EXPECT_GE(harness.index_of("Pellisar is already closing after SIGTERM; it goes on once the cancelled job has "
                               "stopped."),
              0);
    // The editor is not asked while the job is still stopping; the user's close only adds the
    // message above and does not overtake the signal's close.
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "confirm_unload"), 0);
    EXPECT_TRUE(window.isVisible());

    harness.script.held_job_end();
    // The steps after the job's end, up to the question and the confirmed close, need not all fall
    // into one turn, so several are allowed.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "confirm_unload"), 1);
    EXPECT_TRUE(window.cleaned_up());
}

TEST(Shutdown, AFailingUnloadIsReportedAndTheCleanupGoesOn) {
    WindowHarness harness;
    harness.script.throw_in_on_unload = true;
    MainAppWindow& window = harness.open();
    harness.close_window();

    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.tool(), nullptr);  // still mounted
    const std::string log = read_text(harness.log_file());
    EXPECT_NE(log.find("[ERROR] Tool error in on_unload (shutdown): audio engine stuck"), std::string::npos);
    // The exception from the editor must not skip the rest of the cleanup: the geometry is still
    // written.
    EXPECT_TRUE(harness.saved_settings()["window_geometry"].is_string());
}

TEST(Shutdown, AFailedPersistenceIsLoggedBeforeTheLogCloses) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    // The settings file cannot be replaced where a folder stands in its place.
    fs::remove(harness.settings_file());
    // This creates the folder at the settings path and an entry inside it, so the folder is not
    // empty and a plain remove could not clear it away either.
    fs::create_directories(harness.settings_file() / "in the way");
    harness.close_window();

    EXPECT_TRUE(window.cleaned_up());
    const std::string log = read_text(harness.log_file());
    EXPECT_NE(log.find("[INFO] tool unloaded"), std::string::npos);
    // Finding the warning in the file itself proves the order: settings are saved first, and the
    // log closes only after their failure is recorded.
    EXPECT_NE(log.find("[WARN] Shutdown persistence failed: "), std::string::npos);
    EXPECT_FALSE(window.log_manager().has_file());
}

TEST(Shutdown, AFailingConfirmationIsReportedAndTheWindowStaysOpen) {
    WindowHarness harness;
    harness.script.throw_in_confirm = true;
    MainAppWindow& window = harness.open();
    harness.close_window();
    // A confirmation that throws counts as no consent: the window stays and nothing is cleaned up.
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.cleaned_up());
    EXPECT_GE(harness.index_of("Tool error in confirm_unload: document list corrupt"), 0);
}

TEST(Shutdown, TheCleanupRunsOnceHoweverOftenItIsAskedFor) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    harness.close_window();
    // The cleanup is asked for twice more, once directly and once through a close of the window
    // already closed. Neither may unload the editor again, and the second may not ask for
    // confirmation again.
    window.run_final_cleanup();
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "on_unload"), 1);
    EXPECT_EQ(std::count(harness.script.calls.begin(), harness.script.calls.end(), "confirm_unload"), 1);
}

}  // namespace
