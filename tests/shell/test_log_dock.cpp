// The log console's dock pair (modes, visibility, geometry in the settings) and its
// wiring (filters and colour kept in step, Clear, Copy and Save).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include "helpers_app/geometry_hex.h"
#include "log_dock/dock_pair.h"
#include "log_dock/log_console_wiring.h"
#include "logger/log_manager.h"
#include "logger/log_view.h"
#include "settings/settings_manager.h"
#include "file_bytes.h"
#include "log_test_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using pellisar::DockPair;
using pellisar::LogConsoleWiring;
using pellisar::LogManager;
using pellisar::LogView;
using pellisar::SettingsManager;
using Json = nlohmann::ordered_json;

namespace {

// A main window stand-in with the docked view in its layout and the detached one as its
// own window, as the shell builds them.
class DockFixture : public ::testing::Test {
protected:
    // Loads the settings but builds no widgets, so a test can store values first and then call
    // build() to start from them.
    DockFixture() {
        settings = std::make_unique<SettingsManager>(dir.path() / "settings.json", pellisar::LogFn{});
        settings->load();
    }

    // The order matters: both views need the main window as parent, the log needs the detached
    // view's text, and the pair needs both views. The detached view is the log's first target,
    // matching the mode a fresh pair starts in.
    void build() {
        main = std::make_unique<QWidget>();
        main->resize(1200, 700);
        detached = new LogView(false, 150, main.get());
        pinned = new LogView(true, 150, main.get());
        (new QVBoxLayout(main.get()))->addWidget(pinned);
        log = std::make_unique<LogManager>(detached->text, dir.path() / "app.log");
        // The three names are the settings keys for mode, visibility and window geometry. The
        // callback runs when the active view changes: it notes the view and points the log at its
        // text.
        pair = std::make_unique<DockPair>(detached, pinned, *settings, "log_view_pinned", "log_view_visible",
                                          "log_window_geometry", [this](LogView* view) {
                                              activated.push_back(view);
                                              log->set_text_view(view->text);
                                          });
        main->show();
    }

    // The state as "mode/visibility" of the active view.
    std::string state() const {
        return std::string(pair->is_pinned() ? "pinned" : "detached") + (pair->active_shown() ? "/shown" : "/hidden");
    }

