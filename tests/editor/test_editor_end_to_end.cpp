// The editor driven end to end in-process, as a user drives it: files opened through the
// Open dialog (accepted from the test), their loads and scans, activation, the same file
// again through a symbolic link, a dragged-out selection made into a node, Focus mode's
// round trip and Close All; with the log lines each step writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>
#include <any>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "audio_engine/audio_engine.h"
#include "canvas/focus_view.h"
#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "file_bar/file_bar.h"
#include "knob/toolbar_knob.h"
#include "main/focus_mode.h"
#include "main/modal_job_runner.h"
#include "main/node_flows.h"
#include "main/pellisar_tool_probe.h"
#include "main/project_flows.h"
#include "main/scan_scheduler.h"
#include "main/transport.h"
#include "main/view_preferences.h"
#include "menus/main_menu.h"
#include "minimap/minimap_view.h"
#include "nodes/open_document.h"
#include "nodes_ui/wave_node_item.h"
#include "sample_store/file_store.h"
#include "sample_store/segment_list.h"
#include "settings/settings_manager.h"
#include "temp_dir.h"
#include "test_window_support.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// A file's store whose overview scan waits at a gate the test opens; a scan stopped at
// the gate returns unfinished, as a cancelled scan does.
class GatedStore final : public pellisar::Store {
public:
    explicit GatedStore(std::shared_ptr<const pellisar::FileStore> file)
        : pellisar::Store(file->channels(), file->frames()), _file(std::move(file)) {
        publish_pyramid(_file->allocate_pyramid());
    }
    std::string_view kind() const override { return "file"; }
    int64_t read_into(int64_t offset, pellisar::BlockView out) const override { return _file->read_into(offset, out); }
    bool scan_pyramid(const pellisar::CancelToken* token, const pellisar::ScanProgress& progress) const override {
        ++waiting;
        while (!open) {
            if (token && token->cancelled()) {
                ++stopped;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _file->scan_pyramid(token, progress);
    }
    mutable std::atomic<bool> open{false};
    mutable std::atomic<int> waiting{0};  // scans that reached the gate
    mutable std::atomic<int> stopped{0};  // scans cancelled at the gate

private:
    std::shared_ptr<const pellisar::FileStore> _file;
};

class GatedScans : public EditorEndToEnd {
protected:
    // Opens `name` of the fixtures (a new file of `frames` frames) as a node whose scan
    // waits at `gate`'s gate.
    int open_gated(const std::string& name, int64_t frames) {
        const fs::path file = files / name;
        write_wav(file, frames);
        pellisar::WaveDocumentPtr doc = pellisar::open_document(file);
        auto store = std::dynamic_pointer_cast<const pellisar::FileStore>(doc->content()->segments()->front().store);
        EXPECT_NE(store, nullptr);
        gate = std::make_shared<GatedStore>(store);
        doc->set_content(std::make_shared<const pellisar::SegmentList>(
            std::vector<pellisar::Segment>{pellisar::Segment{gate, 0, frames}}, 1));
        const QString path = QString::fromStdString(file.string());
        return probe(tool).nodes()._spawn_node_with([doc] { return doc; }, QString::fromStdString(name), path,
                                                    QPointF(0, 0));
    }
    // Waits for the cancelled scan to stop at the gate and for its report to be handled:
    // scans run one at a time and their ends reach the editor in order, so once a file
    // opened after it has its overview, the stopped scan's report is behind us.
    bool stopped_scan_reported() {
        if (!wait_until([&] { return gate->stopped > 0; })) return false;
        emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "snare.wav").string()), QPointF(0, 0));
        return wait_until([&] { return logged("INFO snare.wav: overview ready."); });
    }
    std::shared_ptr<GatedStore> gate;
};

