// Leaving covered node windows out of a canvas repaint: which windows are left out, and
// that the canvas looks the same either way.
#include <QGraphicsBlurEffect>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "app_constants/palette.h"
#include "canvas/canvas_constants.h"
#include "canvas/covered_windows.h"
#include "test_canvas_support.h"

namespace canvas_test {
namespace {

using pellisar::WindowToDraw;
using pellisar::windows_to_draw;

// Every item of the scene in stacking order, lowest first, as a paint hands them out.
std::vector<QGraphicsItem*> ascending_items(QGraphicsScene& scene) {
    const QList<QGraphicsItem*> items = scene.items(Qt::AscendingOrder);
    return std::vector<QGraphicsItem*>(items.begin(), items.end());
}

// What a paint draws of `item`: none when it is left out.
const WindowToDraw* drawn(const std::vector<WindowToDraw>& windows, const QGraphicsItem* item) {
    for (const WindowToDraw& window : windows)
        if (window.item == item) return &window;
    return nullptr;
}

QRegion whole_viewport() { return QRegion(0, 0, 20000, 20000); }

// Two windows in one scene: the lower at (100, 100), the upper stacked over it at
// `upper_at`.
struct StackedPair {
    explicit StackedPair(QPointF upper_at) {
        scene.addItem(lower);
        scene.addItem(upper);
        lower->setPos(100, 100);
        upper->setPos(upper_at);
        upper->setZValue(lower->zValue() + 1);
    }
    QGraphicsScene scene;
    NodeSignals hub;
    WaveNodeItem* lower = new WaveNodeItem(1, QStringLiteral("lower"), hub, nullptr);
    WaveNodeItem* upper = new WaveNodeItem(2, QStringLiteral("upper"), hub, nullptr);
};

TEST(CoveredWindows, AWindowUnderAnotherOfTheSameSizeAndPlaceIsLeftOutOrDrawnWhereItShows) {
    StackedPair pair(QPointF(100, 100));
    QGraphicsScene& scene = pair.scene;
    WaveNodeItem* lower = pair.lower;
    WaveNodeItem* upper = pair.upper;
    // Only the body's inside is painted: the lower window's shadow and corners never show.
    const QRegion inside = QRect(120, 120, 600, 200);
    const std::vector<WindowToDraw> windows = windows_to_draw(ascending_items(scene), inside, QTransform());
    ASSERT_EQ(windows.size(), 1u) << "one top-level item, the upper window with its children";
    EXPECT_EQ(windows[0].item, upper);
    EXPECT_EQ(*windows[0].shown, inside);
    // Painted whole, the lower window's shadow shows around the upper one's corners, and
    // it comes first.
    const std::vector<WindowToDraw> whole = windows_to_draw(ascending_items(scene), whole_viewport(), QTransform());
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].item, lower);
    EXPECT_EQ(whole[1].item, upper);
    EXPECT_FALSE(whole[0].shown->contains(QPoint(400, 200))) << "under the upper window's body";
    EXPECT_TRUE(whole[0].shown->contains(QPoint(95, 95))) << "its shadow beside the upper window's corner";
}

TEST(CoveredWindows, WhatShowsOrWhatCoversThroughIsDrawn) {
    struct Case {
        const char* what;
        QPointF upper_at;
        double upper_opacity;
        QTransform view;
        bool lower_drawn;
    };
    const Case cases[] = {
        {"covered", QPointF(100, 100), 1.0, QTransform(), false},
        {"covered, zoomed out", QPointF(100, 100), 1.0, QTransform::fromScale(0.5, 0.5), false},
        {"a strip shows beside the upper window", QPointF(140, 100), 1.0, QTransform(), true},
        {"the upper window is translucent", QPointF(100, 100), 0.5, QTransform(), true},
        {"a rotated view", QPointF(100, 100), 1.0, QTransform().rotate(10), true},
    };
    for (const Case& c : cases) {
        StackedPair pair(c.upper_at);
        pair.upper->setOpacity(c.upper_opacity);
        // The inside of the lower window's body, where it would be painted.
        const QRegion painted = c.view.mapRect(QRectF(120, 120, 600, 200)).toAlignedRect();
        EXPECT_EQ(drawn(windows_to_draw(ascending_items(pair.scene), painted, c.view), pair.lower) != nullptr,
                  c.lower_drawn)
            << c.what;
    }
}

TEST(CoveredWindows, OtherItemsAreAlwaysDrawn) {
    QGraphicsScene scene;
    NodeSignals hub;
    auto* other = scene.addRect(QRectF(150, 150, 100, 50));
    auto* upper = new WaveNodeItem(2, QStringLiteral("upper"), hub, nullptr);
    scene.addItem(upper);
    upper->setPos(100, 100);
    upper->setZValue(other->zValue() + 1);
    const std::vector<WindowToDraw> windows = windows_to_draw(ascending_items(scene), whole_viewport(), QTransform());
    const WindowToDraw* under = drawn(windows, other);
    ASSERT_NE(under, nullptr);
    EXPECT_FALSE(under->shown) << "drawn wherever the paint reaches";
}

