// Start-up of the main window: the order of its services and log lines, the first launch,
// the developer marker, a missing theme, the saved geometry and window state, an unusable
// user folder, a FIFO where the log file goes, and an editor that fails to construct or
// to load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "app/tool_host_view.h"
#include "control_texts.h"
#include "helpers_app/geometry_hex.h"
#include "settings/settings_manager.h"
#include "test_window_support.h"
#include "watched_fifo.h"

using namespace window_test;

namespace {

TEST(Startup, FirstLaunchOpensMaximizedWritesDefaultsAndWelcomesFirst) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();

    EXPECT_TRUE(window.isMaximized());
    ASSERT_TRUE(fs::exists(harness.settings_file()));
    const Json saved = harness.saved_settings();
    EXPECT_EQ(saved["current_theme"], "Talvenmark Default");
    EXPECT_EQ(saved["tooltips_enabled"], true);
    // The defaults are on disk already, but the geometry stays null until a close saves one.
    EXPECT_TRUE(saved["window_geometry"].is_null());
    // Must be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(harness.messages().empty());
    EXPECT_EQ(harness.messages().front(), "Welcome to Pellisar");
    for (const char* folder : {"Projects", "Themes", "Fonts", "Presets", "Cache"}) {
        EXPECT_TRUE(fs::is_directory(harness.user_folder() / folder)) << folder;
    }
    EXPECT_TRUE(fs::exists(harness.user_folder() / "Presets" / ".factory_version"));
}

TEST(Startup, ServicesStartInOrderAndTheEditorComesLast) {
    WindowHarness harness;
    // An unavailable theme and the marker file make two otherwise silent steps log a line, which
    // gives the order check something to find.
    harness.write_settings({{"current_theme", "Solar"}});
    write_text(harness.app_root() / "kzdeveloper.txt", "");
    harness.open();

    const int welcome = harness.index_of("Welcome to Pellisar");
    const int developer = harness.index_of("Developer mode ENABLED");
    const int presets = harness.index_of("Installing factory presets");
    const int theme = harness.index_of("Theme 'Solar' is not available");
    const int constructed = harness.index_of("tool constructed");
    const int loaded = harness.index_of("tool loaded");
    // The first two positions are exact, the rest only increasing, so other lines may come between
    // them. A line that is not found has a negative index and breaks the chain.
    EXPECT_EQ(welcome, 0);
    EXPECT_EQ(developer, 1);
    EXPECT_GT(presets, developer);
    EXPECT_GT(theme, presets);
    EXPECT_GT(constructed, theme);
    EXPECT_GT(loaded, constructed);
    // These calls are recorded by the editor itself, apart from the log, and show that nothing
    // asks it to close during the start.
    EXPECT_EQ(harness.script.calls, (std::vector<std::string>{"constructed", "on_load"}));
    // The editor is built into a finished window: titled and shown as the settings say.
    EXPECT_TRUE(harness.script.host_was_maximized_at_construction);
    EXPECT_TRUE(harness.script.host_title_at_construction.startsWith("Untitled — Talvenmark - Pellisar "));
}

TEST(Startup, AMissingThemeIsNamedWithTheOneInUse) {
    WindowHarness harness;
    harness.write_settings({{"current_theme", "Solar"}});
    harness.open();
    const std::vector<std::string> lines = harness.lines();
    // lines() puts the level before the text, unlike messages(), so this match also fixes the
    // severity as WARN.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARN Theme 'Solar' is not available; using Talvenmark Default."),
              lines.end());
}

// The name comes from the settings file: its control characters are shown escaped.
TEST(Startup, AMissingThemeNameShowsItsControlCharactersEscaped) {
    for (const ControlText& c : control_texts()) {
        // Each text gets its own harness, so no settings or log lines carry over from the case
        // before.
        WindowHarness harness;
        harness.write_settings({{"current_theme", c.text}});
        harness.open();
        const std::vector<std::string> lines = harness.lines();
        const std::string line = "WARN Theme '" + c.shown + "' is not available; using Talvenmark Default.";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.kind;
        // All messages are searched, not only the theme warning, so a raw control byte cannot slip
        // through in some other line.
        for (const std::string& message : harness.messages()) EXPECT_FALSE(holds_control_byte(message)) << message;
    }
}

// One entry placed in the application folder: its name, whether it is a folder instead of an empty
// file, and whether the developer flag should come out on.
struct MarkerCase {
    const char* name;
    bool as_folder;
    bool developer;
};

class DeveloperMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(DeveloperMarker, OnlyARegularFileTurnsTheFlagOn) {
    const MarkerCase& c = GetParam();
    WindowHarness harness;
    const fs::path marker = harness.app_root() / c.name;
    if (c.as_folder) {
        fs::create_directories(marker);
    } else {
        write_text(marker, "");
    }
    MainAppWindow& window = harness.open();
    // The flag is read in three places, the window, the context given to the editor and the log,
    // and they must agree.
    EXPECT_EQ(window.dev_flags().developer, c.developer);
    EXPECT_EQ(window.context().dev_flags.developer, c.developer);
    EXPECT_EQ(harness.index_of("Developer mode ENABLED") >= 0, c.developer);
}

// The right name as a file turns the flag on; the same name as a folder does not, nor does a file
// whose extension is in capitals, so the name is matched with its case.
INSTANTIATE_TEST_SUITE_P(Markers, DeveloperMarker,
                         ::testing::Values(MarkerCase{"kzdeveloper.txt", false, true},
                                           MarkerCase{"kzdeveloper.txt", true, false},
                                           MarkerCase{"kzdeveloper.TXT", false, false}));

TEST(Startup, SavedGeometryIsRestoredAndTheWindowWaitsToBeShown) {
    WindowHarness harness;
    // A plain widget that is never shown serves to produce a valid geometry string of 1300 by 820.
    QWidget earlier;
    earlier.setGeometry(40, 50, 1300, 820);
    harness.write_settings({{"window_geometry", *pellisar::geometry_to_hex(&earlier)}});
    MainAppWindow& window = harness.open();

    // With a saved geometry and neither state flag set, open() only prepares the window; showing
    // it is left to the caller.
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(1300, 820));
}

TEST(Startup, FullScreenWinsAndLeavingItReturnsToTheSavedGeometry) {
    WindowHarness harness;
    QWidget earlier;
    earlier.setGeometry(40, 50, 1300, 820);
    // Both state flags are set on purpose, to show that full screen takes precedence over
    // maximized.
    harness.write_settings({{"window_geometry", *pellisar::geometry_to_hex(&earlier)},
                            {"window_is_fullscreen", true},
                            {"window_is_maximized", true}});
    MainAppWindow& window = harness.open();

    EXPECT_TRUE(window.isFullScreen());
    // The saved geometry must have been applied before going full screen, or there would be no
    // 1300 by 820 to return to.
    window.showNormal();
    EXPECT_EQ(window.size(), QSize(1300, 820));
}

TEST(Startup, ARejectedGeometryIsIgnoredQuietlyAndNeverShrinksTheWindow) {
    WindowHarness harness;
    harness.write_settings({{"window_geometry", "not a geometry"}});
    MainAppWindow& window = harness.open();

    // Only a missing geometry leads to the maximized first launch; a value that cannot be used
    // still counts as one and leaves the window normal and unshown.
    EXPECT_FALSE(window.isMaximized());
    EXPECT_FALSE(window.isVisible());
    window.show();
    // The size is checked after show(), against a floor of 1200 by 700 and not an exact value, as
    // nothing usable was saved.
    EXPECT_GE(window.width(), 1200);
    EXPECT_GE(window.height(), 700);
    // rfind with position 0 tests for a prefix: it returns 0 for a line beginning with WARN and
    // npos for one that has the word further on.
    for (const std::string& line : harness.lines()) EXPECT_NE(line.rfind("WARN", 0), 0u) << line;
}

TEST(Startup, AnEditorThatFailsToConstructLeavesAnEmptyToolAreaAndAReport) {
    WindowHarness harness;
    harness.script.throw_in_constructor = true;
    MainAppWindow& window = harness.open();

    EXPECT_EQ(window.tool(), nullptr);
    // An empty layout shows that no half-built editor widget is left in the tool area.
    EXPECT_EQ(window.tool_host()->tool_content()->layout()->count(), 0);
    const std::vector<std::string> lines = harness.lines();
    const auto report = std::find(lines.begin(), lines.end(),
                                  "ERROR Tool error in PellisarTool constructor: the canvas could not be built");
    // Both ASSERTs guard the lines after them: report + 1 is valid only if the report was found,
    // and can be read only if another line follows.
    ASSERT_NE(report, lines.end());
    ASSERT_NE(report + 1, lines.end());
    // The traceback is a single log entry with a line break inside, so it is compared as one
    // string.
    EXPECT_EQ(*(report + 1), "ERROR Traceback:\n  std::runtime_error: the canvas could not be built");

    // Nothing to confirm: one close request closes the window at once.
    window.show();
    // Unlike a close with an editor mounted, this one returns true and the cleanup has run without
    // a turn of the event loop.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.cleaned_up());
}

