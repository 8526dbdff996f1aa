// Leaving covered node windows out of a canvas repaint: which windows are left out, and
// that the canvas looks the same either way.
#include <QGraphicsRectItem>
#include <QImage>

#include <algorithm>

#include "app_constants/palette.h"
#include "canvas/covered_windows.h"
#include "test_canvas_support.h"

namespace canvas_test {
namespace {

using pellisar::items_left_to_draw;

// Every item of the scene in stacking order, lowest first, as a paint hands them out.
std::vector<QGraphicsItem*> ascending_items(QGraphicsScene& scene) {
    const QList<QGraphicsItem*> items = scene.items(Qt::AscendingOrder);
    return std::vector<QGraphicsItem*>(items.begin(), items.end());
}

// Whether the window's own item is drawn (its children follow it).
bool window_drawn(const std::vector<QGraphicsItem*>& items, const std::vector<bool>& left, const QGraphicsItem* node) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == node) return left[i];
    ADD_FAILURE() << "item not handed out";
    return false;
}

QRegion whole_viewport() { return QRegion(0, 0, 20000, 20000); }

TEST(CoveredWindows, AWindowUnderAnotherOfTheSameSizeAndPlaceIsLeftOutWithItsChildren) {
    QGraphicsScene scene;
    NodeSignals hub;
    auto* lower = new WaveNodeItem(1, QStringLiteral("lower"), hub, nullptr);
    auto* upper = new WaveNodeItem(2, QStringLiteral("upper"), hub, nullptr);
    scene.addItem(lower);
    scene.addItem(upper);
    lower->setPos(100, 100);
    upper->setPos(100, 100);
    upper->setZValue(lower->zValue() + 1);
    // Only the body's inside is painted: the lower window's shadow and corners never show.
    const QRegion inside = QRect(120, 120, 600, 200);
    const std::vector<QGraphicsItem*> items = ascending_items(scene);
    const std::vector<bool> left = items_left_to_draw(items, inside, QTransform());
    EXPECT_FALSE(window_drawn(items, left, lower));
    EXPECT_TRUE(window_drawn(items, left, upper));
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->topLevelItem() == lower) {
            EXPECT_FALSE(left[i]) << "a child of the covered window";
        }
    }
    // Painted whole, the lower window's shadow shows around the upper one's corners.
    EXPECT_TRUE(window_drawn(items, items_left_to_draw(items, whole_viewport(), QTransform()), lower));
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
        QGraphicsScene scene;
        NodeSignals hub;
        auto* lower = new WaveNodeItem(1, QStringLiteral("lower"), hub, nullptr);
        auto* upper = new WaveNodeItem(2, QStringLiteral("upper"), hub, nullptr);
        scene.addItem(lower);
        scene.addItem(upper);
        lower->setPos(100, 100);
        upper->setPos(c.upper_at);
        upper->setZValue(lower->zValue() + 1);
        upper->setOpacity(c.upper_opacity);
        // The inside of the lower window's body, where it would be painted.
        const QRegion painted = c.view.mapRect(QRectF(120, 120, 600, 200)).toAlignedRect();
        const std::vector<QGraphicsItem*> items = ascending_items(scene);
        EXPECT_EQ(window_drawn(items, items_left_to_draw(items, painted, c.view), lower), c.lower_drawn) << c.what;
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
    const std::vector<QGraphicsItem*> items = ascending_items(scene);
    EXPECT_TRUE(window_drawn(items, items_left_to_draw(items, whole_viewport(), QTransform()), other));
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
            const QList<QGraphicsItem*> listed = canvas.scene()->items(Qt::AscendingOrder);
            const std::vector<bool> left = items_left_to_draw(std::vector<QGraphicsItem*>(listed.begin(), listed.end()),
                                                              QRegion(part), canvas.viewportTransform());
            left_out += int(std::count(left.begin(), left.end(), false));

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

}  // namespace
}  // namespace canvas_test