TEST(CoveredWindows, ATranslucentBodyCoversNothing) {
    const pellisar::ThemableValues saved = pellisar::themable_values();
    ASSERT_FALSE(pellisar::set_themable(pellisar::COLOR_BG_MID.id(), {QStringLiteral("#80202020"), 0.0}));
    NodeSignals hub;
    WaveNodeItem node(1, QStringLiteral("node"), hub, nullptr);
    EXPECT_TRUE(node.opaque_rects().empty());
    pellisar::restore_themable(saved);
    EXPECT_EQ(node.opaque_rects().size(), 2u);
}

// A pile of windows one unit apart beside a cascade 30 units apart, some of them
// selected: the canvas paints the same picture whether it leaves the covered windows
// out or not, and the same as Qt's direct painting, at two zoom levels, painted whole
// and in parts around the pile's top window, where lower windows show as strips or not
// at all.
TEST_F(CanvasFixture, LeavingCoveredWindowsOutPaintsTheSamePicture) {
    const QPointF pile(CANVAS_CENTER - 500, CANVAS_CENTER - 300);
    constexpr int PILE = 40;
    // Every other window of the pile selected, so each one's strip has its own colour.
    for (int i = 0; i < PILE; ++i) add_window(i + 1, pile + QPointF(i, i), 500, 200)->setSelected(i % 2 == 0);
    for (int i = 0; i < 8; ++i) {
        WaveNodeItem* node = add_window(100 + i, QPointF(CANVAS_CENTER + 30 * i, CANVAS_CENTER + 30 * i), 400, 180);
        node->setSelected(i % 3 == 0);
    }
    ASSERT_TRUE(canvas.skips_covered_windows());
    const QPointF top_corner = pile + QPointF(PILE - 1, PILE - 1);
    for (int level : {0, -2}) {
        canvas.set_zoom(level);
        canvas.centerOn(CANVAS_CENTER, CANVAS_CENTER);
        const QPoint corner = at(top_corner);
        const QRect parts[] = {
            canvas.viewport()->rect(),
            QRect(corner - QPoint(30, 30), QSize(60, 60)),      // the staircase of lower corners
            QRect(corner + QPoint(100, -25), QSize(80, 60)),    // along the top edge
            QRect(corner + QPoint(-25, 60), QSize(50, 80)),     // along the left edge
            QRect(corner + QPoint(60, 40), QSize(120, 80)),     // inside the top window
        };
        int left_out = 0;
        for (const QRect& part : parts) {
            const std::vector<WindowToDraw> windows =
                windows_to_draw(ascending_items(*canvas.scene()), QRegion(part), canvas.viewportTransform());
            left_out += PILE + 8 - int(windows.size());

            const QImage skipping = canvas.viewport()->grab(part).toImage();
            canvas.set_skip_covered_windows(false);
            const QImage drawing_all = canvas.viewport()->grab(part).toImage();
            canvas.set_skip_covered_windows(true);
            // Qt's own painting path, which hands no items to the canvas.
            canvas.setOptimizationFlag(QGraphicsView::IndirectPainting, false);
            const QImage direct = canvas.viewport()->grab(part).toImage();
            canvas.setOptimizationFlag(QGraphicsView::IndirectPainting, true);
            ASSERT_EQ(skipping.size(), direct.size());
            EXPECT_TRUE(skipping == drawing_all) << "zoom level " << level << " part " << part.x() << "," << part.y();
            EXPECT_TRUE(skipping == direct) << "zoom level " << level << " part " << part.x() << "," << part.y();
        }
        EXPECT_GT(left_out, 0) << "some lower windows were left out at zoom level " << level;
    }
}

// Blurred as the overlay prompt blurs it, the canvas is painted through the effect's
// own pixmap: the windows' clips must follow it there.
TEST_F(CanvasFixture, ABlurredCanvasPaintsTheSamePictureWithCoveredWindowsLeftOut) {
    const QPointF pile(CANVAS_CENTER - 300, CANVAS_CENTER - 200);
    for (int i = 0; i < 20; ++i) add_window(i + 1, pile + QPointF(3 * i, 3 * i), 500, 200)->setSelected(i % 2 == 0);
    canvas.centerOn(pile + QPointF(300, 150));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(2);
    canvas.setGraphicsEffect(blur);
    const QImage skipping = canvas.grab().toImage();
    canvas.setOptimizationFlag(QGraphicsView::IndirectPainting, false);
    const QImage direct = canvas.grab().toImage();
    canvas.setOptimizationFlag(QGraphicsView::IndirectPainting, true);
    canvas.setGraphicsEffect(nullptr);
    EXPECT_TRUE(skipping == direct);
}

// QGraphicsView::render paints outside any paint event: every window is drawn.
TEST_F(CanvasFixture, RenderingTheCanvasElsewhereDrawsEveryWindow) {
    const QPointF pile(CANVAS_CENTER - 300, CANVAS_CENTER - 200);
    for (int i = 0; i < 10; ++i) add_window(i + 1, pile + QPointF(2 * i, 2 * i), 500, 200)->setSelected(i % 2 == 0);
    canvas.centerOn(pile + QPointF(250, 100));
    const auto rendered = [&] {
        QImage image(canvas.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        canvas.render(&p);
        return image;
    };
    const QImage skipping = rendered();
    canvas.set_skip_covered_windows(false);
    const QImage drawing_all = rendered();
    canvas.set_skip_covered_windows(true);
    EXPECT_TRUE(skipping == drawing_all);
}

}  // namespace
}  // namespace canvas_test