TEST_F(EditorEndToEnd, OpensTwoFilesThroughTheDialogAndScansThem) {
    open_both();
    EXPECT_TRUE(logged("INFO Loading kick.wav…"));
    EXPECT_TRUE(logged("INFO Loading snare.wav…"));
    EXPECT_TRUE(logged("INFO Loaded kick.wav: 1 ch, 48000 Hz, 16-bit, 48000 frames (1.000 s)"));
    EXPECT_TRUE(logged("INFO Loaded snare.wav: 1 ch, 48000 Hz, 16-bit, 24000 frames (0.500 s)"));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).file_bar()->pills().size(), 2u);
    // Ids in the dialog's order, 30 units apart from the canvas's last clicked point.
    const int kick = node_labelled("kick.wav");
    const int snare = node_labelled("snare.wav");
    EXPECT_EQ(kick, 1);
    EXPECT_EQ(snare, 2);
    const QPointF base = probe(tool).canvas()->last_click_pos();
    EXPECT_EQ(probe(tool).registry().nodes().at(kick).item->pos(), base);
    EXPECT_EQ(probe(tool).registry().nodes().at(snare).item->pos(), base + QPointF(30, 30));
    // The node whose load ended first became active; the other did not take it away.
    ASSERT_TRUE(probe(tool).registry().active_node_id().has_value());
    const std::vector<std::string> all = harness.lines();
    const auto first_loaded = std::find_if(all.begin(), all.end(), [](const std::string& l) {
        return l.rfind("INFO Loaded ", 0) == 0;
    });
    ASSERT_NE(first_loaded, all.end());
    EXPECT_EQ(*probe(tool).registry().active_node_id(), first_loaded->find("kick") != std::string::npos ? kick : snare);
    EXPECT_FALSE(probe(tool).scans().has_scan_token(kick));
    EXPECT_FALSE(probe(tool).registry().nodes().at(kick).item->is_scanning());
    EXPECT_EQ(probe(tool).view_prefs().settings_save_timer()->interval(), 5000);
    EXPECT_EQ(probe(tool).transport().ui_tick_timer()->interval(), 33);
}

