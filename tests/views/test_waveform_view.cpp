// The waveform item under real mouse input through a shown graphics view: QTest
// presses, moves, releases and double-clicks reach it through the scene's routing.
#include "waveform_fixture.h"

#include <QGraphicsView>
#include <QTest>

namespace waveform_test {
namespace {

class WaveformViewTest : public ::testing::Test {
protected:
    // The scene rectangle is pinned to the item's 708 × 210 and aligned to the view's top left, so
    // the larger 760 × 260 view neither centres nor scrolls it. The window is shown and its
    // pending events are handled before a test asks for view positions.
    void SetUp() override {
        doc = make_wav_document(dir, "v.wav", 48000, 2);
        h.item->set_document(doc.get());
        h.scene.setSceneRect(0, 0, 708, 210);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(760, 260);
        view.show();
        QApplication::processEvents();
    }
    // Maps a frame through item and scene to a viewport pixel. The result is rounded to whole
    // pixels, so a press there may land beside the frame asked for.
    QPoint on(int64_t frame, double y = 113) const {
        return view.mapFromScene(h.item->mapToScene(at_frame(h.item, frame, y)));
    }

    QTemporaryDir dir;
    ItemHarness h{708, 210};
    QGraphicsView view{&h.scene};
    WaveDocumentPtr doc;
};

TEST_F(WaveformViewTest, AMouseDragThroughTheViewSelectsAndReportsOnce) {
    QSignalSpy selection(&h.hub, &WaveformSignals::selection_changed);
    QSignalSpy cursor(&h.hub, &WaveformSignals::cursor_moved);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, on(12000, 30));
    QTest::mouseMove(view.viewport(), on(20000, 30));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, on(24000, 30));
    // The expected ends go back from the rounded pixels to frames, the way the item sees the
    // mouse, so the comparison can be exact. The height differs from the press, but only x matters
    // here.
    const int64_t start = h.item->frame_at_x(h.item->mapFromScene(view.mapToScene(on(12000))).x());
    const int64_t end = h.item->frame_at_x(h.item->mapFromScene(view.mapToScene(on(24000))).x());
    EXPECT_EQ(doc->selection(), (FrameRange{start, end}));
    EXPECT_NEAR(double(start), 12000, 80);  // one view pixel is about 73 frames
    EXPECT_NEAR(double(end), 24000, 80);
    EXPECT_EQ(doc->channel_mask(), std::vector<int>{0});  // pressed in the top quarter
    EXPECT_EQ(cursor.count(), 1);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0).at(2).toLongLong(), end);
}

TEST_F(WaveformViewTest, ADoubleClickThroughTheViewSelectsTheWholeFile) {
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, on(30000));
    EXPECT_EQ(doc->selection(), (FrameRange{0, 48000}));
    EXPECT_TRUE(doc->all_channels_selected());
}

}  // namespace
}  // namespace waveform_test
