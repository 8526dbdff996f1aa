// The waveform item's mouse state machine on a real document: clicks, range drags,
// Shift-extend, lane choice, edge resize, marker and loop drags, double-clicks, the
// snap hook and the signals of each gesture.
#include "waveform_fixture.h"

namespace waveform_test {
namespace {

// Drives the waveform item with mouse and hover events and checks the document's ranges, the
// item's gesture state and the signals on the hub. The press chooses the gesture, moves update the
// document live, and the release settles the result and reports it. Values a test sets directly on
// the document are not reported on the hub, so the spies count only what the item did. With one
// frame per unit, frame numbers also serve as distances in units.
class WaveformGestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 658 frames in the 658-unit plot of a 708 × 210 item: one frame per unit.
        doc = make_wav_document(dir, "g.wav", 658, 2);
        h.item->set_document(doc.get());
    }
    // Without a y the fixture's helper picks the height; tests that care about lanes pass one.
    QPointF at(int64_t f, std::optional<double> y = std::nullopt) const { return at_frame(h.item, f, y); }

    QTemporaryDir dir;
    ItemHarness h{708, 210};
    // Members are destroyed in reverse order, so the document goes before the item in the harness,
    // and the temporary directory goes last.
    WaveDocumentPtr doc;
    // The spies connect to the hub inside the harness when they are constructed, so they have to
    // be declared after it.
    QSignalSpy selection{&h.hub, &WaveformSignals::selection_changed};
    QSignalSpy cursor{&h.hub, &WaveformSignals::cursor_moved};
    QSignalSpy pressed{&h.hub, &WaveformSignals::pressed};
    QSignalSpy markers{&h.hub, &WaveformSignals::markers_changed};
    QSignalSpy loops{&h.hub, &WaveformSignals::loops_changed};
};

TEST_F(WaveformGestureTest, APressDraggedLeftSelectsFromTheReleaseToThePress) {
    EXPECT_TRUE(press(h.item, at(400)));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 7);
    ASSERT_EQ(cursor.count(), 1);
    // Argument 0 of the signals is the node id, 7 here; the frames follow it.
    EXPECT_EQ(cursor.at(0).at(1).toLongLong(), 400);
    EXPECT_TRUE(h.item->is_dragging());
    move_to(h.item, at(300));
    EXPECT_EQ(doc->selection(), (FrameRange{300, 400}));
    EXPECT_EQ(selection.count(), 0);  // reported once, at the release
    release(h.item, at(200));
    EXPECT_EQ(doc->selection(), (FrameRange{200, 400}));
    // The cursor stays where the press put it, while the selection's moving end goes left past it
    // and the range stays in ascending order.
    EXPECT_EQ(doc->cursor(), 400);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0), (QList<QVariant>{7, qint64(200), qint64(400)}));
    EXPECT_FALSE(h.item->is_dragging());
}

// A press inside the selection may become a drag out of the item, so nothing changes until the
// release shows that it was a click. Only then is the frame snapped, 157 / 10 * 10 = 150, and the
// cursor and an empty selection are set there.
TEST_F(WaveformGestureTest, AClickInsideTheSelectionCollapsesItToTheSnappedCursor) {
    doc->set_selection(100, 300);
    h.item->set_snap_fn([](int64_t f) { return f / 10 * 10; });
    press(h.item, at(157));
    EXPECT_TRUE(h.item->pending_press());
    EXPECT_EQ(doc->selection(), (FrameRange{100, 300}));  // undecided yet
    EXPECT_EQ(cursor.count(), 0);
    release(h.item, at(157));
    EXPECT_EQ(doc->selection(), (FrameRange{150, 150}));
    EXPECT_EQ(doc->cursor(), 150);
    ASSERT_EQ(cursor.count(), 1);
    ASSERT_EQ(selection.count(), 1);
    // Equal start and end report that the selection is now empty.
    EXPECT_EQ(selection.at(0).at(1).toLongLong(), selection.at(0).at(2).toLongLong());
}