TEST_F(EditorEndToEnd, TheSameFileThroughASymbolicLinkOnlyActivatesItsNode) {
    open_both();
    const int kick = node_labelled("kick.wav");
    probe(tool).registry()._activate_node(node_labelled("snare.wav"));
    fs::create_symlink(files / "kick.wav", files / "link.wav");
    const QString through_link = QString::fromStdString((files / "link.wav").string());
    emit probe(tool).canvas()->file_dropped(through_link, QPointF(500, 500));
    EXPECT_TRUE(logged("INFO link.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).registry().active_node_id(), kick);
    // Another spelling of the same path is the same file too.
    const QString dotted = QString::fromStdString((files / "." / "kick.wav").string());
    emit probe(tool).canvas()->file_dropped(dotted, QPointF(500, 500));
    EXPECT_TRUE(logged("INFO kick.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
}

TEST_F(EditorEndToEnd, ADraggedOutSelectionBecomesAnUntitledActiveNode) {
    open_both();
    const int kick = node_labelled("kick.wav");
    probe(tool).registry()._activate_node(node_labelled("snare.wav"));
    EXPECT_FALSE(probe(tool).nodes()._on_selection_dropped(kick, 500, 500, QPointF(0, 0)).has_value());
    EXPECT_TRUE(logged("INFO Drag a selection first."));
    const std::optional<int> made = probe(tool).nodes()._on_selection_dropped(kick, -10, 48000, QPointF(2000, 2000));
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(logged("INFO New node from kick.wav [0–48000] (48000 frames)"));
    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().at(*made).doc != nullptr; }));
    const pellisar::NodeRecord& record = probe(tool).registry().nodes().at(*made);
    EXPECT_EQ(record.label, "kick (selection)");
    EXPECT_TRUE(record.path.isEmpty());
    EXPECT_EQ(record.doc->frames(), 48000);
    EXPECT_EQ(probe(tool).registry().active_node_id(), *made);
    EXPECT_EQ(probe(tool).file_bar()->pills().size(), 3u);
}

TEST_F(EditorEndToEnd, FocusModeRoundTripRestoresEveryWindowAndTheMinimapChoice) {
    open_both();
    probe(tool).registry().nodes().at(1).item->setPos(QPointF(9000, 9100));
    probe(tool).registry().nodes().at(2).item->set_size(500, 300);
    std::map<int, std::tuple<QPointF, double, double>> before;
    for (const auto& [id, record] : probe(tool).registry().nodes()) {
        before[id] = {record.item->pos(), record.item->width(), record.item->height()};
    }
    emit probe(tool).toolbar()->minimap_toggled(true);
    ASSERT_TRUE(probe(tool).view_prefs()._get_tool_state()["minimap_visible"].get<bool>());

    emit probe(tool).toolbar()->focus_mode_toggled(true);
    ASSERT_TRUE(probe(tool).focus().focus_mode());
    ASSERT_TRUE(probe(tool).focus().focused_node_id().has_value());
    EXPECT_EQ(probe(tool).focus().focused_node_id(), probe(tool).registry().active_node_id());
    pellisar::WaveNodeItem* shown = probe(tool).registry().nodes().at(*probe(tool).focus().focused_node_id()).item;
    EXPECT_EQ(shown->scene(), probe(tool).focus_view()->scene());
    EXPECT_TRUE(shown->full_bleed());
    EXPECT_TRUE(probe(tool).canvas()->minimap->isHidden());
    // The stored preference stays the user's choice, not Focus mode's hiding.
    EXPECT_TRUE(probe(tool).view_prefs()._get_tool_state()["minimap_visible"].get<bool>());

    // A pill click switches the focused file.
    const int other = *probe(tool).focus().focused_node_id() == 1 ? 2 : 1;
    emit probe(tool).file_bar()->file_clicked(other);
    EXPECT_EQ(probe(tool).focus().focused_node_id(), other);
    EXPECT_EQ(probe(tool).registry().nodes().at(other).item->scene(), probe(tool).focus_view()->scene());
    EXPECT_EQ(shown->scene(), probe(tool).canvas()->scene());

    emit probe(tool).toolbar()->focus_mode_toggled(false);
    EXPECT_FALSE(probe(tool).focus().focus_mode());
    for (const auto& [id, record] : probe(tool).registry().nodes()) {
        EXPECT_EQ(record.item->scene(), probe(tool).canvas()->scene()) << id;
        EXPECT_FALSE(record.item->full_bleed()) << id;
        EXPECT_EQ(record.item->pos(), std::get<0>(before[id])) << id;
        EXPECT_EQ(record.item->width(), std::get<1>(before[id])) << id;
        EXPECT_EQ(record.item->height(), std::get<2>(before[id])) << id;
    }
    EXPECT_FALSE(probe(tool).canvas()->minimap->isHidden());
    EXPECT_TRUE(probe(tool).focus_view()->scene()->items().isEmpty());
}

// Leaving Focus mode gives the canvas back the view it had: the same scene point in the
// middle of its viewport at the same zoom, however often the user goes in and out, also
// when the window changed its size while the canvas was hidden.
TEST_F(EditorEndToEnd, LeavingFocusModeBringsTheCanvasBackToItsView) {
    open_both();
    pellisar::WaveCanvas* canvas = probe(tool).canvas();
    const auto centre = [canvas] {
        return canvas->viewportTransform().inverted().map(QRectF(canvas->viewport()->rect()).center());
    };
    canvas->centerOn(QPointF(7000, 6500));
    deliver();
    const QPointF before = centre();
    const QTransform zoom = canvas->transform();
    for (int round = 0; round < 4; ++round) {
        emit probe(tool).toolbar()->focus_mode_toggled(true);
        deliver();
        emit probe(tool).file_bar()->file_clicked(round == 0 ? 2 : 1);
        const int grow = round % 2 == 0 ? 121 : -121;
        harness.window->resize(harness.window->width() + grow, harness.window->height() + grow);
        deliver();
        emit probe(tool).toolbar()->focus_mode_toggled(false);
        deliver();
        const QPointF after = centre();
        const double one_pixel = 1.0 / zoom.m11();  // scroll positions are whole pixels
        EXPECT_NEAR(after.x(), before.x(), one_pixel) << round;
        EXPECT_NEAR(after.y(), before.y(), one_pixel) << round;
        EXPECT_EQ(canvas->transform(), zoom) << round;
    }
}

TEST_F(EditorEndToEnd, CloseAllInFocusModeEmptiesTheEditor) {
    open_both();
    emit probe(tool).toolbar()->focus_mode_toggled(true);
    ASSERT_TRUE(probe(tool).focus().focus_mode());
    // The File menu's Close All, as the user gives it: nothing is unsaved, so nothing asks.
    emit probe(tool).main_menu()->file_action("close_all", "");
    // Close All ends Focus mode by itself and shows the canvas again.
    EXPECT_FALSE(probe(tool).focus().focus_mode());
    EXPECT_EQ(probe(tool).view_stack()->currentWidget(), probe(tool).canvas());
    EXPECT_FALSE(probe(tool).toolbar()->focus_btn->isChecked());
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    EXPECT_TRUE(probe(tool).file_bar()->pills().empty());
    EXPECT_FALSE(probe(tool).registry().active_node_id().has_value());
    EXPECT_TRUE(probe(tool).focus_view()->scene()->items().isEmpty());
    EXPECT_EQ(probe(tool).transport().transport_frames(), 0);
}

TEST_F(EditorEndToEnd, ClosingOneNodeLeavesTheOthersPillsAndTheNextIdGrows) {
    open_both();
    probe(tool).nodes()._close_node(1);
    EXPECT_TRUE(logged("INFO Closed kick.wav"));
    EXPECT_EQ(probe(tool).file_bar()->pills().size(), 1u);
    emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "kick.wav").string()), QPointF(100, 100));
    ASSERT_TRUE(wait_until(
        [&] { return probe(tool).registry().nodes().count(3) && probe(tool).registry().nodes().at(3).doc; }));
    EXPECT_EQ(probe(tool).registry().nodes().begin()->first, 2);
    EXPECT_EQ(probe(tool).registry().nodes().rbegin()->first, 3);
}

