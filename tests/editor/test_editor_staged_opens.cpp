// Many files or project nodes at once: their windows are made a share per event-loop turn,
// fewer of those in view. The nodes still come in the order they were asked for, at their
// places, with the log lines of one batch; a second drop waits behind the first; a project's restore ends with
// its clean state and "Project loaded", or changed when the user changed its windows
// meanwhile; a project saved meanwhile keeps every node; and
// closing the project or the editor while windows wait drops the rest without a trace.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "canvas/canvas_constants.h"
#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "file_bar/file_bar.h"
#include "main/editor_constants.h"
#include "main/file_actions.h"
#include "main/node_flows.h"
#include "main/project_flows.h"
#include "main/turn_pacer.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"

using namespace editor_e2e;
using Lane = pellisar::TurnPacer::Lane;

namespace {

class StagedOpens : public EditorEndToEnd {
protected:
    // A share of exactly `windows` windows per turn, whatever the machine's speed.
    void pace_windows(int windows) {
        probe(tool).node_work().set_budget(pellisar::TurnPacer::Budget{windows, 2, std::chrono::microseconds(0), 32});
    }

    std::vector<fs::path> make_files(const std::string& stem, int count) {
        std::vector<fs::path> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(files / (stem + "_" + std::to_string(i) + ".wav"));
            write_wav(out.back(), 2400);
        }
        return out;
    }

    void drop(const std::vector<fs::path>& paths, QPointF at) {
        QList<QUrl> urls;
        for (const fs::path& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
        ASSERT_TRUE(probe(tool).canvas()->handle_dropped_urls(urls, at));
    }

    std::vector<std::string> labels_in_order() const {
        std::vector<std::string> out;
        for (const auto& [id, record] : probe(tool).registry().nodes()) out.push_back(record.label.toStdString());
        return out;
    }

    bool all_loaded() const {
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            if (!record.doc || probe(tool).session().has_pending_restore(id)) return false;
        }
        return true;
    }

    // Every load started so far has ended and its result was handed out, and the loop has
    // turned since (the next drop is a turn of its own).
    void drain_workers() {
        QThreadPool::globalInstance()->waitForDone();
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        ASSERT_TRUE(wait_until([&] {
            return probe(tool).node_work().pending(Lane::windows) == 0 &&
                   probe(tool).node_work().pending(Lane::results) == 0;
        }));
        deliver();
    }

    int lines_starting(const std::string& prefix) const {
        int count = 0;
        for (const std::string& message : harness.messages()) count += message.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(StagedOpens, FilesBeyondATurnsShareOpenOverTurnsInOrderAndASecondDropWaitsBehind) {
    pace_windows(4);
    const std::vector<fs::path> first = make_files("kit", 10);
    const std::vector<fs::path> second = make_files("fx", 2);
    drop(first, QPointF(500, 500));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 4u) << "one share in the turn of the drop";
    for (const auto& [id, record] : probe(tool).registry().nodes()) EXPECT_TRUE(record.item->is_loading());

    // Dropped while the first batch still waits: its files, then a file of the first batch
    // that is only waiting so far.
    drop({second[0], second[1], first[9]}, QPointF(3000, 1000));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 4u) << "behind the windows still waiting";

    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().size() == 12u && all_loaded(); }));
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back("kit_" + std::to_string(i) + ".wav");
    expected.push_back("fx_0.wav");
    expected.push_back("fx_1.wav");
    EXPECT_EQ(labels_in_order(), expected);
    int index = 0;
    for (const auto& [id, record] : probe(tool).registry().nodes()) {
        EXPECT_EQ(id, index + 1);
        const QPointF at = index < 10 ? QPointF(500 + 30 * index, 500 + 30 * index)
                                      : QPointF(3000 + 30 * (index - 10), 1000 + 30 * (index - 10));
        EXPECT_EQ(record.item->pos(), at) << record.label.toStdString();
        ++index;
    }
    EXPECT_TRUE(logged("INFO kit_9.wav is already open — activated its node."));
    EXPECT_EQ(probe(tool).registry().active_node_id(), 10) << "the file opened again was activated last";

    // One "Loading" line per node, in node order, all before the first document attached.
    const std::vector<std::string> messages = harness.messages();
    std::vector<std::string> loading;
    size_t last_loading = 0;
    size_t first_loaded = messages.size();
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].rfind("Loading ", 0) == 0) {
            loading.push_back(messages[i]);
            last_loading = i;
        }
        if (messages[i].rfind("Loaded ", 0) == 0 && first_loaded == messages.size()) first_loaded = i;
    }
    std::vector<std::string> expected_loading;
    for (const std::string& label : expected) expected_loading.push_back("Loading " + label + "…");
    EXPECT_EQ(loading, expected_loading);
    EXPECT_LT(last_loading, first_loaded);
}