TEST_F(WaveformGestureTest, ShiftExtendsFromTheFartherEdgeOrFromTheCursor) {
    struct Case {
        int64_t at;
        FrameRange want;
    };
    // The edge farther from the click stays fixed. At 120 the start is 20 away and the end 80, so
    // 200 stays and the range is 120..200. At 150 both are 50 away and the start stays.
    for (const Case c : {Case{120, {120, 200}}, Case{150, {100, 150}}, Case{250, {100, 250}}, Case{50, {50, 200}}}) {
        // Each click changes the selection, so each case starts again from 100..200.
        doc->set_selection(100, 200);
        click(h.item, at(c.at), Qt::ShiftModifier);
        EXPECT_EQ(doc->selection(), c.want) << c.at;
    }
    // No selection and no earlier anchor: from the cursor.
    ItemHarness fresh;
    WaveDocumentPtr other = make_wav_document(dir, "f.wav", 658, 1);
    fresh.item->set_document(other.get());
    // With no selection to extend, the cursor at 80 serves as the fixed end.
    other->set_cursor(80);
    click(fresh.item, at_frame(fresh.item, 300), Qt::ShiftModifier);
    EXPECT_EQ(other->selection(), (FrameRange{80, 300}));
    // A later Shift press, with the selection gone, extends from the anchor left by it.
    other->set_selection(0, 0);
    click(fresh.item, at_frame(fresh.item, 500), Qt::ShiftModifier);
    EXPECT_EQ(other->selection(), (FrameRange{80, 500}));
}

