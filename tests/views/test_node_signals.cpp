// What the node window reports through its hub under the mouse: close, save, activate,
// resize by the grip and moves, with the cursor and tooltip it shows on the way.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

#include "nodes/wave_document.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "sample_store/memory_store.h"
#include "support/wav_fixture.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// A shown view at scale 1 whose scene holds one node window at (100, 100).
class NodeUnderMouse : public ::testing::Test {
protected:
    // The spies connect to the hub before the window exists. Scene and view are both 1200 by 800,
    // without frame or scroll bars, so a scene unit is one viewport pixel. Placing the window
    // already reports a move, so that spy is emptied last and tests count from zero.
    NodeUnderMouse()
        : close_spy(&hub, &NodeSignals::close_requested), save_spy(&hub, &NodeSignals::save_requested),
          activated_spy(&hub, &NodeSignals::activated), resized_spy(&hub, &NodeSignals::resized),
          moved_spy(&hub, &NodeSignals::moved) {
        scene.setSceneRect(0, 0, 1200, 800);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(1200, 800);
        view.show();
        QApplication::processEvents();
        node = new WaveNodeItem(5, QStringLiteral("hat.wav"), hub, nullptr);
        scene.addItem(node);
        node->setPos(100, 100);
        moved_spy.clear();
    }
    // Deletes the window while the view, the hub and the document are all still alive.
    ~NodeUnderMouse() override { scene.clear(); }

    // Uses the window's position at the time of the call. After a drag has moved the window, the
    // same node point gives another viewport point.
    QPoint at(QPointF node_pos) const { return view.mapFromScene(node->mapToScene(node_pos)); }
    void press(QPointF node_pos) { QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(node_pos)); }
    void release(QPointF node_pos) { QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(node_pos)); }
    void move(QPointF node_pos) {
        // A move with the button held, as a drag delivers it.
        QMouseEvent e(QEvent::MouseMove, at(node_pos), view.viewport()->mapToGlobal(at(node_pos)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        // Sent directly and not posted, so a test can check the result on the next line.
        QApplication::sendEvent(view.viewport(), &e);
    }
    void click(QPointF node_pos) {
        press(node_pos);
        release(node_pos);
    }
    // A silent document of 4800 frames held in memory. It has no file behind it, which gives the
    // save cell something to save. The fixture keeps the pointer, as the window is only handed a
    // reference.
    void attach_untitled() {
        doc = std::make_shared<WaveDocument>(
            segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(1, 4800))), 48000);
        node->set_document(*doc);
    }

    test::WavFixtures wavs;
    std::shared_ptr<WaveDocument> doc;
    NodeSignals hub;
    QGraphicsScene scene;
    QGraphicsView view;
    WaveNodeItem* node = nullptr;
    // Members are built in the order declared, so the spies have to stay below the hub they
    // connect to.
    QSignalSpy close_spy, save_spy, activated_spy, resized_spy, moved_spy;
};

TEST_F(NodeUnderMouse, CloseCellAsksToCloseWithoutSelecting) {
    // The window is 720 wide by default, so this is 15 units in from its right edge, in the
    // header.
    click(QPointF(720 - 15, 8));
    ASSERT_EQ(close_spy.count(), 1);
    EXPECT_EQ(close_spy.at(0).at(0).toInt(), 5);
    EXPECT_EQ(activated_spy.count(), 0);
    EXPECT_FALSE(node->isSelected());
}

TEST_F(NodeUnderMouse, SaveCellSavesOnlyWhenThereIsSomethingToSave) {
    // Loading: the save cell is hidden, a press there is a plain header press.
    click(QPointF(720 - 45, 8));
    EXPECT_EQ(save_spy.count(), 0);
    EXPECT_EQ(activated_spy.count(), 1);

    // The first click activated and selected the window. Both are undone here, or the checks below
    // would see the old state.
    activated_spy.clear();
    node->setSelected(false);
    attach_untitled();
    click(QPointF(720 - 45, 8));
    ASSERT_EQ(save_spy.count(), 1);
    EXPECT_EQ(save_spy.at(0).at(0).toInt(), 5);
    EXPECT_EQ(activated_spy.count(), 0);
    EXPECT_FALSE(node->isSelected());
}

TEST_F(NodeUnderMouse, CleanSaveCellNeitherSavesActivatesSelectsNorMoves) {
    doc = wavs.open("clean.wav", 1, 4800);
    node->set_document(*doc);
    ASSERT_EQ(node->save_cell_state(), SaveCellState::clean);
    press(QPointF(720 - 45, 8));
    // Drags 40 right and 32 down, off the cell and out of the header. A press that had started a
    // window drag would show up as a changed position.
    move(QPointF(720 - 5, 40));
    release(QPointF(720 - 5, 40));
    EXPECT_EQ(save_spy.count(), 0);
    EXPECT_EQ(activated_spy.count(), 0);
    EXPECT_FALSE(node->isSelected());
    EXPECT_EQ(node->pos(), QPointF(100, 100));
    EXPECT_EQ(moved_spy.count(), 0);
}

TEST_F(NodeUnderMouse, HeaderPressActivatesSelectsAndDragMovesTheWindow) {
    press(QPointF(200, 8));
    // Checked before the release: activation and selection come with the press.
    ASSERT_EQ(activated_spy.count(), 1);
    EXPECT_EQ(activated_spy.at(0).at(0).toInt(), 5);
    EXPECT_TRUE(node->isSelected());
    // 40 right and 20 down from the press, so the window goes from (100, 100) to (140, 120).
    move(QPointF(240, 28));
    // The window has moved by now, so this maps 40 by 20 further on than the last move did. The
    // position check shows that a release does not move the window.
    release(QPointF(240, 28));
    EXPECT_EQ(node->pos(), QPointF(140, 120));
    // A drag may report several moves, so only the last one is held to the final position.
    ASSERT_GE(moved_spy.count(), 1);
    EXPECT_EQ(moved_spy.last().at(0).toInt(), 5);
    EXPECT_EQ(moved_spy.last().at(1).toPointF(), QPointF(140, 120));
    EXPECT_EQ(resized_spy.count(), 0);
}