TEST(Startup, AnEditorThatFailsToLoadStaysInPlace) {
    WindowHarness harness;
    harness.script.throw_in_on_load = true;
    MainAppWindow& window = harness.open();

    ASSERT_NE(window.tool(), nullptr);
    // A failure in on_load comes after the editor was placed in the tool area, so it is reported
    // but the widget is not taken out.
    EXPECT_EQ(window.tool()->parentWidget(), window.tool_host()->tool_content());
    EXPECT_GE(harness.index_of("Tool error in on_load: tool state unreadable"), 0);
}

// The documents folder is a file: the user folder cannot exist.
TEST(Startup, AMissingUserFolderIsReportedAndTheRunGoesOnInMemory) {
    WindowHarness harness;
    fs::remove_all(harness.documents());
    write_text(harness.documents(), "not a folder");
    MainAppWindow& window = harness.open();

    // The log model reports its missing file at once, ahead of the queued lines.
    const int welcome = harness.index_of("Welcome to Pellisar");
    // Only presence is required, not index 0, because the log model's own report stands ahead of
    // the welcome.
    ASSERT_GE(welcome, 0);
    EXPECT_EQ(harness.index_of("User folder " + harness.user_folder().string() + " cannot be used"), welcome + 1);
    const QLabel* status = window.tool_host()->status_label();
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->text().contains("cannot be written"));
    ASSERT_NE(window.tool(), nullptr);

    // The value cannot reach the disk here, so reading it back shows that settings are still kept
    // in memory for the run.
    window.context().set_setting("master_volume", 55);
    EXPECT_EQ(window.context().get_setting("master_volume"), 55);

    harness.close_window();
    EXPECT_TRUE(window.cleaned_up());
    // Looked up among the collected messages, since this run has no log file to read.
    EXPECT_GE(harness.index_of("Shutdown persistence failed: "), 0);
}

// A FIFO where the log file goes: the start neither waits for a reader nor writes into
// it; the first record says the log file could not be opened, and the run goes on.
TEST(Startup, AFifoAtTheLogFilesPlaceIsRefusedWithItsLineAndTheWindowStarts) {
    std::unique_ptr<fifo_test::WatchedFifo> fifo;  // outlives the window, which may hold it open
    WindowHarness harness;
    // The folder has to exist before a FIFO can be created in it; on a normal start the
    // application makes it.
    fs::create_directories(harness.user_folder());
    fifo = std::make_unique<fifo_test::WatchedFifo>(harness.log_file(), std::chrono::seconds(5));
    MainAppWindow& window = harness.open();

    EXPECT_FALSE(fifo->blocked_someone()) << "the start waited on the FIFO";
    EXPECT_FALSE(window.log_manager().has_file());
    const std::vector<std::string> lines = harness.lines();
    // Guards the two indexed reads below, which are undefined on a shorter vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WARN Log file could not be opened; lines of this run are not saved to it: " +
                            harness.log_file().string() + " ('Talvenmark - Pellisar.log' is not a regular file)");
    EXPECT_EQ(lines[1], "INFO Welcome to Pellisar");
    EXPECT_GE(harness.index_of("tool loaded"), 0);
    // The FIFO must still be there: the start may not remove it or put a regular file in its
    // place.
    EXPECT_EQ(fs::status(harness.log_file()).type(), fs::file_type::fifo);
}

TEST(Startup, AReadOnlyUserFolderIsReportedToo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    WindowHarness harness;
    fs::create_directories(harness.user_folder());
    // Without the write bit the folder can be listed and entered, but nothing can be created in
    // it, so it exists and still fails as a user folder.
    fs::permissions(harness.user_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    MainAppWindow& window = harness.open();
    EXPECT_GE(harness.index_of("User folder " + harness.user_folder().string() + " cannot be used"), 0);
    EXPECT_FALSE(window.tool_host()->status_label()->isHidden());
    // Write permission is given back because deleting the folder's entries requires it.
    fs::permissions(harness.user_folder(), fs::perms::owner_all);
}

}  // namespace
