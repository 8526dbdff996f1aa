// The node menu and the canvas's empty-area menu: their rows, enabled states, tooltips
// and the signals their rows emit. Menus are built, never shown.
#include <QGraphicsProxyWidget>
#include <QSignalSpy>
#include <QSlider>

#include <fstream>
#include <stdexcept>

#include "app_constants/canvas_constants.h"
#include "canvas/focus_view.h"
#include "canvas/node_menu_rows.h"
#include "navigation/house_styles.h"
#include "nodes/wave_document.h"
#include "sample_store/memory_store.h"
#include "support/wav_fixture.h"
#include "temp_dir.h"
#include "test_canvas_support.h"
#include "waveform/waveform_item.h"

namespace canvas_test {
namespace {

using pellisar::NodeMenuRow;
using pellisar::NodeMenuRows;

// A row with neither label nor key stands for a separator; loops over the rows recognise it by its
// empty key.
const NodeMenuRow SEPARATOR = {};

// Command rows as the editor hands them in: the edit block and two submenus, with
// separators, an ampersand that is no mnemonic and keys that differ from their labels.
NodeMenuRows handed_in_rows() {
    return {{{"Cut", "cut"},
             {"Copy", "copy"},
             {"Paste", "paste"},
             {"Delete", "delete"},
             SEPARATOR,
             {"Trim to Selection", "trim"},
             {"Trim…", "trim_exact"},
             SEPARATOR,
             {"Select All", "select_all"}},
            {{"Process", {{"Gain…", "gain"}, SEPARATOR, {"Quick Fade Out", "quick_fade_out"},
                          {"Symmetrize Phase", "symmetrize"}, SEPARATOR, {"Silence", "silence"}}},
             {"Effects", {{"Pitch & Mod…", "pitch_mod"}, {"Transient Shaper…", "transient"}, SEPARATOR,
                          {"Convolution…", "convolution"}}}}};
}

// One stub node with id 7, so the signals expected below start with 7. Its document is attached
// before a menu is built.
class NodeMenuTest : public CanvasFixture {
protected:
    NodeMenuTest() : node(add_node(7, QPointF(9600, 9800))) {
        node->attach_document(48000);
        pellisar::set_node_menu_rows(handed_in_rows());
    }
    // The rows are set through a free function and not on the canvas, so they would outlast this
    // fixture and leak into later tests unless emptied here.
    ~NodeMenuTest() override { pellisar::set_node_menu_rows({}); }