    TempDir dir;
    std::unique_ptr<SettingsManager> settings;
    // Declared before the log and the pair so that it outlives them: it owns both views, and they
    // hold pointers into them.
    std::unique_ptr<QWidget> main;
    // Not owned here: the main window deletes both views as their parent.
    LogView* detached = nullptr;
    LogView* pinned = nullptr;
    std::unique_ptr<LogManager> log;
    std::unique_ptr<DockPair> pair;
    std::vector<LogView*> activated;
};

TEST_F(DockFixture, AFreshConsoleIsDetachedAndHiddenAndOpensAtItsBuiltInSize) {
    build();
    EXPECT_EQ(state(), "detached/hidden");
    EXPECT_TRUE(pinned->isHidden());
    pair->toggle(true);
    EXPECT_EQ(state(), "detached/shown");
    EXPECT_TRUE(detached->isVisible());
    // No geometry has been stored, so the window opens at its built-in 800 by 400.
    EXPECT_EQ(detached->size(), QSize(800, 400));
    pair->toggle(false);
    EXPECT_EQ(state(), "detached/hidden");
}

struct RestoreCase {
    bool stored_pinned;
    bool stored_visible;
    const char* expected;
};

class DockRestore : public DockFixture, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(DockRestore, StoredModeAndVisibilityGiveTheStartState) {
    // Both values must be stored before build() and the restore, which reads them.
    settings->set("log_view_pinned", GetParam().stored_pinned);
    settings->set("log_view_visible", GetParam().stored_visible);
    build();
    pair->restore_from_settings();
    EXPECT_EQ(state(), GetParam().expected);
    EXPECT_TRUE(detached->isHidden());  // a detached console never opens by itself
}

// Visibility counts only for the docked mode: stored as detached and visible, the console still
// starts hidden, while pinned and visible starts shown.
INSTANTIATE_TEST_SUITE_P(States, DockRestore,
                         ::testing::Values(RestoreCase{false, false, "detached/hidden"},
                                           RestoreCase{false, true, "detached/hidden"},
                                           RestoreCase{true, false, "pinned/hidden"},
                                           RestoreCase{true, true, "pinned/shown"}));

TEST_F(DockFixture, RestoringAppliesTheDetachedGeometryWhateverTheMode) {
    QWidget earlier;
    earlier.resize(640, 330);
    // The geometry comes from a real widget, so the stored text is in the form Qt writes. 640 by
    // 330 differs from the built-in size, which makes a skipped restore visible.
    settings->set("log_window_geometry", *pellisar::geometry_to_hex(&earlier));
    settings->set("log_view_pinned", true);
    build();
    pair->restore_from_settings();
    // The console is docked here, yet the hidden window already has the stored size and will open
    // with it when undocked.
    EXPECT_EQ(detached->size(), QSize(640, 330));
}

TEST_F(DockFixture, AGeometryQtRejectsLeavesTheBuiltInSize) {
    // Well-formed hex, but not a geometry Qt accepts, so the restore has to fail quietly and leave
    // the size alone.
    settings->set("log_window_geometry", "0badc0de");
    build();
    pair->restore_from_settings();
    EXPECT_EQ(detached->size(), QSize(800, 400));
}

TEST_F(DockFixture, DockingTheShownWindowStoresItsGeometryAtThatMoment) {
    build();
    pair->toggle(true);
    detached->resize(700, 360);
    // The click goes through the view's pin signal to the pair, as it does for a user. Nothing
    // calls persist(), so the mode and geometry found below were stored by the switch itself.
    detached->pin_btn->click();  // the detached window's pin asks for the docked mode

    EXPECT_EQ(state(), "pinned/shown");
    EXPECT_TRUE(detached->isHidden());
    EXPECT_EQ(settings->get("log_view_pinned"), true);
    const Json geometry = settings->get("log_window_geometry");
    ASSERT_TRUE(geometry.is_string());
    // The stored text is applied to a second widget instead of being compared, because Qt's
    // geometry data holds more than the size, such as the position.
    QWidget probe;
    ASSERT_TRUE(pellisar::restore_geometry_hex(&probe, geometry.get<std::string>()));
    EXPECT_EQ(probe.size(), QSize(700, 360));
    // Exactly one activation: build() caused none, and neither did showing the window with
    // toggle().
    EXPECT_EQ(activated, std::vector<LogView*>{pinned});
    EXPECT_EQ(log->text_view(), pinned->text);
}

TEST_F(DockFixture, UndockingShowsTheDetachedWindowAndStoresTheMode) {
    settings->set("log_view_pinned", true);
    build();
    pair->restore_from_settings();
    pinned->pin_btn->click();
    // Undocking by the user shows the window at once, unlike a restore at start, which leaves a
    // detached console hidden.
    EXPECT_EQ(state(), "detached/shown");
    EXPECT_TRUE(pinned->isHidden());
    EXPECT_EQ(settings->get("log_view_pinned"), false);
    EXPECT_EQ(log->text_view(), detached->text);
}

TEST_F(DockFixture, APinRequestForTheCurrentModeChangesNothing) {
    build();
    settings->save();
    // Sets the baseline: after save() nothing is waiting to be written. If the request below
    // stored anything, even the same value, the second flush would have work to do.
    ASSERT_FALSE(settings->flush_pending());
    pair->on_pin_toggled(false);
    EXPECT_FALSE(settings->flush_pending());
    EXPECT_EQ(state(), "detached/hidden");
    // The callback must not run either, since it would make the log fill its view again for no
    // change.
    EXPECT_TRUE(activated.empty());
}

TEST_F(DockFixture, PersistStoresModeVisibilityAndGeometryEvenOfAHiddenWindow) {
    build();
    // The first argument selects the docked mode, the second shows the view.
    pair->switch_to(true, true);
    pair->persist();
    EXPECT_EQ(settings->get("log_view_pinned"), true);
    EXPECT_EQ(settings->get("log_view_visible"), true);
    // The detached window was never shown in this test, but its geometry is stored all the same.
    EXPECT_TRUE(settings->get("log_window_geometry").is_string());

    // The stored visibility is that of the active view, here the docked one, and persist()
    // replaces the earlier value.
    pair->toggle(false);
    pair->persist();
    EXPECT_EQ(settings->get("log_view_visible"), false);
}

// The wiring over the pair, with the console shown docked.
class WiringFixture : public DockFixture {
protected:
    // Tests store their settings before calling this, because the wiring reads them when it
    // connects the views. One line of each level is logged last and delivered, so each test starts
    // with 3 records.
    void wire() {
        build();
        wiring = std::make_unique<LogConsoleWiring>(*pair, *log, *settings, main.get(), dir.path());
        wiring->_wire_log_views();
        pair->switch_to(true, true);
        log->log(QStringLiteral("opened kick.wav"), QStringLiteral("INFO"));
        log->log(QStringLiteral("clipped at 0 dBFS"), QStringLiteral("WARN"));
        log->log(QStringLiteral("device lost"), QStringLiteral("ERROR"));
        log_test::deliver_log_lines();
    }
    // Lives in the derived class, so it is destroyed before the pair, the log and the settings it
    // refers to.
    std::unique_ptr<LogConsoleWiring> wiring;
};

TEST_F(WiringFixture, StoredFiltersAndColourReachBothViewsAndTheModel) {
    settings->set("log_show_warn", false);
    settings->set("log_color_enabled", true);
    wire();
    for (LogView* view : {detached, pinned}) {
        // INFO and ERROR were never stored, so they fall back to being shown. Only WARN was
        // switched off.
        EXPECT_TRUE(view->info_chk->isChecked());
        EXPECT_FALSE(view->warn_chk->isChecked());
        EXPECT_TRUE(view->error_chk->isChecked());
        EXPECT_TRUE(view->color_chk->isChecked());
    }
    EXPECT_FALSE(pinned->text->toPlainText().contains("clipped"));
    EXPECT_TRUE(pinned->text->toPlainText().contains("device lost"));
}

TEST_F(WiringFixture, UntickingWarnOnTheShownViewUnticksTheHiddenOneQuietly) {
    wire();
    // Watches the box in the hidden view: it must follow the click without emitting toggled, or
    // the mirrored change would be handled as a second one by the user.
    QSignalSpy hidden_toggles(detached->warn_chk, &QCheckBox::toggled);
    pinned->warn_chk->click();

    EXPECT_FALSE(detached->warn_chk->isChecked());
    EXPECT_EQ(hidden_toggles.count(), 0);
    EXPECT_EQ(settings->get("log_show_warn"), false);
    EXPECT_EQ(settings->get("log_show_info"), true);
    EXPECT_FALSE(pinned->text->toPlainText().contains("clipped"));
}

TEST_F(WiringFixture, TheColourSwitchIsStoredAndMirrored) {
    wire();
    pinned->color_chk->click();
    EXPECT_TRUE(detached->color_chk->isChecked());
    EXPECT_EQ(settings->get("log_color_enabled"), true);
}

TEST_F(WiringFixture, CopyTakesOnlyTheShownLevels) {
    wire();
    pinned->warn_chk->click();
    pinned->copy_btn->click();
    // The clipboard is read before the next delivery. The confirmation line is logged only after
    // copying, so it shows up in the records but not in the copied text.
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("opened kick.wav"));
    EXPECT_FALSE(copied.contains("clipped"));
    log_test::deliver_log_lines();
    EXPECT_EQ(log->records().back().message, "Copied log to clipboard");
}