TEST_F(WaveformGestureTest, TheOuterQuartersPickOneLaneAndShiftKeepsThePlainPressLanes) {
    struct Case {
        double y;
        std::optional<std::vector<int>> mask;
    };
    // In the 24..202 plot, 30 and 195 lie in the outer quarters and 113 in the gap between the
    // lanes; 14 is in the ruler and 206 in the bottom padding, and those two mean both channels.
    for (const Case& c : {Case{30, std::vector<int>{0}}, Case{113, std::nullopt}, Case{195, std::vector<int>{1}},
                          Case{14, std::nullopt}, Case{206, std::nullopt}}) {
        // Needed before each press: frame 100 would otherwise lie on the start edge of the
        // previous case's selection, and the press would resize it.
        doc->set_selection(0, 0);
        press(h.item, at(100, c.y));
        release(h.item, at(200, c.y));
        EXPECT_EQ(doc->selection(), (FrameRange{100, 200})) << c.y;
        EXPECT_EQ(doc->channel_mask(), c.mask) << c.y;
    }
    doc->set_selection(0, 0);
    press(h.item, at(100, 30));
    release(h.item, at(200, 30));
    click(h.item, at(300, 113), Qt::ShiftModifier);  // the middle, but the lane stays latched
    EXPECT_EQ(doc->selection(), (FrameRange{100, 300}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{0});
}

TEST_F(WaveformGestureTest, AnEdgeDragResizesTheSelectionOnItsLaneWithoutMovingTheCursor) {
    doc->set_selection(200, 300, std::vector<int>{1});
    doc->set_cursor(250);
    // 4 units from the end at 300, within reach of the edge. The height means both channels for a
    // new selection, but a resize keeps the lane already chosen.
    press(h.item, at(296, 113));
    EXPECT_TRUE(h.item->is_dragging());
    EXPECT_EQ(cursor.count(), 0);
    // The pointer crosses into lane 0, which must not change the channel mask.
    move_to(h.item, at(400, 30));
    release(h.item, at(420, 30));
    // The edge takes the pointer's own frame and the 4-unit offset of the press is not added: 420,
    // not 424.
    EXPECT_EQ(doc->selection(), (FrameRange{200, 420}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{1});
    EXPECT_EQ(doc->cursor(), 250);
    EXPECT_EQ(selection.count(), 1);
    // The start edge, dragged past the end, swaps the ends.
    press(h.item, at(203));
    release(h.item, at(500));
    // The end at 420 stays fixed while the start goes to 500, so the old end becomes the new
    // start.
    EXPECT_EQ(doc->selection(), (FrameRange{420, 500}));
}

TEST_F(WaveformGestureTest, ALoopEdgeStopsShortOfItsPartnerAndIsReportedOnce) {
    doc->set_loops({{100, 200}});
    doc->set_selection(50, 250);
    press(h.item, at(102));  // inside the selection, but the loop edge wins
    EXPECT_TRUE(h.item->pending_grab());  // grabbed once the pointer travels
    EXPECT_FALSE(h.item->is_loop_dragging());
    move_to(h.item, at(150));
    EXPECT_TRUE(h.item->is_loop_dragging());
    EXPECT_EQ(doc->loops().front(), (LoopRange{150, 200}));
    release(h.item, at(260));
    // 260 is past the loop's end, so the start stops at 198, 2 short of its partner. The loop can
    // be neither emptied nor turned round by the drag.
    EXPECT_EQ(doc->loops().front(), (LoopRange{198, 200}));
    ASSERT_EQ(loops.count(), 1);
    // The signal carries the lists from before and after the whole gesture; the intermediate
    // 150..200 appears in neither.
    EXPECT_EQ(loops.at(0).at(1).value<std::vector<LoopRange>>(), (std::vector<LoopRange>{{100, 200}}));
    EXPECT_EQ(loops.at(0).at(2).value<std::vector<LoopRange>>(), (std::vector<LoopRange>{{198, 200}}));
    EXPECT_EQ(doc->selection(), (FrameRange{50, 250}));
    // With Shift the same press extends the selection instead.
    press(h.item, at(198), Qt::ShiftModifier);
    release(h.item, at(198));
    EXPECT_FALSE(h.item->is_loop_dragging());
    EXPECT_EQ(loops.count(), 1);
    EXPECT_EQ(doc->selection(), (FrameRange{50, 198}));  // from the farther edge
}

// The release compares the markers with those before the press, so a drag that ends where it began
// is not reported although the document changed on the way.
TEST_F(WaveformGestureTest, AMarkerDraggedBackToItsPlaceEmitsNothing) {
    doc->set_markers({{100, "a"}, {300, "b"}});
    press(h.item, at(101));
    EXPECT_FALSE(h.item->is_marker_dragging());  // not before the pointer travels
    move_to(h.item, at(400));
    EXPECT_TRUE(h.item->is_marker_dragging());
    // The marker keeps index 0 although it is now beyond the one at 300. The drag can therefore go
    // on addressing it by index.
    EXPECT_EQ(doc->markers()[0].frame, 400);  // live, not re-sorted
    release(h.item, at(100));
    EXPECT_EQ(doc->markers()[0].frame, 100);
    EXPECT_EQ(markers.count(), 0);

    // Adding 1 shows that the function is applied once to the release frame: 350 becomes 351, and
    // a second pass would give 352.
    h.item->set_snap_fn([](int64_t f) { return f + 1; });
    press(h.item, at(300));
    // No move comes between, so the release alone must recognise that the pointer travelled far
    // enough.
    release(h.item, at(350));
    ASSERT_EQ(markers.count(), 1);
    EXPECT_EQ(markers.at(0).at(2).value<std::vector<Marker>>(), (std::vector<Marker>{{100, "a"}, {351, "b"}}));
}

// The target decides what else happens. A loop or a gap between loops moves the cursor to its
// start and is reported; a marker region or the whole file leaves the cursor alone and is not
// reported.
TEST_F(WaveformGestureTest, DoubleClicksSelectLoopsGapsMarkerRegionsOrTheWholeFile) {
    // Neither markers nor loops: the whole file on the chosen lane, cursor unchanged.
    doc->set_cursor(33);
    EXPECT_TRUE(double_click(h.item, at(400, 195)));
    EXPECT_EQ(doc->selection(), (FrameRange{0, 658}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{1});
    EXPECT_EQ(doc->cursor(), 33);
    EXPECT_EQ(selection.count(), 0);

    doc->set_loops({{100, 200}, {400, 500}});
    double_click(h.item, at(150));
    EXPECT_EQ(doc->selection(), (FrameRange{100, 200}));
    EXPECT_EQ(doc->cursor(), 100);
    EXPECT_EQ(selection.count(), 1);
    double_click(h.item, at(300));  // the gap between the loops
    EXPECT_EQ(doc->selection(), (FrameRange{200, 400}));
    EXPECT_EQ(doc->cursor(), 200);
    // The anchor follows to the start of the gap, so a later Shift-extend has a fixed end to work
    // from.
    EXPECT_EQ(h.item->anchor(), 200);
    EXPECT_EQ(selection.count(), 2);

    doc->set_loops({});
    doc->set_markers({{100, ""}, {300, ""}});
    doc->set_cursor(250);
    double_click(h.item, at(250));
    EXPECT_EQ(doc->selection(), (FrameRange{100, 300}));
    EXPECT_EQ(doc->cursor(), 250);
    // Regions include their start and not their end: 300 opens the region after the marker instead
    // of closing the one before it.
    double_click(h.item, at(300));  // on a marker: to the file's end
    EXPECT_EQ(doc->selection(), (FrameRange{300, 658}));
    double_click(h.item, at(50));
    EXPECT_EQ(doc->selection(), (FrameRange{0, 100}));
    EXPECT_EQ(selection.count(), 2);  // marker regions report nothing
}

// A false result means that the item did not accept the event, which leaves it to whatever else
// wants it, such as a context menu.
TEST_F(WaveformGestureTest, OtherButtonsAndADetachedItemLetPressesThrough) {
    EXPECT_FALSE(send_mouse(h.item, QEvent::GraphicsSceneMousePress, at(100), Qt::NoModifier, Qt::RightButton));
    EXPECT_FALSE(send_mouse(h.item, QEvent::GraphicsSceneMouseDoubleClick, at(100), Qt::NoModifier, Qt::MiddleButton));
    h.item->set_document(nullptr);
    EXPECT_FALSE(press(h.item, at(100)));
    EXPECT_FALSE(double_click(h.item, at(100)));
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(move_to(h.item, at(100)));
    EXPECT_FALSE(release(h.item, at(100)));
}

TEST_F(WaveformGestureTest, SnappingAppliesToSelectionEndsButNotToDoubleClicksOrAFailingFunction) {
    h.item->set_snap_fn([](int64_t f) { return f - f % 50; });
    press(h.item, at(123));
    move_to(h.item, at(271));
    release(h.item, at(271));
    // 123 snaps down to 100 and 271 to 250.
    EXPECT_EQ(doc->selection(), (FrameRange{100, 250}));
    double_click(h.item, at(333));  // whole file, nothing snapped
    // 658 is not a multiple of 50; a snapped end would be 650.
    EXPECT_EQ(doc->selection(), (FrameRange{0, 658}));
    // A function that throws must not break the gesture: the item catches the exception and uses
    // the frame as it came, 77 and 12 below.
    h.item->set_snap_fn([](int64_t) -> int64_t { throw std::runtime_error("no audio"); });
    doc->set_selection(0, 0);
    click(h.item, at(77));
    EXPECT_EQ(doc->cursor(), 77);
    EXPECT_EQ(h.item->snap(12), 12);
}

// Both calls report once each. Selecting everything keeps the cursor and sets the anchor to 0,
// while selecting a loop moves the cursor to the loop's start.
TEST_F(WaveformGestureTest, SelectAllAndSelectLoopReportTheirSelection) {
    doc->set_cursor(42);
    h.item->select_all();
    EXPECT_EQ(doc->selection(), (FrameRange{0, 658}));
    EXPECT_TRUE(doc->all_channels_selected());
    EXPECT_EQ(doc->cursor(), 42);
    EXPECT_EQ(h.item->anchor(), 0);
    EXPECT_EQ(selection.count(), 1);
    doc->set_loops({{10, 20}});
    // Only index 0 exists; an index on either side of it is refused without a signal, as the final
    // count of 2 confirms.
    EXPECT_FALSE(h.item->select_loop(1));
    EXPECT_FALSE(h.item->select_loop(-1));
    EXPECT_TRUE(h.item->select_loop(0, std::vector<int>{0}));
    EXPECT_EQ(doc->selection(), (FrameRange{10, 20}));
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{0});
    EXPECT_EQ(doc->cursor(), 10);
    EXPECT_EQ(selection.count(), 2);
}

TEST_F(WaveformGestureTest, HoverShowsTheSplitCursorOnLoopEdgesAndTheHandInsideTheSelection) {
    int cleared = 0;
    h.item->set_parent_cursor_clear([&] { ++cleared; });
    doc->set_loops({{100, 200}});
    doc->set_selection(300, 400);
    // Sends the event through the scene with only an item position, which is what the cursor
    // choice depends on.
    const auto hover = [&](QEvent::Type type, int64_t f) {
        QGraphicsSceneHoverEvent e(type);
        e.setPos(at(f));
        h.scene.sendEvent(h.item, &e);
    };
    hover(QEvent::GraphicsSceneHoverEnter, 50);
    // Entering the item calls the hook once, even where the item has no cursor of its own to show.
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(h.item->hasCursor());
    hover(QEvent::GraphicsSceneHoverMove, 101);
    EXPECT_EQ(h.item->cursor().shape(), Qt::SplitHCursor);
    hover(QEvent::GraphicsSceneHoverMove, 350);
    EXPECT_EQ(h.item->cursor().shape(), Qt::OpenHandCursor);
    // Between the loop and the selection the item unsets its cursor instead of setting an arrow,
    // so that an underlying item's cursor can show.
    hover(QEvent::GraphicsSceneHoverMove, 250);
    EXPECT_FALSE(h.item->hasCursor());
    // The end counts as inside here, although the selected frames themselves stop before it.
    hover(QEvent::GraphicsSceneHoverMove, 400);  // the selection's end is inside
    EXPECT_TRUE(h.item->hasCursor());
    hover(QEvent::GraphicsSceneHoverLeave, 400);
    EXPECT_FALSE(h.item->hasCursor());
}

}  // namespace
}  // namespace waveform_test
