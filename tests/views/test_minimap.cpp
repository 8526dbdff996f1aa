/*
 * Checks the minimap in two steps: first the pure geometry that fits a scene region into a small
 * picture, then the widget on a plain graphics view. The widget tests put node windows into a
 * scene and call refresh(), which takes a snapshot of them. They then compare grabbed pixels with
 * the colours expected at places worked out through the current mapping. That mapping joins the
 * snapshot's bounds with the live view, so a pan or zoom shows at once, while a change to a node
 * waits for the next refresh. Mouse tests run the mapping backwards, from a minimap point to a
 * canvas centre.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <memory>

#include "app_constants/palette.h"
#include "minimap/minimap_constants.h"
#include "minimap/minimap_geometry.h"
#include "minimap/minimap_view.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/wav_fixture.h"

namespace pellisar {
namespace {

constexpr double SCENE_SIZE = 20000.0;

// ---- Region and mapping ------------------------------------------------------------

TEST(MinimapGeometry, RegionFramesBoundsAndViewWithTheMargin) {
    struct Case {
        const char* what;
        std::optional<QRectF> bounds;
        QRectF view;
        std::optional<QRectF> region;
    };
    // The margin is 8 % of the longer side and goes on both axes. A 1000 x 500 view gets 80 all
    // round, hence 1160 x 660; bounds of 200 x 400 get 32, hence 264 x 464 starting at 68.
    const Case cases[] = {
        {"nothing", std::nullopt, QRectF(), std::nullopt},
        {"view only: 8 % of 1000 on each side", std::nullopt, QRectF(0, 0, 1000, 500), QRectF(-80, -80, 1160, 660)},
        {"bounds only when the view is unusable", QRectF(100, 100, 200, 400), QRectF(), QRectF(68, 68, 264, 464)},
        {"union of both", QRectF(0, 0, 100, 100), QRectF(900, 0, 100, 500), QRectF(-80, -80, 1160, 660)},
        {"empty bounds and empty view", QRectF(5, 5, 0, 0), QRectF(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto region = minimap_region(c.bounds, c.view);
        // An assertion that ends the test, because the comparison below dereferences both
        // optionals.
        ASSERT_EQ(region.has_value(), c.region.has_value()) << c.what;
        if (region) {
            EXPECT_EQ(*region, *c.region) << c.what;
        }
    }
}

TEST(MinimapGeometry, MapsSceneToMinimapAndBack) {
    // A 300 x 100 region in 150 x 100 pixels: width-bound, scale 0.5, centred vertically.
    const MinimapMapping wide = MinimapMapping::fit(QRectF(1000, 2000, 300, 100), QSizeF(150, 100));
    // The smaller of 150 / 300 and 100 / 100 wins, so the whole region fits. At 0.5 it is 50
    // pixels high, and half of the 50 left over gives oy = 25.
    EXPECT_DOUBLE_EQ(wide.scale, 0.5);
    EXPECT_DOUBLE_EQ(wide.ox, 0.0);
    EXPECT_DOUBLE_EQ(wide.oy, 25.0);
    // x is (1100 - 1000) * 0.5 + 0 = 50 and y is (2020 - 2000) * 0.5 + 25 = 35; the size is only
    // scaled.
    EXPECT_EQ(wide.to_minimap(QRectF(1100, 2020, 40, 60)), QRectF(50, 35, 20, 30));
    // A far, tiny node window is still one pixel wide and high.
    EXPECT_EQ(wide.to_minimap(QRectF(1290, 2090, 0.5, 0.1)), QRectF(145, 70, 1, 1));
    // The inverse of the mapping above: 50 / 0.5 + 1000 = 1100 and (35 - 25) / 0.5 + 2000 = 2020.
    EXPECT_EQ(*wide.to_scene(QPointF(50, 35)), QPointF(1100, 2020));

    // A square region: height-bound, scale 1, centred horizontally.
    const MinimapMapping square = MinimapMapping::fit(QRectF(0, 0, 100, 100), QSizeF(150, 100));
    EXPECT_DOUBLE_EQ(square.scale, 1.0);
    EXPECT_DOUBLE_EQ(square.ox, 25.0);
    EXPECT_EQ(*square.to_scene(QPointF(75, 50)), QPointF(50, 50));

    // A zero scale cannot be inverted, so to_scene answers with an empty optional instead of a
    // point.
    MinimapMapping degenerate = square;
    degenerate.scale = 0.0;
    EXPECT_FALSE(degenerate.to_scene(QPointF(10, 10)));
}

// ---- The widget on a canvas ---------------------------------------------------------

// A plain graphics view standing in for the canvas: the canvas's scene size, hidden
// scroll bars, no frame, so its viewport is exactly its size.
class MinimapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The colour checks count on the default palette. The values in force before were already
        // copied into _saved when the fixture was built, and TearDown puts them back.
        reset_themable_to_defaults();
        scene.setSceneRect(0, 0, SCENE_SIZE, SCENE_SIZE);
        canvas.setScene(&scene);
        canvas.setFrameShape(QFrame::NoFrame);
        canvas.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas.resize(750, 500);
        minimap = new MinimapView(&canvas);
        canvas.show();
        // The middle of the corner nodes' bounds. The view then spans 10125 to 10875 by 9750 to
        // 10250 and covers none of those four windows.
        canvas.centerOn(10500, 10000);
    }
    void TearDown() override { restore_themable(_saved); }

    // A node window showing a small real file (or still loading, without one).
    WaveNodeItem* add_node(int id, QPointF pos, double w = 720, double h = 260, bool loaded = true) {
        auto* node = new WaveNodeItem(id, QStringLiteral("node"), hub, nullptr, w, h);
        node->setPos(pos);
        // From here on the scene owns the node and deletes it; the pointers kept in the fixture
        // are only borrowed.
        scene.addItem(node);
        if (loaded) node->set_document(*_doc);
        return node;
    }
    // Four node windows in the corners of (9000, 9000)-(12000, 11000), the view between them.
    void add_corner_nodes() {
        normal = add_node(1, QPointF(9000, 9000));
        // 11280 + 720 = 12000 and 10740 + 260 = 11000, so this window sets the far corner of the
        // bounds.
        loading = add_node(2, QPointF(11280, 10740), 720, 260, false);
        scanning = add_node(3, QPointF(9000, 10740));
        scanning->set_scanning(true, 0.3);
        selected = add_node(4, QPointF(11280, 9000));
        selected->setSelected(true);
    }

    QPointF canvas_centre() const { return canvas.mapToScene(canvas.viewport()->rect()).boundingRect().center(); }
    // Uses the mapping in force at the moment of the call, so the same scene rectangle can land
    // elsewhere after a pan or a refresh. The optional is dereferenced unchecked: there must be a
    // usable view or some bounds.
    QRectF on_map(const QRectF& scene_rect) const { return minimap->current_mapping()->to_minimap(scene_rect); }
    // Searches the last snapshot and not the scene, which is how a test can tell an old place from
    // a new one.
    bool has_entry_at(QPointF top_left) const {
        for (const auto& entry : minimap->snapshot())
            if (entry.scene_rect.topLeft() == top_left) return true;
        return false;
    }
    // grab() renders the widget even while it is hidden, as it is throughout these tests. Each
    // call paints again, so tests that read several pixels keep one image.
    QColor pixel(QPointF p) const { return QColor(minimap->grab().toImage().pixel(p.toPoint())); }

    // The event goes straight to the minimap and is handled before the call returns, so the canvas
    // can be checked at once. For a move, button is NoButton and the held buttons are in buttons.
    void send_mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, minimap->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(minimap, &event);
    }

    ThemableValues _saved = themable_values();
    test::WavFixtures _wavs;
    WaveDocumentPtr _doc = _wavs.open("node.wav", 1, 4800);
    // The hub and the document are declared before the scene. Members are destroyed in reverse
    // order, so both outlive the nodes that the scene deletes.
    NodeSignals hub;
    QGraphicsScene scene;
    QGraphicsView canvas;
    MinimapView* minimap = nullptr;
    WaveNodeItem* normal = nullptr;
    WaveNodeItem* loading = nullptr;
    WaveNodeItem* scanning = nullptr;
    WaveNodeItem* selected = nullptr;
};

bool minimap_near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The greenest pixel across the top edge of a mapped rectangle: the selection pen is
// green, the idle pen grey and the node fill blue.
int top_edge_greenness(const QImage& image, const QRectF& rect) {
    // The lowest value that green minus blue can take, so the first pixel read replaces it.
    int best = -255;
    const int x = int(rect.center().x());
    // Looks one row above and one below as well, since the mapped edge is seldom on a whole pixel
    // and the pen may colour a neighbouring row.
    for (int y = int(std::floor(rect.top())) - 1; y <= int(std::floor(rect.top())) + 1; ++y) {
        const QColor c(image.pixel(x, y));
        best = std::max(best, c.green() - c.blue());
    }
    return best;
}

TEST_F(MinimapTest, IsHiddenAtFirstWithAFixedSizeAndAPointingHand) {
    EXPECT_FALSE(MINIMAP_DEFAULT_VISIBLE);
    // SetUp shows the canvas after the minimap is created, and Qt shows children with their parent
    // unless they were hidden explicitly.
    EXPECT_FALSE(minimap->isVisible());
    EXPECT_EQ(minimap->parentWidget(), &canvas);
    EXPECT_EQ(minimap->size(), QSize(MINIMAP_W, MINIMAP_H));
    EXPECT_EQ(minimap->minimumSize(), minimap->maximumSize());
    EXPECT_EQ(minimap->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MinimapTest, RepositionKeepsTheMarginOrTheTopLeftEdge) {
    struct Case {
        QSize canvas;
        QPoint at;
    };
    // The minimap sits 20 pixels from the right and bottom edges, and each axis is held at 0 on
    // its own. In a 400 x 90 canvas x is 400 - 150 - 20 = 230, while y would be -30 and becomes 0.
    const Case cases[] = {
        {QSize(750, 500), QPoint(750 - 150 - 20, 500 - 100 - 20)},
        {QSize(1200, 800), QPoint(1030, 680)},
        {QSize(160, 110), QPoint(0, 0)},
        {QSize(400, 90), QPoint(230, 0)},
    };
    for (const Case& c : cases) {
        canvas.resize(c.canvas);
        minimap->reposition();
        EXPECT_EQ(minimap->pos(), c.at) << c.canvas.width() << "x" << c.canvas.height();
    }
}

TEST_F(MinimapTest, EmptyCanvasShowsOnlyTheViewCentredWithItsMargin) {
    minimap->refresh();
    EXPECT_TRUE(minimap->snapshot().empty());
    EXPECT_FALSE(minimap->bounds());
    const QRectF view = minimap->view_scene_rect();
    ASSERT_EQ(view.size(), QSizeF(750, 500));
    // Region 870 x 620 (8 % of 750 on each side) in 150 x 100: height-bound.
    const QRectF mapped = on_map(view);
    EXPECT_NEAR(mapped.center().x(), 75.0, 1e-9);
    EXPECT_NEAR(mapped.center().y(), 50.0, 1e-9);
    EXPECT_NEAR(mapped.height(), 500.0 * 100.0 / 620.0, 1e-9);

    QColor inside = COLOR_BG_DEEP.color();
    const QColor sel = COLOR_SELECTION.color();
    // The view rectangle is a translucent selection colour over the background, so the expected
    // colour is the mix of both, weighted by the alpha.
    const double a = MINIMAP_VIEWPORT_ALPHA / 255.0;
    inside.setRgb(int(inside.red() * (1 - a) + sel.red() * a), int(inside.green() * (1 - a) + sel.green() * a),
                  int(inside.blue() * (1 - a) + sel.blue() * a));
    EXPECT_TRUE(minimap_near(pixel(mapped.center()), inside)) << pixel(mapped.center()).name().toStdString();
    EXPECT_TRUE(minimap_near(pixel(QPointF(mapped.left() - 3, 50)), COLOR_BG_DEEP.color()));
    // The left edge falls at about x = 14.5, between two pixels, so the outline's colour may be
    // blended and gets a wide tolerance.
    EXPECT_TRUE(minimap_near(pixel(QPointF(int(mapped.left()), 50)), sel, 120));  // the outline
}

TEST_F(MinimapTest, SnapshotTakesVisibleNodeWindowsWithTheirStateColours) {
    add_corner_nodes();
    // A hidden window must stay out of both the snapshot and the bounds; if counted, it would pull
    // their corner to (100, 100).
    add_node(9, QPointF(100, 100))->setVisible(false);
    minimap->refresh();

    const QColor audio = COLOR_AUDIO.color();
    // A loading and a scanning node share one darker fill; darker(140) divides the brightness by
    // 1.4.
    const QColor busy = audio.darker(140);
    ASSERT_EQ(minimap->snapshot().size(), 4u);
    EXPECT_EQ(*minimap->bounds(), QRectF(9000, 9000, 3000, 2000));
    const std::pair<WaveNodeItem*, QColor> expected[] = {
        {normal, audio}, {loading, busy}, {scanning, busy}, {selected, audio}};
    const QImage image = minimap->grab().toImage();
    for (const auto& [node, fill] : expected) {
        const QRectF on = on_map(node->visible_face_scene_rect());
        EXPECT_TRUE(minimap_near(QColor(image.pixel(on.center().toPoint())), fill)) << node->node_id;
        const int green = top_edge_greenness(image, on);
        if (node == selected) {
            EXPECT_GT(green, 80) << "selected outline";
        } else {
            EXPECT_LT(green, 20) << node->node_id;
        }
    }
    // The view lies inside the bounds, so the region is the bounds with their margin.
    EXPECT_EQ(minimap->current_mapping()->region, QRectF(8760, 8760, 3480, 2480));
}

TEST_F(MinimapTest, MapChangesOnlyOnRefresh) {
    add_corner_nodes();
    minimap->refresh();
    // Placed inside the old bounds but clear of the other windows and of the view, so its spot on
    // the map is plain background until the refresh.
    auto* late = add_node(5, QPointF(9000, 9800), 400, 300);
    normal->setPos(9100, 9000);
    const QRectF late_on_map = on_map(late->visible_face_scene_rect());
    EXPECT_TRUE(minimap_near(pixel(late_on_map.center()), COLOR_BG_DEEP.color()));
    EXPECT_TRUE(has_entry_at(QPointF(9000, 9000)));  // the old place until refresh
    EXPECT_FALSE(has_entry_at(QPointF(9100, 9000)));

    minimap->refresh();
    EXPECT_EQ(minimap->snapshot().size(), 5u);
    EXPECT_TRUE(has_entry_at(QPointF(9100, 9000)));
    EXPECT_TRUE(minimap_near(pixel(on_map(late->visible_face_scene_rect()).center()), COLOR_AUDIO.color()));
    selected->setSelected(false);
    minimap->refresh();
    const QImage image = minimap->grab().toImage();
    EXPECT_LT(top_edge_greenness(image, on_map(selected->visible_face_scene_rect())), 20);
}

TEST_F(MinimapTest, NodePictureFollowsAPanThatChangesTheRegion) {
    add_corner_nodes();
    minimap->refresh();
    const QRectF before = on_map(normal->visible_face_scene_rect());
    EXPECT_TRUE(minimap_near(pixel(before.center()), COLOR_AUDIO.color()));  // drawn and cached
    canvas.centerOn(4000, 4000);  // far from every node window: the region grows
    const QRectF after = on_map(normal->visible_face_scene_rect());
    // The union of bounds and view grows to 8375 x 7250, and the scale drops from about 0.040 to
    // 0.012. The node's centre moves from about (29, 15) to (93, 70), far enough to tell both
    // places apart without a refresh.
    ASSERT_GT((after.center() - before.center()).manhattanLength(), 10.0);
    EXPECT_TRUE(minimap_near(pixel(after.center()), COLOR_AUDIO.color()));
    // A cached picture reused after the region changed would still show the node here.
    EXPECT_FALSE(minimap_near(pixel(before.center()), COLOR_AUDIO.color(), 40));
}

TEST_F(MinimapTest, PanMovesTheNodesAndZoomInsideTheBoundsShrinksTheView) {
    // Every node window inside the view: the region follows the view.
    canvas.resize(1200, 800);
    canvas.centerOn(10000, 10000);
    add_node(1, QPointF(9700, 9800), 400, 200);
    minimap->refresh();
    const QRectF node_before = on_map(minimap->snapshot().front().scene_rect);
    const QRectF view_before = on_map(minimap->view_scene_rect());
    const double scene_x_before = minimap->view_scene_rect().x();
    canvas.centerOn(10100, 10000);
    const double panned = minimap->view_scene_rect().x() - scene_x_before;
    // Makes sure that the view really moved; otherwise the comparisons below would pass without
    // proving anything.
    ASSERT_GT(panned, 50.0);
    // With the node inside the view, the region is the view plus its margin. Both move together,
    // so the view's rectangle stays put on the map and the node shifts the other way.
    EXPECT_EQ(on_map(minimap->view_scene_rect()), view_before);
    EXPECT_NEAR(on_map(minimap->snapshot().front().scene_rect).x() - node_before.x(),
                -panned * minimap->current_mapping()->scale, 1e-9);

    // Zoomed in until the view lies inside the node bounds: the nodes stay put.
    canvas.centerOn(9900, 9900);
    // At 8 times the view covers 150 x 100 scene units, inside the 400 x 200 node. The region then
    // depends on the bounds alone, and further zoom only shrinks the view's rectangle.
    canvas.scale(8, 8);
    canvas.centerOn(9900, 9900);
    const QRectF node_zoomed = on_map(minimap->snapshot().front().scene_rect);
    const QRectF view_zoomed = on_map(minimap->view_scene_rect());
    canvas.scale(1.2, 1.2);
    EXPECT_EQ(on_map(minimap->snapshot().front().scene_rect), node_zoomed);
    EXPECT_LT(on_map(minimap->view_scene_rect()).width(), view_zoomed.width());
}

TEST_F(MinimapTest, PressAndDragCentreTheCanvas) {
    add_corner_nodes();
    minimap->refresh();
    // A copy, because the press moves the view and may thereby change the region; the expected
    // point belongs to the mapping before the press.
    const auto map = *minimap->current_mapping();
    const QPointF target = on_map(normal->visible_face_scene_rect()).center();
    send_mouse(QEvent::MouseButtonPress, target, Qt::LeftButton, Qt::LeftButton);
    const QPointF wanted = *map.to_scene(target);
    // Scroll bars hold whole numbers, so the centre can miss the wanted point by a fraction.
    EXPECT_NEAR(canvas_centre().x(), wanted.x(), 1.5);
    EXPECT_NEAR(canvas_centre().y(), wanted.y(), 1.5);

    // Each move maps through the region in force at that moment.
    const QPointF next(110, 70);
    // Worked out before the move is sent, since the move itself can change the mapping.
    const QPointF wanted_next = *minimap->current_mapping()->to_scene(next);
    send_mouse(QEvent::MouseMove, next, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(canvas_centre().x(), wanted_next.x(), 1.5);
    EXPECT_NEAR(canvas_centre().y(), wanted_next.y(), 1.5);
    send_mouse(QEvent::MouseButtonRelease, next, Qt::LeftButton, Qt::NoButton);

    // Moves without the left button and other buttons leave the canvas alone.
    const QPointF resting = canvas_centre();
    send_mouse(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton);
    send_mouse(QEvent::MouseButtonPress, QPointF(20, 20), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(canvas_centre(), resting);
}

TEST_F(MinimapTest, ClickOnTheViewCentreLeavesTheCanvasWhereItIs) {
    add_corner_nodes();
    minimap->refresh();
    const QPointF before = canvas_centre();
    // The centre of the view's rectangle maps back to the centre the canvas already has, so a
    // click there must not make it jump.
    send_mouse(QEvent::MouseButtonPress, on_map(minimap->view_scene_rect()).center(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_NEAR(canvas_centre().x(), before.x(), 1.5);
    EXPECT_NEAR(canvas_centre().y(), before.y(), 1.5);
}

// Records the mouse events that reach the canvas widget itself.
class MouseCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
            e->type() == QEvent::MouseButtonRelease)
            ++count;
        // Returning false lets the event go on, so the counter watches without changing the
        // delivery.
        return false;
    }
};

TEST_F(MinimapTest, MouseEventsNeverReachTheCanvasUnderneath) {
    MouseCounter counter;
    // Qt passes a mouse event that a widget ignores on to its parent, here the canvas. Both the
    // canvas and its viewport are watched to catch either way in.
    canvas.installEventFilter(&counter);
    canvas.viewport()->installEventFilter(&counter);
    send_mouse(QEvent::MouseButtonPress, QPointF(30, 30), Qt::LeftButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, QPointF(40, 30), Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseButtonRelease, QPointF(40, 30), Qt::LeftButton, Qt::NoButton);
    // Buttons that do not steer the canvas must be taken by the minimap too, or they would pass on
    // to it.
    send_mouse(QEvent::MouseButtonPress, QPointF(30, 30), Qt::MiddleButton, Qt::MiddleButton);
    send_mouse(QEvent::MouseButtonPress, QPointF(30, 30), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(MinimapTest, ReThemeRebuildsThePensAndTheSnapshot) {
    add_corner_nodes();
    minimap->refresh();
    ASSERT_FALSE(set_themable(COLOR_AUDIO.id(), {QStringLiteral("#ff0000"), 0.0}));
    // No refresh() follows, so this call alone must bring the new fill into the snapshot and the
    // picture.
    minimap->_apply_theme();
    EXPECT_TRUE(minimap_near(pixel(on_map(normal->visible_face_scene_rect()).center()), QColor("#ff0000")));
}

}  // namespace
}  // namespace pellisar