    // Builds the menu for a viewport point. EXPECT is used because a fatal ASSERT cannot stand in
    // a function that returns a value.
    std::unique_ptr<QMenu> menu_at(QPoint pos) {
        std::unique_ptr<QMenu> menu = canvas.context_menu_at(pos);
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    std::unique_ptr<QMenu> menu_on_waveform(double x = 100) { return menu_at(on_waveform(node, x)); }

    StubNodeItem* node;
};

TEST_F(NodeMenuTest, RowsComeInOrderWithTheirSubmenus) {
    const std::unique_ptr<QMenu> menu = menu_on_waveform();
    // A "-" is a separator. The first nine rows come from handed_in_rows().edit and "Process" and
    // "Effects" from its submenus; the rest are the menu's own, so changing the handed-in rows
    // moves only the top of this list.
    const QStringList expected = {
        "Cut", "Copy", "Paste", "Delete", "-", "Trim to Selection", "Trim…", "-", "Select All",
        "-", "Process", "Effects",
        "-", "Create Loop from Selection", "Find Loop…", "Add Marker at Cursor", "Detect Transients…",
        "Export Regions…",
        "-", "Fit Width to View", "Display",
        "-", "Save", "Save As…", "Capture Noise Profile",
        "-", "RIFF Reader…", "NKS Tags…",
        "-", "Close"};
    EXPECT_EQ(row_texts(*menu), expected);
    EXPECT_EQ(row_texts(*submenu(*menu, "Process")),
              QStringList({"Gain…", "-", "Quick Fade Out", "Symmetrize Phase", "-", "Silence"}));
    EXPECT_EQ(row_texts(*submenu(*menu, "Effects")),
              QStringList({"Pitch & Mod…", "Transient Shaper…", "-", "Convolution…"}));
    EXPECT_EQ(row_texts(*submenu(*menu, "Display")), QStringList({"Time", "Samples"}));
    // Style sheet and tooltip visibility are checked on the submenus too, since tooltip visibility
    // is a property of the individual QMenu and is off by default.
    for (QMenu* m : {menu.get(), submenu(*menu, "Process"), submenu(*menu, "Effects"), submenu(*menu, "Display")}) {
        EXPECT_EQ(m->styleSheet(), menu_stylesheet());
        EXPECT_TRUE(m->toolTipsVisible());
    }
    // Building the menu also records the click in scene coordinates. The 100 must match the
    // default x of menu_on_waveform().
    EXPECT_EQ(canvas.last_click_pos(), canvas.mapToScene(on_waveform(node, 100)));
}

TEST_F(NodeMenuTest, AFooterControlOrTheFrameOpenTheMenuOfTheirNodeWindow) {
    auto* footer = new QGraphicsProxyWidget(node);
    footer->setWidget(new QSlider(Qt::Horizontal));
    // The slider covers x 20 to 140 and y 240 to 256 in node units, so the point (60, 248) below
    // falls inside it, while (2, 100) lies at the node's left edge.
    footer->setGeometry(QRectF(20, 240, 120, 16));
    const QPoint on_footer = at(node->mapToScene(QPointF(60, 248)));
    const QPoint on_frame = at(node->mapToScene(QPointF(2, 100)));
    // The topmost item here is the proxy and not the node, so node_at() has to get from a child
    // item to the node window that holds it.
    ASSERT_EQ(canvas.itemAt(on_footer), footer);
    for (const QPoint pos : {on_footer, on_frame}) {
        EXPECT_EQ(canvas.node_at(pos), node);
        const std::unique_ptr<QMenu> menu = menu_at(pos);
        // Created inside the loop, so the spy starts empty for each point and a signal from the
        // first cannot satisfy the second.
        QSignalSpy close(&canvas, &NodeHostMixin::node_close_requested);
        find_action(*menu, "Close")->trigger();
        EXPECT_EQ(close.takeLast(), QVariantList({7}));
    }
}

TEST_F(NodeMenuTest, EveryCommandRowEmitsItsKeyWithTheNodeId) {
    const std::unique_ptr<QMenu> menu = menu_on_waveform();
    QSignalSpy edits(&canvas, &NodeHostMixin::node_edit_requested);
    // A sample from both sources: handed-in rows, and rows the menu adds itself such as "Find
    // Loop…", which must go out through the same edit signal.
    const std::vector<std::pair<QString, QString>> rows = {
        {"Cut", "cut"},
        {"Trim…", "trim_exact"},
        {"Select All", "select_all"},
        {"Quick Fade Out", "quick_fade_out"},
        {"Symmetrize Phase", "symmetrize"},
        {"Silence", "silence"},
        {"Pitch & Mod…", "pitch_mod"},
        {"Transient Shaper…", "transient"},
        {"Convolution…", "convolution"},
        {"Create Loop from Selection", "loop_create"},
        {"Find Loop…", "find_loop"},
        {"Detect Transients…", "detect_transients"},
        {"Export Regions…", "export_regions"},
    };
    for (const auto& [label, key] : rows) {
        QAction* action = find_action(*menu, label);
        ASSERT_NE(action, nullptr) << label.toStdString();
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        // takeLast() on an empty list is invalid, so a row that emitted nothing has to end the
        // test here.
        ASSERT_FALSE(edits.isEmpty());
        EXPECT_EQ(edits.takeLast(), QVariantList({7, key})) << label.toStdString();
    }
    // Every row handed in is wired, not only the sampled ones.
    const NodeMenuRows handed = handed_in_rows();
    // Flattens the edit block and the rows of both submenus into one list, so a row added to
    // handed_in_rows() is covered without touching this test.
    std::vector<NodeMenuRow> every = handed.edit;
    for (const pellisar::NodeMenuTable& table : handed.submenus) every.insert(every.end(), table.rows.begin(), table.rows.end());
    for (const NodeMenuRow& row : every) {
        if (row.key.isEmpty()) continue;
        // The lookup starts at the top menu even for submenu rows such as "Gain…", and uses the
        // label as handed in, so "Pitch & Mod…" is found with its single ampersand.
        QAction* action = find_action(*menu, row.label);
        ASSERT_NE(action, nullptr) << row.label.toStdString();
        action->trigger();
        ASSERT_FALSE(edits.isEmpty()) << row.label.toStdString();
        EXPECT_EQ(edits.takeLast().at(1).toString(), row.key);
    }
}

TEST_F(NodeMenuTest, WithoutRowsHandedInTheMenuHasNoCommandsAndItsOtherRowsStay) {
    // Replaces the rows the fixture has just set. This has to come before the menu is built,
    // because the rows are read at that moment.
    pellisar::set_node_menu_rows({});
    const std::unique_ptr<QMenu> menu = menu_on_waveform();
    EXPECT_EQ(submenu(*menu, "Process"), nullptr);
    EXPECT_EQ(find_action(*menu, "Cut"), nullptr);
    // With the edit block and submenus gone, the separator that followed them is now the first
    // row.
    EXPECT_EQ(row_texts(*menu).first(), "-");
    EXPECT_NE(find_action(*menu, "Close"), nullptr);
}

TEST_F(NodeMenuTest, NodeRowsEmitTheirOwnSignals) {
    const std::unique_ptr<QMenu> menu = menu_on_waveform();
    QSignalSpy fit(&canvas, &NodeHostMixin::node_fit_requested);
    QSignalSpy save(&canvas, &NodeHostMixin::node_save_requested);
    QSignalSpy save_as(&canvas, &NodeHostMixin::node_save_as_requested);
    QSignalSpy noise(&canvas, &NodeHostMixin::node_capture_noise_requested);
    QSignalSpy close(&canvas, &NodeHostMixin::node_close_requested);
    QSignalSpy markers(&canvas, &NodeHostMixin::node_marker_requested);
    // Pairs each label with the spy of its own signal. A size of exactly one shows that no earlier
    // row in the list fired the same signal.
    const std::vector<std::pair<QString, QSignalSpy*>> rows = {
        {"Fit Width to View", &fit}, {"Save", &save}, {"Save As…", &save_as}, {"Capture Noise Profile", &noise},
        {"Close", &close}};
    for (const auto& [label, spy] : rows) {
        find_action(*menu, label)->trigger();
        ASSERT_EQ(spy->size(), 1) << label.toStdString();
        EXPECT_EQ(spy->at(0), QVariantList({7})) << label.toStdString();
    }
    EXPECT_EQ(find_action(*menu, "Capture Noise Profile")->toolTip(),
              "Select a stretch of pure noise first — 250 ms is enough.");
    find_action(*menu, "Add Marker at Cursor")->trigger();
    // The arguments are node id, action and a number. For "delete" the number is the marker's
    // index; "add" has no marker to name and sends 0.
    EXPECT_EQ(markers.takeLast(), QVariantList({7, "add", 0}));
}

// A real node window over a real stereo file of one second at 48 kHz.
class RealNodeMenuTest : public CanvasFixture {
protected:
    RealNodeMenuTest() : doc(wavs.open("kick.wav", 2, 48000)), node(add_window(7, QPointF(9600, 9800))) {
        node->set_document(*doc);
    }
    // The canvas belongs to the base class and is destroyed after this class's members. Left
    // alone, the node window would still be in the scene when doc goes, so the scene is emptied
    // first.
    ~RealNodeMenuTest() override { canvas.scene()->clear(); }  // the window before its document