TEST_F(NodeUnderMouse, MovingByCodeReportsLikeADrag) {
    node->setPos(300, 40);
    ASSERT_EQ(moved_spy.count(), 1);
    EXPECT_EQ(moved_spy.at(0).at(1).toPointF(), QPointF(300, 40));
}

TEST_F(NodeUnderMouse, GripResizesLiveAndReportsOnceAtTheRelease) {
    // Six units in from the bottom right corner of the 720 by 260 window.
    press(QPointF(714, 254));
    EXPECT_TRUE(node->is_resizing());
    EXPECT_EQ(activated_spy.count(), 0);
    // The pointer goes 100 right and 65 down, and the size follows by the same amounts: 720 + 100
    // and 260 + 65.
    move(QPointF(814, 319));
    EXPECT_EQ(node->width(), 820);
    EXPECT_EQ(node->height(), 325);
    // 325 / 260 is 1.25, so the scale follows the height; the width grew by less, 820 / 720.
    EXPECT_DOUBLE_EQ(node->chrome_scale(), 1.25);
    EXPECT_EQ(resized_spy.count(), 0);
    move(QPointF(214, 54));  // far below the minimum
    // The pointer is now 500 left and 200 up from the press, which would give 220 by 60. Each side
    // stops at its own minimum.
    EXPECT_EQ(node->width(), 320);
    EXPECT_EQ(node->height(), 160);
    release(QPointF(214, 54));
    EXPECT_FALSE(node->is_resizing());
    // Two moves changed the size, but only the release reports, with the final clamped size.
    ASSERT_EQ(resized_spy.count(), 1);
    EXPECT_EQ(resized_spy.at(0).at(0).toInt(), 5);
    EXPECT_DOUBLE_EQ(resized_spy.at(0).at(1).toDouble(), 320);
    EXPECT_DOUBLE_EQ(resized_spy.at(0).at(2).toDouble(), 160);
    EXPECT_EQ(node->pos(), QPointF(100, 100));
    EXPECT_EQ(moved_spy.count(), 0);

    // Resizing from code never reports.
    node->set_size(900, 400);
    EXPECT_EQ(resized_spy.count(), 1);
}

TEST_F(NodeUnderMouse, FullBleedCornerPressActivatesInsteadOfResizing) {
    node->set_full_bleed(true);
    // The same point that grips the corner in a normal window. In full bleed the press counts as
    // one on the window, and the drag after it neither resizes nor moves it.
    press(QPointF(714, 254));
    EXPECT_FALSE(node->is_resizing());
    EXPECT_EQ(activated_spy.count(), 1);
    move(QPointF(800, 300));
    release(QPointF(800, 300));
    EXPECT_EQ(node->width(), 720);
    EXPECT_EQ(node->pos(), QPointF(100, 100));
    EXPECT_EQ(resized_spy.count(), 0);
}

TEST_F(NodeUnderMouse, OtherButtonsReportNothing) {
    // Right on the close cell and middle on the header, two places where the left button does
    // report.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at(QPointF(720 - 15, 8)));
    QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, at(QPointF(200, 8)));
    EXPECT_EQ(close_spy.count(), 0);
    EXPECT_EQ(activated_spy.count(), 0);
}

TEST_F(NodeUnderMouse, HoverShowsTheCellCursorsAndTooltips) {
    attach_untitled();
    // Moves with no button held, unlike move(), so the window sees a hover and not a drag.
    const auto hover = [&](QPointF p) { QTest::mouseMove(view.viewport(), at(p)); };
    hover(QPointF(200, 8));
    EXPECT_EQ(node->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(node->toolTip(), QString());  // an untitled document has no path
    hover(QPointF(720 - 45, 8));
    EXPECT_EQ(node->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(node->toolTip(), node->save_cell_tooltip());
    hover(QPointF(720 - 15, 8));
    EXPECT_EQ(node->cursor().shape(), Qt::PointingHandCursor);
    hover(QPointF(714, 254));
    EXPECT_EQ(node->cursor().shape(), Qt::SizeFDiagCursor);
    // The grip has no tooltip, so the text set over the cells must be gone.
    EXPECT_EQ(node->toolTip(), QString());
    hover(QPointF(3, 120));  // the body's edge beside the plot, below the header
    EXPECT_FALSE(node->hasCursor());
    // Goes back over the header first, so that there is a cursor to clear when the pointer leaves.
    hover(QPointF(200, 8));
    hover(QPointF(-100, -100));  // left the node
    EXPECT_FALSE(node->hasCursor());
}

TEST_F(NodeUnderMouse, FooterControlsNeverTakeTheFocus) {
    doc = wavs.open("f.wav", 1, 48000);
    node->set_document(*doc);
    // The view has the focus before the clicks, so a control that accepted focus would be noticed.
    view.setFocus();
    const QRectF slider = node->zoom_slider_proxy()->geometry();
    click(slider.center());
    click(node->scroll_bar_proxy()->geometry().center());
    EXPECT_FALSE(node->zoom_slider()->hasFocus());
    EXPECT_FALSE(node->scroll_bar()->hasFocus());
    EXPECT_EQ(scene.focusItem(), nullptr);
}

}  // namespace
}  // namespace pellisar