// The bar is built once for a drop, after its last window: built between the shares, it
// would make its pills in the turns the windows are waiting for.
TEST_F(StagedOpens, TheFileBarWaitsForTheDropsLastWindowThenShowsEveryFile) {
    pace_windows(4);
    std::vector<size_t> pills_as_windows_came;
    QObject::connect(&probe(tool).registry(), &pellisar::NodeRegistry::added, tool,
                     [&] { pills_as_windows_came.push_back(probe(tool).file_bar()->pills().size()); });
    drop(make_files("kit", 10), QPointF(500, 500));
    ASSERT_TRUE(wait_until([&] { return probe(tool).file_bar()->pills().size() == 10u; }));
    EXPECT_EQ(pills_as_windows_came, std::vector<size_t>(10, 0u));
}

TEST_F(StagedOpens, PastTheCountWindowsInViewWaitAtTheCapWhileWindowsOffTheViewOpenTogether) {
    // One window by count and at most one in view per turn, and time enough for any number.
    probe(tool).node_work().set_budget(pellisar::TurnPacer::Budget{1, 2, std::chrono::seconds(10), 32, 1});
    const QPointF centre = probe(tool).canvas()->mapToScene(probe(tool).canvas()->viewport()->rect().center());

    drop(make_files("far", 4), centre + QPointF(50000, 50000));
    EXPECT_EQ(probe(tool).registry().nodes().size(), 4u) << "off the view, all in the turn of the drop";
    drain_workers();

    drop(make_files("near", 4), centre);
    EXPECT_EQ(probe(tool).registry().nodes().size(), 5u) << "the first by count, the next in view waits";
    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().size() == 8u && all_loaded(); }));
    EXPECT_EQ(labels_in_order(), (std::vector<std::string>{"far_0.wav", "far_1.wav", "far_2.wav", "far_3.wav",
                                                           "near_0.wav", "near_1.wav", "near_2.wav", "near_3.wav"}));
}

// The editor's own pacing: a drop in view opens as many windows at once as a turn may
// paint, and the rest of the drop in the next turns, in its order.
TEST_F(StagedOpens, ADropInViewOpensTheCapOfItsWindowsAtOnceAndTheRestInTheNextTurns) {
    using pellisar::NODE_DEFAULT_H;
    using pellisar::NODE_DEFAULT_W;
    using pellisar::NODE_DROP_CASCADE_PX;
    using pellisar::NODE_WORK_IN_VIEW_PER_TURN_MAX;
    const int dropped = NODE_WORK_IN_VIEW_PER_TURN_MAX + 2;
    pellisar::WaveCanvas& canvas = *probe(tool).canvas();
    const QPointF centre = canvas.mapToScene(canvas.viewport()->rect().center());
    const QRectF shown = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
    for (int i = 0; i < dropped; ++i) {
        const QPointF at = centre + QPointF(NODE_DROP_CASCADE_PX * i, NODE_DROP_CASCADE_PX * i);
        ASSERT_TRUE(shown.intersects(QRectF(at, QSizeF(NODE_DEFAULT_W, NODE_DEFAULT_H)))) << "window " << i;
    }
    drop(make_files("kit", dropped), centre);
    EXPECT_EQ(probe(tool).registry().nodes().size(), size_t(NODE_WORK_IN_VIEW_PER_TURN_MAX));
    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().size() == size_t(dropped) && all_loaded(); }));
    std::vector<std::string> expected;
    for (int i = 0; i < dropped; ++i) expected.push_back("kit_" + std::to_string(i) + ".wav");
    EXPECT_EQ(labels_in_order(), expected);
}