    std::unique_ptr<QMenu> menu_at(QPoint pos) {
        std::unique_ptr<QMenu> menu = canvas.context_menu_at(pos);
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    // At x in waveform item units, halfway down the plot.
    QPoint on_plot(double x) const {
        return at(node->waveform()->mapToScene(QPointF(x, node->waveform()->draw_rect().center().y())));
    }
    // Turns a frame into a click point. dx shifts it sideways in waveform item units, not in
    // frames, which lets a test aim just beside a marker.
    std::unique_ptr<QMenu> menu_at_frame(int64_t frame, double dx = 0) {
        return menu_at(on_plot(node->waveform()->x_at_sample(frame) + dx));
    }

    // Declaration order matters: the constructor opens doc through wavs, so wavs has to be
    // initialised first.
    test::WavFixtures wavs;
    WaveDocumentPtr doc;
    WaveNodeItem* node;
};

TEST_F(RealNodeMenuTest, AddMarkersAtSelectionNeedsADocumentWithASelection) {
    // No selection yet, so the row is absent altogether and not merely disabled. The selection is
    // set before the next menu is built, since a menu reflects the state at its creation.
    EXPECT_EQ(find_action(*menu_at_frame(1000), "Add Markers at Selection"), nullptr);
    ASSERT_TRUE(doc->set_selection(100, 900));
    const std::unique_ptr<QMenu> menu = menu_at_frame(1000);
    QSignalSpy markers(&canvas, &NodeHostMixin::node_marker_requested);
    ASSERT_NE(find_action(*menu, "Add Markers at Selection"), nullptr);
    find_action(*menu, "Add Markers at Selection")->trigger();
    EXPECT_EQ(markers.takeLast(), QVariantList({7, "add_selection", 0}));
    // Straight after "Add Marker at Cursor".
    const QStringList rows = row_texts(*menu);
    EXPECT_EQ(rows.indexOf("Add Markers at Selection"), rows.indexOf("Add Marker at Cursor") + 1);

    // Only the window lets go of the document; the test does not clear the selection in doc. The
    // row must vanish because the node has no document attached.
    node->detach_document();  // loading again
    EXPECT_EQ(find_action(*menu_at_frame(1000), "Add Markers at Selection"), nullptr);
}

TEST_F(RealNodeMenuTest, DeleteMarkerWithinGrabbingDistanceOfTheClick) {
    doc->set_markers({Marker{10000, "Marker 1"}, Marker{30000, "Marker 2"}});
    struct Case {
        int64_t frame;
        double dx;
        // Index the "delete" signal should carry, or nullopt where the menu should have no such
        // row.
        std::optional<int> marker;
    };
    // The grab distance is 6 units; the menu's point is a whole viewport pixel, so the
    // offsets keep half a pixel clear of that limit.
    for (const Case& c : {Case{10000, 5.4, 0}, Case{10000, -5.4, 0}, Case{10000, 6.6, std::nullopt},
                          Case{10000, -6.6, std::nullopt}, Case{30000, 0, 1}}) {
        const std::unique_ptr<QMenu> menu = menu_at_frame(c.frame, c.dx);
        QAction* action = find_action(*menu, "Delete Marker");
        // One comparison covers both directions: a missing row where a marker is near, and an
        // unwanted row where none is.
        ASSERT_EQ(action != nullptr, c.marker.has_value()) << c.frame << " " << c.dx;
        if (!action) continue;
        QSignalSpy markers(&canvas, &NodeHostMixin::node_marker_requested);
        action->trigger();
        EXPECT_EQ(markers.takeLast(), QVariantList({7, "delete", *c.marker}));
    }
    // Only the horizontal distance counts: the header straight above a marker finds it.
    const WaveformItem* plot = node->waveform();
    // x_at_sample() is relative to the waveform item, so the item's own position is added to get
    // node units. The y of 8 lies in the header, above the plot.
    const QPoint header = at(node->mapToScene(QPointF(plot->pos().x() + plot->x_at_sample(10000), 8)));
    ASSERT_EQ(canvas.node_at(header), node);
    EXPECT_NE(find_action(*menu_at(header), "Delete Marker"), nullptr);
}

TEST_F(RealNodeMenuTest, LoopRowsForTheFirstLoopUnderAClickOnTheWaveform) {
    // Listed out of order on purpose of the lookup: the third loop starts before the second, so a
    // search by start position would give index 2 where list order gives 1.
    doc->set_loops({{0, 1000}, {20000, 30000}, {10000, 40000}});
    // Frame 26,700 lies inside the second and the third loop; the first found is index 1.
    const std::unique_ptr<QMenu> menu = menu_at_frame(26700);
    QSignalSpy loops(&canvas, &NodeHostMixin::node_loop_requested);
    const std::vector<std::pair<QString, QString>> rows = {
        {"Select Loop", "select"}, {"Delete Loop", "delete"}, {"Cross Loop…", "cross"}};
    // One menu serves all three rows, and each signal must carry the loop index found when that
    // menu was built.
    for (const auto& [label, action] : rows) {
        ASSERT_NE(find_action(*menu, label), nullptr) << label.toStdString();
        find_action(*menu, label)->trigger();
        EXPECT_EQ(loops.takeLast(), QVariantList({7, action, 1}));
    }
    // The loop rows form a block between "Export Regions…" and "Fit Width to View"; only these
    // outer bounds are checked.
    const QStringList texts = row_texts(*menu);
    EXPECT_LT(texts.indexOf("Export Regions…"), texts.indexOf("Select Loop"));
    EXPECT_LT(texts.indexOf("Cross Loop…"), texts.indexOf("Fit Width to View"));

    EXPECT_EQ(find_action(*menu_at_frame(43700), "Select Loop"), nullptr);  // no loop there
    // Unlike the marker row, the loop rows need the click on the waveform itself, so a point in
    // the header offers none.
    const QPoint header = at(node->mapToScene(QPointF(400, 8)));
    EXPECT_EQ(find_action(*menu_at(header), "Select Loop"), nullptr);
}

TEST_F(RealNodeMenuTest, DisplayRowsCheckTheCurrentModeAndEmitEvenWhenChecked) {
    // Set before the menu is built, because the check marks are taken from the node's mode at that
    // time.
    node->set_time_mode("samples");
    const std::unique_ptr<QMenu> menu = menu_at_frame(1000);
    QAction* time = find_action(*menu, "Time");
    QAction* samples = find_action(*menu, "Samples");
    ASSERT_TRUE(time && samples);
    EXPECT_TRUE(time->isCheckable() && samples->isCheckable());
    EXPECT_FALSE(time->isChecked());
    EXPECT_TRUE(samples->isChecked());
    QSignalSpy modes(&canvas, &NodeHostMixin::node_time_mode_requested);
    // "Samples" goes first, while it is still the checked row, to show that choosing the current
    // mode emits too. "Time" is reported under the key "hms".
    samples->trigger();
    time->trigger();
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes.at(0), QVariantList({7, "samples"}));
    EXPECT_EQ(modes.at(1), QVariantList({7, "hms"}));
}

TEST_F(RealNodeMenuTest, InspectorsNeedAFileOnDisk) {
    const QString tip = "Save the file first — these act on what is on disk.";
    // An untitled document (a dragged-out selection, a new file) has nothing on disk.
    auto untitled = std::make_shared<WaveDocument>(
        segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(2, 4800))), 48000);
    node->set_document(*untitled);
    {
        const std::unique_ptr<QMenu> menu = menu_at_frame(100);
        for (const QString label : {"RIFF Reader…", "NKS Tags…"}) {
            EXPECT_FALSE(find_action(*menu, label)->isEnabled()) << label.toStdString();
            EXPECT_EQ(find_action(*menu, label)->toolTip(), tip);
        }
    }
    // The node goes back to doc while untitled is still alive, so it is not left showing a
    // document that ends with this test's body.
    node->set_document(*doc);
    // A path is what separates this document from the untitled one, so the enabled state below
    // means nothing without it.
    ASSERT_FALSE(node->tooltip_path().isEmpty());
    const std::unique_ptr<QMenu> menu = menu_at_frame(100);
    QSignalSpy riff(&canvas, &NodeHostMixin::node_riff_requested);
    QSignalSpy nks(&canvas, &NodeHostMixin::node_nks_requested);
    ASSERT_TRUE(find_action(*menu, "RIFF Reader…")->isEnabled());
    // The tip explains why a row is disabled, so it must not stay on an enabled one.
    EXPECT_NE(find_action(*menu, "RIFF Reader…")->toolTip(), tip);
    find_action(*menu, "RIFF Reader…")->trigger();
    find_action(*menu, "NKS Tags…")->trigger();
    EXPECT_EQ(riff.takeLast(), QVariantList({7}));
    EXPECT_EQ(nks.takeLast(), QVariantList({7}));
}

// ---- the canvas's empty-area menu ----

class EmptyAreaMenuTest : public CanvasFixture {
protected:
    // This fixture adds no node, so viewport point (40, 30) is empty canvas and the canvas's own
    // menu comes up.
    std::unique_ptr<QMenu> menu_at_empty() {
        std::unique_ptr<QMenu> menu = canvas.context_menu_at(QPoint(40, 30));
        EXPECT_NE(menu, nullptr);
        return menu;
    }
};

TEST_F(EmptyAreaMenuTest, RowsAndTheirSignalsCarryTheClickPoint) {
    const std::unique_ptr<QMenu> menu = menu_at_empty();
    EXPECT_EQ(row_texts(*menu), QStringList({"New Audio File…", "Open Audio File…", "Open Recent Audio", "-",
                                             "Fit to Content", "Reset Zoom", "-", "Paste"}));
    EXPECT_FALSE(find_action(*menu, "Paste")->isEnabled());
    // The expected point is mapped from the same pixel that menu_at_empty() uses. The new-file and
    // open-file signals must carry it in scene coordinates; the fit signal is only counted.
    const QPointF click = canvas.mapToScene(QPoint(40, 30));
    EXPECT_EQ(canvas.last_click_pos(), click);

    QSignalSpy new_file(&canvas, &NodeHostMixin::new_file_requested);
    QSignalSpy open_file(&canvas, &NodeHostMixin::open_file_requested);
    QSignalSpy fit(&canvas, &NodeHostMixin::fit_requested);
    find_action(*menu, "New Audio File…")->trigger();
    find_action(*menu, "Open Audio File…")->trigger();
    find_action(*menu, "Fit to Content")->trigger();
    EXPECT_EQ(new_file.takeLast().at(0).toPointF(), click);
    EXPECT_EQ(open_file.takeLast().at(0).toPointF(), click);
    EXPECT_EQ(fit.size(), 1);
}

TEST_F(EmptyAreaMenuTest, ResetZoomActsOnTheCanvasDirectly) {
    // Moves away from level 0 first, so the reset has something to change. The spy is created
    // afterwards and therefore records only the reset, which must bring the scale back to 1.0.
    canvas.set_zoom(3);
    const std::unique_ptr<QMenu> menu = menu_at_empty();
    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    find_action(*menu, "Reset Zoom")->trigger();
    EXPECT_EQ(canvas.zoom_level, 0);
    EXPECT_DOUBLE_EQ(canvas.transform().m11(), 1.0);
    EXPECT_EQ(zoom.takeLast(), QVariantList({0}));
}

TEST_F(EmptyAreaMenuTest, RecentAudioListsTheProviderNewestFirstAndMarksMissingFiles) {
    TempDir dir;
    const std::string kept = (dir.path() / "kick & snare.wav").string();
    // Only this file is created. The other path is never written, which is what earns it the
    // "(missing)" suffix.
    std::ofstream(kept) << "x";
    const std::string gone = (dir.path() / "gone.wav").string();
    int calls = 0;
    // The lambda refers to locals of this test and stays set on the canvas, so no menu may be
    // built once the test body has ended.
    canvas.set_recent_audio_provider([&] {
        ++calls;
        return std::vector<std::string>{kept, gone};
    });
    const std::unique_ptr<QMenu> menu = menu_at_empty();
    EXPECT_EQ(calls, 1);
    QMenu* recent = submenu(*menu, "Open Recent Audio");
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_EQ(recent->styleSheet(), menu_stylesheet());
    // Rows show the bare file name in the provider's order, and the ampersand must survive as
    // text. The full path is in the tooltip.
    EXPECT_EQ(row_texts(*recent), QStringList({"kick & snare.wav", "gone.wav (missing)"}));
    EXPECT_EQ(recent->actions().at(1)->toolTip(), QString::fromStdString(gone));

    QSignalSpy opened(&canvas, &NodeHostMixin::open_recent_audio_requested);
    // Picked by position because its text has a suffix. The signal must carry the plain path,
    // without "(missing)", along with the click point.
    recent->actions().at(1)->trigger();  // a missing file is reported as well
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QString::fromStdString(gone));
    EXPECT_EQ(opened.at(0).at(1).toPointF(), canvas.last_click_pos());