TEST_F(WiringFixture, SaveWritesEveryRecordToThePathAsChosen) {
    wire();
    pinned->warn_chk->click();
    const fs::path target = dir.path() / "session log";  // no extension is added
    QString asked_title;
    QString asked_filter;
    QString asked_start;
    // Takes the place of the file dialog, so the test can note what the user would be asked and
    // return a path at once.
    wiring->set_save_path_chooser([&](QWidget* parent, const QString& title, const QString& start,
                                      const QString& filter) {
        EXPECT_EQ(parent, main.get());
        asked_title = title;
        asked_filter = filter;
        asked_start = start;
        return QString::fromStdString(target.string());
    });
    pinned->save_btn->click();
    log_test::deliver_log_lines();

    EXPECT_EQ(asked_title, "Save Log");
    EXPECT_EQ(asked_filter, "Text Files (*.txt);;All Files (*)");
    // Only the start and the end of the suggested name are checked; the part between "_Log_" and
    // ".txt" is left open.
    EXPECT_TRUE(asked_start.startsWith(QString::fromStdString((dir.path() / "Talvenmark - Pellisar_Log_").string())));
    EXPECT_TRUE(asked_start.endsWith(".txt"));
    ASSERT_TRUE(fs::exists(target));
    // WARN is unticked in the view but still in the saved file: Save exports the records, while
    // Copy takes the shown text.
    EXPECT_NE(read_all(target).find("[WARN] clipped at 0 dBFS"), std::string::npos);
    EXPECT_EQ(log->records().back().message, QStringLiteral("Saved log to: ") + QString::fromStdString(target.string()));
}

TEST_F(WiringFixture, ACancelledSaveDoesNothing) {
    wire();
    const size_t before = log->records().size();
    // An empty path stands for a cancelled dialog. Nothing is written and no line is logged, so
    // the number of records stays at 3.
    wiring->set_save_path_chooser([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    pinned->save_btn->click();
    log_test::deliver_log_lines();
    EXPECT_EQ(log->records().size(), before);
}

TEST_F(WiringFixture, AFailedSaveIsAnError) {
    wire();
    // The folder does not exist, so the export throws. The wiring has to catch that and log it as
    // an ERROR line.
    const fs::path target = dir.path() / "missing folder" / "log.txt";
    wiring->set_save_path_chooser([&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString(target.string());
    });
    pinned->save_btn->click();
    log_test::deliver_log_lines();
    EXPECT_EQ(log->records().back().level, "ERROR");
    EXPECT_TRUE(log->records().back().message.startsWith("Failed to save log: "));
}

TEST_F(WiringFixture, ClearEmptiesRecordsViewsAndFileWithoutALine) {
    wire();
    pinned->clear_btn->click();
    // Delivers anything the click may have queued. If clearing logged a line of its own, it would
    // appear now in the records, the view and the file.
    log_test::deliver_log_lines();
    EXPECT_TRUE(log->records().empty());
    EXPECT_TRUE(pinned->text->toPlainText().isEmpty());
    EXPECT_EQ(read_all(dir.path() / "app.log"), "");
}

}  // namespace