// A drop whose cascade would run past the canvas's edge, where the view cannot be
// scrolled, starts a new diagonal on the canvas, 30 units apart as before; a drop point
// off the canvas (the scene shown smaller than the viewport) is brought onto it first.
TEST_F(StagedOpens, ACascadeThatWouldLeaveTheCanvasStartsANewDiagonalOnIt) {
    using pellisar::CANVAS_SIZE;
    struct Case {
        const char* what;
        QPointF at;
        std::vector<QPointF> places;
    };
    // A default window (720 × 260) fits wholly with its corner up to (19280, 19740).
    const std::vector<Case> cases = {
        {"near the bottom edge", QPointF(19000, 19600),
         {{19000, 19600}, {19030, 19630}, {19060, 19660}, {19090, 19690}, {19120, 19720},
          {19030, 19600}, {19060, 19630}, {19090, 19660}}},
        {"near the right edge", QPointF(19250, 500),
         {{19250, 500}, {19280, 530}, {19280, 500}, {19220, 500}, {19250, 530}}},
        {"off the canvas", QPointF(25000, -400), {{19280, 0}, {19250, 0}, {19280, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe(tool).nodes()._close_all_nodes();
        drop(make_files(std::string("edge_") + std::to_string(&c - cases.data()), int(c.places.size())), c.at);
        ASSERT_TRUE(
            wait_until([&] { return probe(tool).registry().nodes().size() == c.places.size() && all_loaded(); }));
        std::vector<QPointF> places;
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            places.push_back(record.item->pos());
            const QRectF window(record.item->pos(), QSizeF(record.item->width(), record.item->height()));
            EXPECT_TRUE(QRectF(0, 0, CANVAS_SIZE, CANVAS_SIZE).contains(window)) << record.label.toStdString();
        }
        EXPECT_EQ(places, c.places);
    }
}

TEST_F(StagedOpens, ClosingEverythingWhileWindowsWaitDropsTheRestAndNothingArrivesLate) {
    const std::vector<fs::path> kit = make_files("kit", 10);
    struct Closer {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Closer> closers = {
        {"New Project", [&] { probe(tool).projects()._new_project(); }},
        {"Close All", [&] { probe(tool).file_actions()._on_file_action(QStringLiteral("close_all"), QString()); }},
    };
    for (const Closer& closer : closers) {
        SCOPED_TRACE(closer.name);
        pace_windows(4);
        const int loading_before = lines_starting("Loading ");
        drop(kit, QPointF(500, 500));
        ASSERT_EQ(probe(tool).registry().nodes().size(), 4u);
        closer.close();
        EXPECT_TRUE(probe(tool).registry().nodes().empty());
        EXPECT_EQ(probe(tool).node_work().pending(Lane::windows), 0u);

        drain_workers();
        EXPECT_TRUE(probe(tool).registry().nodes().empty()) << "no window of the dropped rest appeared later";
        EXPECT_TRUE(probe(tool).file_bar()->pills().empty());
        EXPECT_EQ(lines_starting("Loading ") - loading_before, 4);
        EXPECT_EQ(lines_starting("Loaded "), 0) << "the closed nodes' loads were dropped";
    }
}

TEST_F(StagedOpens, QuittingWhileWindowsWaitDropsTheRest) {
    pace_windows(4);
    drop(make_files("kit", 10), QPointF(500, 500));
    ASSERT_EQ(probe(tool).node_work().pending(Lane::windows), 6u);
    harness.close_window();
    ASSERT_TRUE(harness.window->cleaned_up());
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    deliver();
    EXPECT_EQ(lines_starting("Loading "), 4) << "no window of the dropped rest was made";
    EXPECT_EQ(lines_starting("Loaded "), 0);
}

TEST_F(StagedOpens, TheEditorDestroyedWhileWindowsWaitTakesTheRestWithIt) {
    pace_windows(4);
    drop(make_files("kit", 10), QPointF(500, 500));
    ASSERT_EQ(probe(tool).node_work().pending(Lane::windows), 6u);
    const QPointer<pellisar::PellisarTool> editor(tool);
    harness.window.reset();  // no close asked first: the editor goes with its window
    EXPECT_TRUE(editor.isNull());
    // The started loads end and report into a bridge that is gone; nothing is left to run.
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    deliver();
}

class StagedProject : public StagedOpens {
protected:
    // A project of `count` nodes on disk, the editor left with none of them open.
    QString write_project_of(int count) {
        const std::vector<fs::path> kit = make_files("kit", count);
        drop(kit, QPointF(9000, 9000));
        EXPECT_TRUE(wait_until([&] { return probe(tool).registry().nodes().size() == kit.size() && all_loaded(); }));
        const QString path = QString::fromStdString((harness.dir.path() / "kit.kzwave").string());
        EXPECT_TRUE(probe(tool).session()._write_project(path));
        probe(tool).projects()._new_project();
        drain_workers();
        return path;
    }
};

TEST_F(StagedProject, ARestoreOverTurnsEndsCleanWithItsLogLineBeforeTheLoads) {
    const QString path = write_project_of(6);
    pace_windows(2);
    const int from = static_cast<int>(harness.messages().size());
    probe(tool).projects()._open_project(path);
    EXPECT_EQ(probe(tool).registry().nodes().size(), 2u);
    EXPECT_EQ(probe(tool).session().current_project_path(), path);
    EXPECT_FALSE(logged("INFO Project loaded: kit.kzwave")) << "the restore is still making windows";

    ASSERT_TRUE(wait_until([&] { return probe(tool).registry().nodes().size() == 6u && all_loaded(); }));
    EXPECT_FALSE(probe(tool).session().layout_dirty());
    EXPECT_EQ(probe(tool).file_bar()->pills().size(), 6u);
    const std::vector<std::string> messages = harness.messages();
    const std::vector<std::string> run(messages.begin() + from, messages.end());
    std::vector<std::string> heads;
    for (const std::string& message : run) {
        if (message.rfind("Loading ", 0) == 0) heads.push_back("Loading");
        if (message.rfind("Project loaded: ", 0) == 0) heads.push_back(message);
        if (message.rfind("Loaded ", 0) == 0) heads.push_back("Loaded");
    }
    const std::vector<std::string> expected = {"Loading", "Loading", "Loading", "Loading", "Loading",
                                               "Loading", "Project loaded: kit.kzwave", "Loaded",
                                               "Loaded",  "Loaded",  "Loaded",  "Loaded",  "Loaded"};
    EXPECT_EQ(heads, expected);
    int index = 0;
    for (const auto& [id, record] : probe(tool).registry().nodes()) {
        EXPECT_EQ(record.label.toStdString(), "kit_" + std::to_string(index) + ".wav");
        EXPECT_EQ(record.item->pos(), QPointF(9000 + 30 * index, 9000 + 30 * index));
        ++index;
    }
}

// The first windows of a project can be worked on while the rest wait for theirs: what the
// user changes there stays, and the project stays changed once the restore has ended, so
// New, Open and quitting ask about it. The title names the project from its first turn.
TEST_F(StagedProject, AChangeMadeWhileTheRestoreWaitsStaysAndKeepsTheProjectChanged) {
    const QString path = write_project_of(6);
    const auto item = [&](int id) { return probe(tool).registry().nodes().at(id).item; };
    struct Action {
        const char* name;
        std::function<void(int)> act;
        std::function<void(int)> expect_kept;
    };
    const std::vector<Action> actions = {
        {"move", [&](int id) { item(id)->setPos(QPointF(4000, 4500)); },
         [&](int id) { EXPECT_EQ(item(id)->pos(), QPointF(4000, 4500)); }},
        {"resize",
         [&](int id) {
             item(id)->set_size(900, 400);  // as the grip leaves it
             emit item(id)->node_signals.resized(id, 900, 400);
         },
         [&](int id) {
             EXPECT_EQ(item(id)->width(), 900);
             EXPECT_EQ(item(id)->height(), 400);
         }},
        {"close", [&](int id) { probe(tool).nodes()._close_node(id); },
         [&](int id) {
             EXPECT_EQ(probe(tool).registry().nodes().count(id), 0u);
             EXPECT_EQ(probe(tool).registry().nodes().size(), 5u);
         }},
        {"time unit", [&](int id) { probe(tool).nodes()._set_node_time_mode(id, QStringLiteral("samples")); },
         [&](int id) { EXPECT_EQ(item(id)->time_mode(), QStringLiteral("samples")); }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        pace_windows(2);
        const int loaded_before = lines_starting("Project loaded: ");
        probe(tool).projects()._open_project(path);
        EXPECT_EQ(harness.window->project_title(), QStringLiteral("kit"));
        EXPECT_FALSE(harness.window->project_dirty());
        ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
        ASSERT_GT(probe(tool).node_work().pending(Lane::windows), 0u) << "the restore still waits";

        const int first = probe(tool).registry().nodes().begin()->first;
        action.act(first);
        ASSERT_TRUE(wait_until([&] {
            return lines_starting("Project loaded: ") > loaded_before &&
                   probe(tool).node_work().pending(Lane::windows) == 0 && all_loaded();
        }));
        action.expect_kept(first);
        EXPECT_TRUE(probe(tool).session().layout_dirty());
        EXPECT_TRUE(harness.window->project_dirty());
        EXPECT_EQ(harness.window->project_title(), QStringLiteral("kit"));

        // New asks about the changed layout before it drops it.
        probe(tool).projects()._new_project();
        if (pellisar::OverlayPrompt* prompt = shown_prompt(harness.window.get())) {
            EXPECT_EQ(prompt->findChild<QLabel*>(QStringLiteral("Msg"))->text(),
                      QStringLiteral("Project \"kit\" (layout)"));
            ASSERT_TRUE(press_prompt_button(harness.window.get(), QStringLiteral("DISCARD ALL")));
        } else {
            ADD_FAILURE() << "New dropped the changed layout without asking";
        }
        ASSERT_TRUE(probe(tool).registry().nodes().empty());
        drain_workers();
    }
}

TEST_F(StagedProject, SavingWhileTheRestoreWaitsStoresEveryNode) {
    const QString path = write_project_of(6);
    pace_windows(2);
    probe(tool).projects()._open_project(path);
    ASSERT_EQ(probe(tool).registry().nodes().size(), 2u);
    ASSERT_TRUE(probe(tool).projects()._save_project());
    EXPECT_EQ(probe(tool).registry().nodes().size(), 6u) << "the waiting windows were made first";
    const Json nodes = Json::parse(read_text(fs::path(path.toStdString())))["nodes"];
    ASSERT_EQ(nodes.size(), 6u);
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]["path"], "fixtures/kit_" + std::to_string(i) + ".wav");
    EXPECT_FALSE(probe(tool).session().layout_dirty());
}

TEST_F(StagedProject, TheEditorDestroyedWhileARestoreWaitsTakesTheRestWithIt) {
    const QString path = write_project_of(6);
    pace_windows(2);
    probe(tool).projects()._open_project(path);
    ASSERT_EQ(probe(tool).node_work().pending(Lane::windows), 5u) << "four nodes and the restore's end wait";
    const QPointer<pellisar::PellisarTool> editor(tool);
    harness.window.reset();
    EXPECT_TRUE(editor.isNull());
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    deliver();
}

}  // namespace