TEST_F(EditorEndToEnd, AFileThatIsNoWaveFileLeavesNoNode) {
    std::ofstream(files / "notes.wav") << "these are not samples";
    // Three frames of 65,535 16-bit channels, whose block align field cannot hold a frame.
    write_pcm16_file(files / "wide.wav", 3, 65535, 48000, [](int64_t, int) { return int16_t{0}; });
    const std::pair<const char*, const char*> cases[] = {
        {"notes.wav", "ERROR Could not load notes.wav: "},
        {"wide.wav", "ERROR Could not load wide.wav: Malformed fmt chunk: 65535 channels of 16-bit samples make "
                     "frames of 131070 bytes, more than the 65535 its block align can state"},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / name).string()), QPointF(0, 0));
        const auto failed = [&, line = std::string(line)] {
            const std::vector<std::string> all = harness.lines();
            return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
        };
        ASSERT_TRUE(wait_until(failed));
        ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().empty(); }));
        EXPECT_TRUE(probe(tool).file_bar()->pills().empty());
    }
}

TEST_F(GatedScans, ClosingANodeWhileItScansCancelsItsScan) {
    const int id = open_gated("long.wav", 48000);
    ASSERT_TRUE(wait_until([&] { return gate->waiting > 0; }));
    probe(tool).nodes()._close_node(id);
    EXPECT_FALSE(probe(tool).scans().has_scan_token(id));
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
    // The scan stops at the gate and reports; the report is ignored.
    ASSERT_TRUE(stopped_scan_reported());
    EXPECT_FALSE(logged("INFO long.wav: overview ready."));
    EXPECT_FALSE(logged("WARN long.wav: the overview scan failed; editing stays refused. Open the file again to "
                        "scan it anew."));
}

