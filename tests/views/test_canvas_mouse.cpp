// Presses on the canvas: what reaches the node windows and their waveforms, Shift-click
// selection, Ctrl rubber band, panning, and the content notices of a release.
#include <QGraphicsRectItem>
#include <QSignalSpy>
#include <QTest>

#include "canvas/canvas_constants.h"
#include "canvas/focus_view.h"
#include "test_canvas_support.h"

namespace canvas_test {
namespace {

// Sends real mouse events to the canvas's viewport and reads the outcome from the counters of two
// stub node windows, their selection, the view's centre and the canvas's signals. The windows
// stand side by side with a gap between them, and the canvas is at level 0, where one pixel is one
// scene unit. A counter left at 0 shows that the canvas kept a gesture for itself; a raised one
// shows that the press went through to the item. Points are given in scene or item coordinates and
// mapped to the viewport just before use, since panning and zooming change the mapping.
class CanvasMouseTest : public CanvasFixture {
protected:
    // The base fixture is complete before these initialisers run, so add_node can already use the
    // canvas. The scene takes ownership of both windows; the pointers only observe them.
    CanvasMouseTest()
        : node(add_node(1, QPointF(9500, 9700), 500, 240)), other(add_node(2, QPointF(10100, 9700), 400, 240)) {}
    // The stub's waveform starts at y 22, so y 8 lands on the window itself and not on its plot.
    QPoint header_of(const StubNodeItem* n) const { return at(n->mapToScene(QPointF(200, 8))); }
    // Below both windows, whose boxes end at y 9961 with the shadow halo included.
    QPoint empty_space() const { return at(QPointF(10000, 10300)); }

    StubNodeItem* node;
    StubNodeItem* other;
};

TEST_F(CanvasMouseTest, PlainPressesReachTheWaveformAndEveryPressIsRecorded) {
    const QPoint pos = on_waveform(node, 120);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    EXPECT_EQ(node->stub_waveform->presses, 1);
    EXPECT_EQ(node->stub_waveform->shift_presses, 0);
    // The position is recorded even though the waveform accepted the press.
    EXPECT_EQ(canvas.last_click_pos(), canvas.mapToScene(pos));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, empty_space());
    EXPECT_EQ(canvas.last_click_pos(), canvas.mapToScene(empty_space()));
}

// Shift-click anywhere on a node window, its plot included, toggles that node window;
// the plot itself never sees the press on the canvas.
TEST_F(CanvasMouseTest, ShiftClickTogglesTheNodeWindowUnderThePointer) {
    struct Case {
        const char* where;
        QPoint pos;
        Qt::KeyboardModifiers mods;
    };
    // The last row shows that Shift wins when Ctrl is held too: the click toggles and starts no
    // rubber band.
    const Case cases[] = {
        {"header", header_of(node), Qt::ShiftModifier},
        {"waveform", on_waveform(node, 200), Qt::ShiftModifier},
        {"waveform with Ctrl", on_waveform(node, 200), Qt::ShiftModifier | Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        // Selected anew in each round, so that a click which replaced the selection instead of
        // extending it would show.
        other->setSelected(true);
        node->setSelected(false);
        QTest::mouseClick(viewport(), Qt::LeftButton, c.mods, c.pos);
        EXPECT_TRUE(node->isSelected()) << c.where;
        EXPECT_TRUE(other->isSelected()) << c.where;  // extended, not replaced
        QTest::mouseClick(viewport(), Qt::LeftButton, c.mods, c.pos);
        EXPECT_FALSE(node->isSelected()) << c.where;
        // Both counters stay at 0 after two clicks, so the canvas takes the press before the scene
        // can deliver it to any item.
        EXPECT_EQ(node->stub_waveform->presses, 0) << c.where;
        EXPECT_EQ(node->node_presses, 0) << c.where;
    }
}

// The second click of a quick double click comes as a double-click event.
TEST_F(CanvasMouseTest, TheSecondClickOfADoubleClickKeepsTheCanvasGestures) {
    // Press, release, double-click, release is the order in which Qt reports a quick double click:
    // the second press arrives as a double-click event and never as a plain press.
    auto double_click = [&](QPoint pos, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, pos);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(viewport()->mapToGlobal(pos)),
                        Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(viewport(), &dbl);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, pos);
    };
    double_click(on_waveform(node, 200), Qt::ShiftModifier);
    EXPECT_FALSE(node->isSelected());  // toggled twice
    // The stub counts a double-click as a press, so one that slipped past the canvas would show
    // here.
    EXPECT_EQ(node->stub_waveform->presses, 0);

    double_click(on_waveform(node, 200), Qt::AltModifier);
    EXPECT_EQ(canvas.zoom_level, -2);  // two Alt-clicks: two rungs out
    EXPECT_EQ(node->stub_waveform->presses, 0);

    // The Alt-clicks changed the zoom, so the fixture's framing is set up again before the plain
    // round.
    canvas.reset_zoom();
    canvas.centerOn(CANVAS_CENTER, CANVAS_CENTER);
    double_click(on_waveform(node, 200), Qt::NoModifier);
    // One from the press and one from the double-click event, which the stub passes on to its
    // press handler.
    EXPECT_EQ(node->stub_waveform->presses, 2);  // plain double clicks are the plot's
}

// The counterpart of the canvas's Shift-click: the same stub in a focus view does receive the
// press, with Shift still set.
TEST(FocusViewMouse, ShiftClickReachesTheWaveformToExtendItsSelection) {
    FocusView view;
    view.resize(800, 400);
    view.show();
    QApplication::processEvents();
    auto* node = new StubNodeItem(1, QPointF(0, 0), 800, 400);
    view.scene()->addItem(node);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view.mapFromScene(node->stub_waveform->mapToScene(QPointF(300, 100))));
    EXPECT_EQ(node->stub_waveform->shift_presses, 1);
}

