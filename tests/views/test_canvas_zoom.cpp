// The canvas's zoom ladder, launch framing, Alt+wheel and zoom keys, fit to content and
// the marquee zoom.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>

#include "canvas/canvas_constants.h"
#include "nodes/wave_document.h"
#include "support/wav_fixture.h"
#include "test_canvas_support.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace canvas_test {
namespace {

// Checks the integer zoom level together with the transform it produces: the scale is 1.2 to the
// power of the level, and the level stays within -10 to 5. Steps, wheel turns, keys, fit to
// content and the marquee all end in that level, and most tests compare it with a traced value and
// count zoom_changed signals to see who was told. Content fits and marquee bands pick the nearest
// rung, so the result may be slightly larger than an exact fit. The wheel test puts a real
// document behind a real node window, because it watches the plot's own view change.
double scale_of(const WaveCanvas& canvas) { return canvas.transform().m11(); }

TEST_F(CanvasFixture, SetZoomClampsAndDoesNothingAtTheSameRung) {
    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    canvas.set_zoom(3);
    // Drops the signal of the first change, so that only the clamped one is counted.
    zoom.clear();
    canvas.set_zoom(7);  // 3 → 5
    EXPECT_EQ(canvas.zoom_level, 5);
    EXPECT_NEAR(scale_of(canvas), std::pow(1.2, 5), 1e-9);
    EXPECT_EQ(zoom.size(), 1);
    EXPECT_EQ(zoom.at(0), QVariantList({5}));
    // Clamped to 5, which is the current level, so nothing is emitted; the same goes for zoom_in
    // at the limit.
    canvas.set_zoom(7);  // at the limit already
    canvas.zoom_in();
    EXPECT_EQ(zoom.size(), 1);
    EXPECT_EQ(canvas.zoom_level, 5);

    canvas.set_zoom(-40);
    EXPECT_EQ(canvas.zoom_level, -10);
    zoom.clear();
    canvas.zoom_out();
    canvas.set_zoom(-10);
    EXPECT_TRUE(zoom.isEmpty());
    EXPECT_NEAR(scale_of(canvas), std::pow(1.2, -10), 1e-9);

    // The first reset goes from -10 to 0 and the second changes nothing, yet each emits once,
    // unlike set_zoom at an unchanged level.
    canvas.reset_zoom();
    canvas.reset_zoom();  // still announced at level 0
    EXPECT_EQ(zoom.size(), 2);
    EXPECT_EQ(zoom.at(1), QVariantList({0}));
    EXPECT_DOUBLE_EQ(scale_of(canvas), 1.0);
    EXPECT_EQ(canvas.min_zoom_level, -10);
    EXPECT_EQ(canvas.max_zoom_level, 5);
}

// A stored zoom applied from outside (a project's) is announced even when the canvas
// already stands at that rung, so the toolbar's slider learns it.
TEST_F(CanvasFixture, AnAppliedZoomIsAlwaysAnnounced) {
    canvas.set_zoom(0);
    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    canvas.apply_zoom(3);
    canvas.apply_zoom(3);
    canvas.apply_zoom(40);
    EXPECT_EQ(canvas.zoom_level, 5);
    EXPECT_NEAR(scale_of(canvas), std::pow(1.2, 5), 1e-9);
    // The first call emits 3 twice, once for the change and once for the announcement. The second
    // call changes nothing and emits 3 once. The last is clamped from 40 to 5 and emits 5 twice,
    // which makes five.
    ASSERT_EQ(zoom.size(), 5);  // 3, 3 again, 5 twice (the change and the announcement)
    EXPECT_EQ(zoom.at(1), QVariantList({3}));
    EXPECT_EQ(zoom.at(2), QVariantList({3}));
    EXPECT_EQ(zoom.last(), QVariantList({5}));
}

// The levels run 1, 2, -4, -5, 1, 2. The final scale must be 1.2 squared, with no drift from the
// steps in between.
TEST_F(CanvasFixture, TheScaleAlwaysFollowsTheLevel) {
    canvas.zoom_in();
    canvas.zoom_in();
    canvas.set_zoom(-4);
    canvas.zoom_out();
    canvas.set_zoom(1);
    canvas.zoom_in();
    EXPECT_EQ(canvas.zoom_level, 2);
    EXPECT_NEAR(scale_of(canvas), 1.44, 1e-9);
    EXPECT_NEAR(canvas.transform().m22(), 1.44, 1e-9);
}

TEST(CanvasLaunch, TheFirstShowFramesTheCentreAtTheInitialRung) {
    // Built here and not taken from CanvasFixture, whose constructor has already run the launch
    // framing and reset it. The braces matter: with parentheses this line would declare a
    // function.
    WaveCanvas canvas{QString()};
    canvas.resize(800, 600);
    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    canvas.show();
    EXPECT_EQ(canvas.zoom_level, 0);  // deferred to the next turn of the event loop
    // Runs the event loop until the deferred framing emits; the call after it lets the rest of the
    // queued work finish before the view is measured.
    ASSERT_TRUE(zoom.wait(1000));
    QApplication::processEvents();
    EXPECT_EQ(canvas.zoom_level, -3);
    EXPECT_NEAR(scale_of(canvas), 0.5787, 1e-4);
    EXPECT_EQ(zoom.last(), QVariantList({-3}));
    const QPointF centre = view_centre(canvas);
    EXPECT_NEAR(centre.x(), CANVAS_CENTER, 2.0);
    EXPECT_NEAR(centre.y(), CANVAS_CENTER, 2.0);
    // Before any click, the last click position is the canvas's centre.
    EXPECT_EQ(canvas.last_click_pos(), QPointF(CANVAS_CENTER, CANVAS_CENTER));

    // Compared with the count so far, so the check does not depend on how many signals the framing
    // itself sends.
    const int announced = zoom.size();
    canvas.hide();
    canvas.show();
    QApplication::processEvents();
    EXPECT_EQ(zoom.size(), announced);  // once only
}

// ---- wheel and keys ----

void send_wheel(QWidget* viewport, QPoint pos, QPoint angle, Qt::KeyboardModifiers mods) {
    // The empty point is the pixel delta, which leaves the angle delta as the only measure of the
    // turn.
    QWheelEvent e(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}

// A turn that reaches the real plot zooms or scrolls its view, which it reports.
TEST_F(CanvasFixture, AltWheelZoomsOneRungAndOtherTurnsReachTheWaveform) {
    // Locals are destroyed in reverse order: the window first, then the signal hub, the document,
    // and last the folder with its file.
    test::WavFixtures wavs;
    WaveDocumentPtr doc = wavs.open("wheel.wav", 2, 48000);
    WaveformSignals wave_hub;
    auto* node = new WaveNodeItem(1, QStringLiteral("wheel.wav"), node_hub, &wave_hub);
    node->setPos(9700, 9800);
    canvas.scene()->addItem(node);
    node->set_document(*doc);
    // The scene would otherwise delete the window along with the canvas, after the document is
    // gone. Deleting an item takes it out of its scene, so it is not deleted twice.
    const std::unique_ptr<WaveNodeItem> removed_first(node);  // the window goes before its document
    QSignalSpy views(&wave_hub, &WaveformSignals::view_changed);
    struct Case {
        QPoint angle;
        Qt::KeyboardModifiers mods;
        int level_change;
        int waveform_wheels;
    };
    // Alt alone belongs to the canvas, and Alt with Ctrl goes to the plot. A turn of 480 is four
    // notches of 120 and still moves one rung. A zero turn under Alt neither zooms nor reaches the
    // plot.
    const Case cases[] = {
        {{0, 120}, Qt::AltModifier, +1, 0},
        {{0, 480}, Qt::AltModifier, +1, 0},  // one rung whatever the size
        {{0, -120}, Qt::AltModifier, -1, 0},
        {{120, 0}, Qt::AltModifier, +1, 0},  // Alt+wheel turned horizontal
        {{0, 0}, Qt::AltModifier, 0, 0},
        {{0, 120}, Qt::AltModifier | Qt::ControlModifier, 0, 1},
        {{0, 120}, Qt::ControlModifier, 0, 1},
        {{0, 120}, Qt::NoModifier, 0, 1},
    };
    for (const Case& c : cases) {
        canvas.reset_zoom();
        // Brings the same plot point back to the middle in each round, since a zoom in the round
        // before may have moved the view.
        canvas.centerOn(node->waveform()->mapToScene(QPointF(300, 100)));
        // Puts the plot's view at frame 20000 of 48000, away from the start, so that a turn has
        // something to change. A false result is accepted if the view already starts there.
        ASSERT_TRUE(doc->set_view(20000, 30000) || doc->view().start == 20000);
        // Cleared after the set-up, so that only changes made by the wheel turn are counted.
        views.clear();
        send_wheel(viewport(), at(node->waveform()->mapToScene(QPointF(300, 100))), c.angle, c.mods);
        // The reset put the level at 0, so the expected change is also the expected level.
        EXPECT_EQ(canvas.zoom_level, c.level_change) << c.angle.x() << "," << c.angle.y() << " " << int(c.mods);
        EXPECT_EQ(views.count(), c.waveform_wheels) << int(c.mods);
    }
}

// Zoom keeps the scene point under the pointer (the view's centre otherwise) through
// the view's anchor; the scroll bars, hidden, still carry the position.
TEST_F(CanvasFixture, ViewSettings) {
    EXPECT_EQ(canvas.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(canvas.viewportUpdateMode(), QGraphicsView::MinimalViewportUpdate);
    EXPECT_EQ(canvas.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(canvas.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Touching an item is enough for the rubber band to select it; it need not enclose the item.
    EXPECT_EQ(canvas.rubberBandSelectionMode(), Qt::IntersectsItemShape);
    EXPECT_EQ(canvas.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(canvas.renderHints().testFlag(QPainter::Antialiasing));
    EXPECT_TRUE(canvas.acceptDrops());
    EXPECT_EQ(canvas.scene()->sceneRect(), QRectF(0, 0, 20000, 20000));
    // Without an index Qt searches the items one by one, but has no tree to keep up to date as
    // they move.
    EXPECT_EQ(canvas.scene()->itemIndexMethod(), QGraphicsScene::NoIndex);
}

TEST_F(CanvasFixture, ZoomKeysStepTheLadder) {
    canvas.activateWindow();
    // Shortcuts fire only in the active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
    struct Case {
        QKeySequence keys;
        int level_after;
    };
    // The rows build on each other, with no reset in between: three steps in, two out, then Ctrl+0
    // back to level 0.
    const Case cases[] = {
        {QKeySequence(Qt::Key_Plus), 1},   {QKeySequence(Qt::Key_Equal), 2}, {QKeySequence(QKeySequence::ZoomIn), 3},
        {QKeySequence(Qt::Key_Minus), 2},  {QKeySequence(QKeySequence::ZoomOut), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 0},
    };
    for (const Case& c : cases) {
        QTest::keySequence(&canvas, c.keys);
        EXPECT_EQ(canvas.zoom_level, c.level_after) << c.keys.toString().toStdString();
    }
}

// ---- fit to content ----

TEST_F(CanvasFixture, FitFramesTheVisibleNodesOnTheNearestRung) {
    WaveNodeItem* node = add_window(1, QPointF(5000, 6000));  // 720 × 260
    // Hidden and far away: if it counted, the bounds would stretch to x 12720 and the count would
    // be 2.
    add_window(2, QPointF(12000, 12000))->setVisible(false);
    const WaveCanvas::ContentBounds bounds = canvas.visible_content_bounds();
    ASSERT_TRUE(bounds.rect.has_value());
    EXPECT_EQ(*bounds.rect, QRectF(5000, 6000, 720, 260));
    EXPECT_EQ(bounds.count, 1);

    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    const WaveCanvas::FitResult fit = canvas.fit_to_content();
    EXPECT_TRUE(fit.ok);
    EXPECT_EQ(fit.framed, 1);
    // A margin of 12 % on each side makes 720 into 892.8. A scale of 1.344 is about 1.62 rungs,
    // which rounds to 2, or 1.44. The window itself is then about 1037 px wide and still fits in
    // the 1200.
    EXPECT_EQ(canvas.zoom_level, 2);  // ideal 1200 / 892.8 ≈ 1.344
    EXPECT_EQ(zoom.last(), QVariantList({2}));
    const QPointF centre = view_centre(canvas);
    // The visible face leaves out the shadow, so the window and not its halo ends up in the
    // middle.
    const QPointF node_centre = node->visible_face_scene_rect().center();
    EXPECT_NEAR(centre.x(), node_centre.x(), 2.0);
    EXPECT_NEAR(centre.y(), node_centre.y(), 2.0);

    // Already on its rung: listeners still learn the level.
    zoom.clear();
    canvas.fit_to_content();
    EXPECT_EQ(zoom.size(), 1);
}

TEST_F(CanvasFixture, FitMarginIsClampedAndNanMeansTheDefault) {
    add_window(1, QPointF(5000, 6000));  // 720 × 260 in a 1200 × 800 viewport
    struct Case {
        double margin;
        int level;
    };
    // A margin of 0 gives 1200 / 720 ≈ 1.667, about 2.8 rungs, so level 3. The value -1 lands
    // where 0 does and 2 where 1 does, as the clamp to 0 to 1 requires.
    const Case cases[] = {{0.12, 2}, {std::numeric_limits<double>::quiet_NaN(), 2}, {0.0, 3}, {-1.0, 3},
                          {1.0, -4}, {2.0, -4}};
    for (const Case& c : cases) {
        canvas.reset_zoom();
        ASSERT_TRUE(canvas.fit_to_content(c.margin).ok);
        EXPECT_EQ(canvas.zoom_level, c.level) << c.margin;
    }
}

TEST_F(CanvasFixture, FitWithoutVisibleNodesReportsEmptyAndLeavesTheView) {
    // A level and position away from the fixture's defaults, so that an unwanted reset or
    // recentring would show.
    canvas.set_zoom(2);
    canvas.centerOn(9000, 9000);
    const QPointF centre = view_centre(canvas);
    QSignalSpy zoom(&canvas, &WaveCanvas::zoom_changed);
    // First with no node at all, then with one that is hidden; both count as empty.
    for (bool with_hidden_node : {false, true}) {
        if (with_hidden_node) add_window(1, QPointF(5000, 5000))->hide();
        const WaveCanvas::FitResult fit = canvas.fit_to_content();
        EXPECT_FALSE(fit.ok);
        EXPECT_EQ(fit.reason, "empty");
        EXPECT_EQ(fit.framed, 0);
    }
    EXPECT_EQ(canvas.visible_content_bounds().count, 0);
    EXPECT_TRUE(zoom.isEmpty());
    EXPECT_EQ(canvas.zoom_level, 2);
    EXPECT_EQ(view_centre(canvas), centre);
}

// ---- marquee ----

void alt_drag(QWidget* viewport, QPoint from, QPoint to) {
    QTest::mousePress(viewport, Qt::LeftButton, Qt::AltModifier, from);
    // With equal points no move is sent, which leaves a plain Alt-click.
    if (to != from) QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::AltModifier, to);
}

TEST_F(CanvasFixture, MarqueeZoomsInToFitTheBandAndNeverOut) {
    struct Case {
        int start_level;
        QSize band;
        int level_after;
    };
    // The scale grows by the smaller of the two viewport-to-band ratios, rounded to the nearest
    // rung. For 600 × 400 that is 2, about 3.8 rungs, so 0 becomes 4 and -3 becomes 1. For 4 × 40
    // it is 800 / 40 = 20, far past the cap of 5. For 1190 × 790 it is about 1.008, which rounds
    // to no step. A band under 5 px both ways is a click and goes one rung out.
    const Case cases[] = {
        {0, {0, 0}, -1},     // an Alt-click
        {0, {4, 4}, -1},     // too small: a click
        {0, {4, 40}, 5},     // tall enough: zoom, capped
        {0, {600, 400}, 4},  // half the viewport
        {-3, {600, 400}, 1},
        {3, {300, 200}, 5},  // capped
        {0, {1190, 790}, 0},  // only centres
    };
    for (const Case& c : cases) {
        canvas.reset_zoom();
        canvas.set_zoom(c.start_level);
        // Done after set_zoom, which may shift the view because it keeps the point under the
        // pointer in place.
        canvas.centerOn(CANVAS_CENTER, CANVAS_CENTER);
        const QPoint from(5, 5);
        const QPoint to = from + QPoint(c.band.width(), c.band.height());
        // Taken before the drag, as the zoom changes which scene point these pixels stand for.
        const QPointF band_centre = canvas.mapToScene(QRect(from, c.band).center());
        QSignalSpy content(&canvas, &WaveCanvas::content_changed);
        alt_drag(viewport(), from, to);
        EXPECT_EQ(canvas.zoom_level, c.level_after) << c.band.width() << "x" << c.band.height() << " from "
                                                    << c.start_level;
        EXPECT_NEAR(scale_of(canvas), std::pow(1.2, c.level_after), 1e-9);
        // Unlike an ordinary release, the end of a marquee announces no content change.
        EXPECT_TRUE(content.isEmpty());
        // The same limit of 5 px on either side that tells a band from a click; a click has no
        // band to centre on.
        if (c.band.width() >= 5 || c.band.height() >= 5) {
            const QPointF centre = view_centre(canvas);
            EXPECT_NEAR(centre.x(), band_centre.x(), 3.0);
            EXPECT_NEAR(centre.y(), band_centre.y(), 3.0);
        }
    }
}

TEST_F(CanvasFixture, MarqueeOverANodeWindowNeitherSelectsNorMovesIt) {
    StubNodeItem* node = add_node(1, QPointF(9700, 9800));
    const QPointF pos = node->pos();
    // Both ends lie on the plot, 300 px apart across and 90 down, so this is a band and not a
    // click. The stub would count the press if the canvas let it through.
    alt_drag(viewport(), on_waveform(node, 100), on_waveform(node, 400, 150));
    EXPECT_FALSE(node->isSelected());
    EXPECT_EQ(node->pos(), pos);
    EXPECT_EQ(node->stub_waveform->presses, 0);
    EXPECT_GT(canvas.zoom_level, 0);
}

}  // namespace
}  // namespace canvas_test