// A scan that stopped short leaves the file refused for edits; opening it again is the way
// out: it scans anew instead of only activating the node.
TEST_F(GatedScans, OpeningAFileWhoseScanStoppedShortScansItAgain) {
    const int id = open_gated("long.wav", 48000);
    ASSERT_TRUE(wait_until([&] { return gate->waiting > 0; }));
    probe(tool).scans()._cancel_scan(id);
    ASSERT_TRUE(stopped_scan_reported());
    ASSERT_TRUE(probe(tool).scans()._is_scanning(id));
    EXPECT_TRUE(probe(tool).command_host()._block_if_busy(id, "Gain"));
    gate->open = true;
    emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / "long.wav").string()), QPointF(0, 0));
    EXPECT_TRUE(logged("INFO long.wav is already open — activated its node."));
    EXPECT_TRUE(logged("INFO long.wav: scanning the overview again."));
    ASSERT_TRUE(wait_until([&] { return logged("INFO long.wav: overview ready."); }));
    EXPECT_FALSE(probe(tool).command_host()._block_if_busy(id, "Gain"));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u) << "long.wav and snare.wav";
}

// A second batch for a node replaces the first: the first one's token is cancelled, its
// late report is ignored, and the overview is announced once.
TEST_F(GatedScans, ANewScanBatchCancelsTheOldOne) {
    const int id = open_gated("long.wav", 48000);
    ASSERT_TRUE(wait_until([&] { return gate->waiting > 0; }));
    probe(tool).scans()._start_scan(id);
    ASSERT_TRUE(wait_until([&] { return gate->stopped > 0; }));
    gate->open = true;
    ASSERT_TRUE(wait_until([&] { return logged("INFO long.wav: overview ready."); }));
    ASSERT_TRUE(wait_until([&] { return !probe(tool).scans().has_scan_token(id); }));
    const std::vector<std::string> all = harness.lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "INFO long.wav: overview ready."), 1);
    EXPECT_EQ(gate->waiting, 2) << "the second batch scanned once";
    EXPECT_FALSE(probe(tool).scans()._is_scanning(id));
    EXPECT_FALSE(logged("WARN long.wav: the overview scan failed; editing stays refused. Open the file again to "
                        "scan it anew."));
}

TEST_F(EditorEndToEnd, TimeModeOfANodeIsLoggedAndMarksTheLayout) {
    open_both();
    probe(tool).nodes()._set_node_time_mode(1, "samples");
    EXPECT_TRUE(logged("INFO kick.wav: readout showing samples."));
    EXPECT_EQ(probe(tool).registry().nodes().at(1).item->time_mode(), "samples");
    probe(tool).nodes()._set_node_time_mode(1, "frames");
    EXPECT_TRUE(logged("INFO kick.wav: readout showing time."));
    EXPECT_TRUE(probe(tool).session().layout_dirty());
}

TEST_F(EditorEndToEnd, ProjectCommandsAreRefusedWhileAModalJobRuns) {
    std::atomic<bool> release{false};
    QTimer::singleShot(50, tool, [&] {
        probe(tool).projects()._new_project();
        probe(tool).projects()._open_project_dialog();
        probe(tool).projects()._save_as_project();
        release = true;
    });
    probe(tool).job_runner()->run_modal_job("Wait", "Waiting", [&](const pellisar::CancelToken&, const auto&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::any(1);
    });
    const std::vector<std::string> all = harness.lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "INFO An operation is in progress — wait for it to finish."), 3);
}

TEST_F(EditorEndToEnd, EditingShortcutsStandDownWhileAFieldHasTheFocus) {
    ASSERT_FALSE(probe(tool).gated_shortcuts().empty());
    QLineEdit field;
    emit qApp->focusChanged(nullptr, &field);
    for (QShortcut* shortcut : probe(tool).gated_shortcuts()) EXPECT_FALSE(shortcut->isEnabled());
    for (QShortcut* shortcut : probe(tool).shortcuts()) {
        const bool gated =
            std::count(probe(tool).gated_shortcuts().begin(), probe(tool).gated_shortcuts().end(), shortcut);
        if (!gated) {
            EXPECT_TRUE(shortcut->isEnabled());
        }
    }
    emit qApp->focusChanged(&field, probe(tool).canvas());
    for (QShortcut* shortcut : probe(tool).gated_shortcuts()) EXPECT_TRUE(shortcut->isEnabled());
}