TEST_F(CanvasMouseTest, ALeftPressOnEmptySpaceClearsTheSelectionUnlessShiftOrCtrlIsHeld) {
    struct Case {
        Qt::KeyboardModifiers mods;
        bool kept;
    };
    for (const Case& c : {Case{Qt::NoModifier, false}, Case{Qt::ShiftModifier, true}, Case{Qt::ControlModifier, true}}) {
        // Selected again in each round, because the unmodified click of the first round clears it.
        node->setSelected(true);
        QTest::mouseClick(viewport(), Qt::LeftButton, c.mods, empty_space());
        EXPECT_EQ(node->isSelected(), c.kept) << int(c.mods);
    }
}

TEST_F(CanvasMouseTest, LeftDragOnEmptySpacePansTheView) {
    const QPointF before = view_centre(canvas);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, empty_space());
    QTest::mouseMove(viewport(), empty_space() + QPoint(-80, -50));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, empty_space() + QPoint(-80, -50));
    const QPointF after = view_centre(canvas);
    // Dragging 80 px left pulls the scene along, so the view's centre moves 80 units right. The
    // tolerance of 1 allows for whole-pixel scrolling.
    EXPECT_NEAR(after.x() - before.x(), 80.0, 1.0);  // the scene follows the pointer
    EXPECT_NEAR(after.y() - before.y(), 50.0, 1.0);
    EXPECT_EQ(canvas.dragMode(), QGraphicsView::NoDrag);
}

// The drag starts on the plot, so panning with the middle button has to win over the window under
// the pointer. Moving by (60, 40) shifts the centre by (-60, -40).
TEST_F(CanvasMouseTest, MiddleDragOverANodeWindowPansAndMovesNothing) {
    const QPointF node_pos = node->pos();
    const QPointF before = view_centre(canvas);
    const QPoint from = on_waveform(node, 200);
    QTest::mousePress(viewport(), Qt::MiddleButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(), from + QPoint(60, 40));
    QTest::mouseRelease(viewport(), Qt::MiddleButton, Qt::NoModifier, from + QPoint(60, 40));
    EXPECT_EQ(node->pos(), node_pos);
    EXPECT_FALSE(node->isSelected());
    EXPECT_EQ(node->stub_waveform->presses, 0);
    const QPointF after = view_centre(canvas);
    EXPECT_NEAR(after.x() - before.x(), -60.0, 1.0);
    EXPECT_NEAR(after.y() - before.y(), -40.0, 1.0);
}

TEST_F(CanvasMouseTest, CtrlDragFromEmptySpaceSelectsTheNodeWindowsItTouches) {
    // The band covers x 9450 to 9700 and y 9900 to 10100. The first window's box, halo included,
    // starts at x 9485 and ends at y 9961, so they overlap without the band enclosing it; the
    // second starts at x 10085, well clear.
    const QPoint from = at(QPointF(9450, 10100));
    const QPoint to = at(QPointF(9700, 9900));  // over the first node window only
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(viewport(), from + QPoint(20, -20));
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ControlModifier, to);
    EXPECT_TRUE(node->isSelected());
    EXPECT_FALSE(other->isSelected());
    EXPECT_EQ(canvas.dragMode(), QGraphicsView::NoDrag);
}

TEST_F(CanvasMouseTest, AnOrdinaryReleaseAnnouncesAContentChange) {
    QSignalSpy content(&canvas, &WaveCanvas::content_changed);
    QSignalSpy selection(&canvas, &WaveCanvas::selection_changed);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, header_of(node));
    EXPECT_EQ(content.size(), 1);
    EXPECT_TRUE(node->isSelected());
    // Only a lower bound: the number of selection notices per click is left open.
    EXPECT_GE(selection.size(), 1);
}

TEST_F(CanvasMouseTest, APressOnEmptySpaceTakesTheFocusFromAFooterControl) {
    canvas.activateWindow();
    // The scene gives an item the keyboard focus only while its window is active, so the test
    // stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
    // The stub window plays the part of the control; without this flag setFocus would do nothing.
    node->setFlag(QGraphicsItem::ItemIsFocusable);
    node->setFocus();
    ASSERT_EQ(canvas.scene()->focusItem(), node);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, empty_space());
    EXPECT_EQ(canvas.scene()->focusItem(), nullptr);
}

TEST_F(CanvasMouseTest, ClosingTheSelectionAsksPerNodeOrForTheActiveOne) {
    QSignalSpy close(&canvas, &NodeHostMixin::node_close_requested);
    QSignalSpy close_active(&canvas, &WaveCanvas::node_close_active_requested);
    // With nothing selected there is no id to send, so a single request for the active node goes
    // out instead.
    canvas.close_selected_nodes();
    EXPECT_EQ(close_active.size(), 1);
    EXPECT_TRUE(close.isEmpty());
    node->setSelected(true);
    other->setSelected(true);
    QGraphicsRectItem* plain = canvas.scene()->addRect(0, 0, 10, 10);  // selected, but no node window
    // Qt ignores setSelected on an item without this flag, and the rectangle would then prove
    // nothing.
    plain->setFlag(QGraphicsItem::ItemIsSelectable);
    plain->setSelected(true);
    canvas.close_selected_nodes();
    // Still 1 from the first call: a selection with node windows in it does not also ask for the
    // active one.
    EXPECT_EQ(close_active.size(), 1);
    ASSERT_EQ(close.size(), 2);
    // Compared as sets, because Qt gives selected items in no particular order.
    EXPECT_EQ(QSet<int>({close.at(0).at(0).toInt(), close.at(1).at(0).toInt()}), QSet<int>({1, 2}));
}

}  // namespace
}  // namespace canvas_test