    (void)menu_at_empty();
    EXPECT_EQ(calls, 2);  // asked afresh for every menu
}

TEST_F(EmptyAreaMenuTest, RecentAudioIsDisabledWhenTheListIsEmptyMissingOrFails) {
    // Three ways to have no list: no provider set, a provider that returns nothing, and one that
    // throws. The exception must be caught while the menu is built, or it would end the test.
    const std::vector<NodeHostMixin::RecentAudioProvider> providers = {
        nullptr,
        [] { return std::vector<std::string>{}; },
        []() -> std::vector<std::string> { throw std::runtime_error("settings unreadable"); },
    };
    for (size_t i = 0; i < providers.size(); ++i) {
        canvas.set_recent_audio_provider(providers[i]);
        const std::unique_ptr<QMenu> menu = menu_at_empty();
        QMenu* recent = submenu(*menu, "Open Recent Audio");
        // The submenu has to exist even with nothing to list; it is shown disabled and without
        // rows, so the menu's layout stays the same.
        ASSERT_NE(recent, nullptr);
        EXPECT_FALSE(recent->isEnabled()) << i;
        EXPECT_TRUE(recent->actions().isEmpty()) << i;
    }
}

TEST(FocusViewMenu, OffersTheNodeMenuOnANodeAndNothingOnEmptySpace) {
    FocusView view;
    view.resize(800, 400);
    view.show();
    // Lets the pending show and resize events run before scene points are mapped to the viewport,
    // since that mapping depends on the view's final geometry.
    QApplication::processEvents();
    view.scene()->addItem(new StubNodeItem(3, QPointF(0, 0), 400, 200));
    // The node covers (0, 0) to (400, 200), so (700, 350) is empty space and (100, 100) is on the
    // node. Here empty space gives a null menu, where the canvas would give its own.
    EXPECT_EQ(view.context_menu_at(view.mapFromScene(QPointF(700, 350))), nullptr);
    const std::unique_ptr<QMenu> menu = view.context_menu_at(view.mapFromScene(QPointF(100, 100)));
    ASSERT_NE(menu, nullptr);
    QSignalSpy close(&view, &NodeHostMixin::node_close_requested);
    find_action(*menu, "Close")->trigger();
    EXPECT_EQ(close.takeLast(), QVariantList({3}));
}

}  // namespace
}  // namespace canvas_test