TEST_F(EditorEndToEnd, AFreshStartShowsTheDefaultVolumeAndReadout) {
    EXPECT_DOUBLE_EQ(probe(tool).toolbar()->vol_knob->value(), 80.0);
    EXPECT_NEAR(probe(tool).transport().engine().master_gain(), 0.8, 1e-6);
    EXPECT_EQ(probe(tool).toolbar()->time_btn->text(), "0:00:00.000");
    emit probe(tool).toolbar()->time_format_toggled();
    EXPECT_EQ(probe(tool).toolbar()->time_btn->text(), "0");
}

// A burst of preference changes is stored once, 5 s after the last of them: each change
// starts the single-shot save timer anew, and nothing is stored until it runs out. Before
// each later change the test stands the timer at an hour to go, as a wait some way off its
// end, so a change that left the timer running would leave far more than 5 s however long
// the machine takes between the change and the look at it; then it runs out the last 5 s
// at once instead of waiting for them.
TEST_F(EditorEndToEnd, SeveralPreferenceChangesAreStoredOnceFiveSecondsAfterTheLast) {
    QTimer* timer = probe(tool).view_prefs().settings_save_timer();
    ASSERT_TRUE(timer->isSingleShot());
    ASSERT_EQ(timer->interval(), 5000);
    int saves = 0;
    QObject::connect(timer, &QTimer::timeout, [&saves] { ++saves; });
    const Json stored_before = harness.window->settings().get("tool_state");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"time format", [&] { emit probe(tool).toolbar()->time_format_toggled(); }},
        {"dark mode", [&] { emit probe(tool).main_menu()->dark_mode_toggled(true); }},
        {"snap", [&] { emit probe(tool).toolbar()->snap_toggled(true); }},
        {"minimap", [&] { emit probe(tool).toolbar()->minimap_toggled(true); }},
    };
    const int an_hour = 3600 * 1000;
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        if (timer->isActive()) timer->start(an_hour);
        change();
        EXPECT_TRUE(timer->isActive());
        // A coarse timer may run up to 5 % long; a change that left it alone leaves an hour.
        EXPECT_LT(timer->remainingTime(), 60 * 1000) << "the change starts the 5 s anew";
        EXPECT_EQ(timer->interval(), 5000);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(harness.window->settings().get("tool_state"), stored_before) << "nothing stored yet";
    }

    timer->start(0);  // the rest of the 5 s after the last change
    ASSERT_TRUE(wait_until([&] { return saves == 1; }));
    EXPECT_FALSE(timer->isActive()) << "one save: nothing more is due";
    const Json stored = harness.window->settings().get("tool_state");
    EXPECT_EQ(stored, Json({{"canvas_dark_mode", true},
                            {"time_format", "samples"},
                            {"snap_zero_crossing", true},
                            {"minimap_visible", true}}));
}

TEST_F(EditorEndToEnd, QuittingInFocusModeStoresTheMinimapChoice) {
    open_both();
    emit probe(tool).toolbar()->minimap_toggled(true);
    emit probe(tool).toolbar()->focus_mode_toggled(true);
    // A click in Focus mode leaves the button unchecked: the minimap is not on screen.
    emit probe(tool).toolbar()->minimap_toggled(true);
    EXPECT_FALSE(probe(tool).toolbar()->minimap_btn->isChecked());
    tool->on_unload();
    EXPECT_EQ(harness.window->settings().get("tool_state")["minimap_visible"], true);
    EXPECT_TRUE(probe(tool).registry().nodes().empty());
}

TEST_F(EditorEndToEnd, ASelectionDroppedOnTheFileBarInFocusModeComesToTheFront) {
    open_both();
    emit probe(tool).toolbar()->focus_mode_toggled(true);
    emit probe(tool).file_bar()->selection_dropped(2, 0, 1000);
    const int made = node_labelled("snare (selection)");
    ASSERT_NE(made, 0);
    EXPECT_EQ(probe(tool).focus().focused_node_id(), made);
    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().at(made).doc != nullptr; }));
    EXPECT_EQ(probe(tool).registry().nodes().at(made).doc->frames(), 1000);
    EXPECT_EQ(probe(tool).registry().active_node_id(), made);
}

}  // namespace
