// Time zoom, the zoom fraction, scrolling and the wheel of the waveform item.
#include "waveform_fixture.h"

namespace waveform_test {
namespace {

class WaveformZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = make_wav_document(dir, "z.wav", 100000, 1);
        h.item->set_document(doc.get());
    }
    QTemporaryDir dir;
    ItemHarness h{708, 210};
    WaveDocumentPtr doc;
    // Attached to the hub of the harness, hence declared below it. The counts in the tests rest on
    // only the item reporting here: handing over a document and calling set_view on it directly
    // add nothing.
    QSignalSpy views{&h.hub, &WaveformSignals::view_changed};
};

TEST_F(WaveformZoomTest, OneCtrlNotchZoomsByAQuarterAndKeepsTheFrameUnderThePointer) {
    doc->set_view(20000, 60000);
    const QPointF pointer(300.3, 100);
    const int64_t under = h.item->frame_at_x(pointer.x());
    EXPECT_TRUE(wheel(h.item, pointer, 120, Qt::ControlModifier));
    // A notch in divides the span by 1.25, 40000 / 1.25 = 32000, and the notch out below
    // multiplies it back to 40000.
    EXPECT_EQ(doc->view_frames(), 32000);
    EXPECT_NEAR(double(h.item->frame_at_x(pointer.x())), double(under), 1.0);
    ASSERT_EQ(views.count(), 1);
    EXPECT_EQ(views.at(0), (QList<QVariant>{7, qint64(doc->view().start), qint64(doc->view().end)}));
    wheel(h.item, pointer, -120, Qt::ControlModifier);  // toward the user: out again
    EXPECT_EQ(doc->view_frames(), 40000);
}

TEST_F(WaveformZoomTest, ZoomStopsAtSixteenFramesAndAtTheWholeFile) {
    // From 100000 down to 16 is a factor of 6250, which 1.25 reaches in about 40 steps, so 80 run
    // well into the limit.
    for (int i = 0; i < 80; ++i) h.item->zoom_time(1.25);
    EXPECT_EQ(doc->view_frames(), 16);
    EXPECT_DOUBLE_EQ(h.item->zoom_fraction(), 1.0);
    const int before = views.count();
    h.item->zoom_time(1.25);
    EXPECT_EQ(views.count(), before);  // nothing moved, nothing reported
    for (int i = 0; i < 80; ++i) h.item->zoom_time(0.8);
    EXPECT_EQ(doc->view(), (FrameRange{0, 100000}));
    EXPECT_DOUBLE_EQ(h.item->zoom_fraction(), 0.0);

    // A file of 10 frames is shorter than the smallest span of 16, so its whole length is the only
    // span there is: zooming leaves 10 and the fraction reads as fully zoomed in.
    WaveDocumentPtr tiny = make_wav_document(dir, "tiny.wav", 10, 1);
    h.item->set_document(tiny.get());
    h.item->zoom_time(4.0);
    EXPECT_EQ(tiny->view_frames(), 10);
    EXPECT_DOUBLE_EQ(h.item->zoom_fraction(), 1.0);
    EXPECT_EQ(h.item->span_for_fraction(0.3), 10);
}

TEST_F(WaveformZoomTest, ZoomWithoutAnAnchorKeepsTheMiddleAndRefusesNonsenseFactors) {
    doc->set_view(10000, 20000);
    h.item->zoom_time(2.0);
    EXPECT_EQ(doc->view(), (FrameRange{12500, 17500}));
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        h.item->zoom_time(bad);
        EXPECT_EQ(doc->view(), (FrameRange{12500, 17500})) << bad;
    }
}

TEST_F(WaveformZoomTest, TheZoomFractionIsLogarithmicInTheSpan) {
    EXPECT_DOUBLE_EQ(h.item->zoom_fraction(), 0.0);
    EXPECT_EQ(h.item->span_for_fraction(0.0), 100000);
    EXPECT_EQ(h.item->span_for_fraction(1.0), 16);
    EXPECT_EQ(h.item->span_for_fraction(0.5), 1265);  // √(100000 × 16)
    EXPECT_EQ(h.item->span_for_fraction(7.0), 16);    // clamped
    // Zooming about the middle would show roughly 49400 to 50600 and lose frame 90000, so this
    // cursor tells the two anchors apart.
    doc->set_cursor(90000);
    h.item->set_zoom_fraction(0.5);
    EXPECT_EQ(doc->view_frames(), 1265);
    EXPECT_TRUE(doc->view().start <= 90000 && 90000 <= doc->view().end);  // around the visible cursor
    EXPECT_NEAR(h.item->zoom_fraction(), 0.5, 1e-3);
    const int before = views.count();
    h.item->set_zoom_fraction(0.5);
    EXPECT_EQ(views.count(), before);
    h.item->set_zoom_fraction(0.0);
    EXPECT_EQ(doc->view(), (FrameRange{0, 100000}));
}

TEST_F(WaveformZoomTest, WheelScrollsATenthOfTheViewPerNotchAndStopsAtTheEnd) {
    // The view spans 10000 frames, so a notch of 120 moves it by 1000 and a delta of 60 by 500.
    doc->set_view(50000, 60000);
    wheel(h.item, {300, 100}, -120);  // toward the user: right
    EXPECT_EQ(doc->view(), (FrameRange{51000, 61000}));
    wheel(h.item, {300, 100}, 60);  // half a notch back
    EXPECT_EQ(doc->view(), (FrameRange{50500, 60500}));
    // Far past the end: the start is held at 100000 − 10000 = 90000 and the span stays.
    h.item->scroll_to(1 << 30);
    EXPECT_EQ(doc->view(), (FrameRange{90000, 100000}));
    const int before = views.count();
    wheel(h.item, {300, 100}, -120);
    EXPECT_EQ(doc->view(), (FrameRange{90000, 100000}));
    EXPECT_EQ(views.count(), before);
    h.item->scroll_to(-5);
    EXPECT_EQ(doc->view().start, 0);
    h.item->scroll_time(123);
    EXPECT_EQ(doc->view().start, 123);
}

TEST_F(WaveformZoomTest, AltWheelZeroDeltaAndNoDocumentReachTheView) {
    // wheel() returns whether the item accepted the event, so false means it was left for the
    // view. Alt alone is passed on, but Alt with Ctrl is taken.
    EXPECT_FALSE(wheel(h.item, {300, 100}, 120, Qt::AltModifier));
    EXPECT_FALSE(wheel(h.item, {300, 100}, 0, Qt::ControlModifier));
    EXPECT_TRUE(wheel(h.item, {300, 100}, 120, Qt::AltModifier | Qt::ControlModifier));
    h.item->set_document(nullptr);
    EXPECT_FALSE(wheel(h.item, {300, 100}, 120));
    // Without a document these calls must do nothing, and the reads after them fall back to 0.
    h.item->zoom_time(2.0);
    h.item->scroll_to(5);
    h.item->set_zoom_fraction(1.0);
    EXPECT_DOUBLE_EQ(h.item->zoom_fraction(), 0.0);
    EXPECT_EQ(h.item->span_for_fraction(0.5), 0);
}

}  // namespace
}  // namespace waveform_test
