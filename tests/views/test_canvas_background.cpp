// The canvas's background, watermark and minimap hosting.
#include <QSignalSpy>

#include <fstream>

#include "app_constants/palette.h"
#include "minimap/minimap_constants.h"
#include "minimap/minimap_view.h"
#include "temp_dir.h"
#include "test_canvas_support.h"

namespace canvas_test {
namespace {

// Grabs the viewport into an image and reads single pixels to check the background and watermark,
// and reads the minimap's snapshot to check when it is retaken. Palette values are global to the
// process, so a test that changes one has to put it back. Minimap refreshes requested by a change
// are only scheduled; they run when the event loop turns, which the tests drive with
// processEvents. Showing the map refreshes it at once.
QColor pixel(QWidget* viewport, QPoint pos) { return viewport->grab().toImage().pixelColor(pos); }

TEST_F(CanvasFixture, DarkModeSwitchesTheBackground) {
    EXPECT_FALSE(canvas.dark_mode());
    EXPECT_EQ(pixel(viewport(), QPoint(10, 10)), QColor("#2e2e2e"));
    canvas.set_dark_mode(true);
    EXPECT_EQ(pixel(viewport(), QPoint(10, 10)), QColor("#000000"));
    canvas.set_dark_mode(false);
    // The light background is checked against the literal first and the palette entry here, so the
    // two must hold the same value when the test runs.
    EXPECT_EQ(pixel(viewport(), QPoint(10, 10)), COLOR_UI_DARK.color());
}

TEST_F(CanvasFixture, ReThemeReadsTheLivePalette) {
    // The palette outlives this test's canvas, so it is saved here and restored below; other tests
    // compare against the stock colour.
    const ThemableValues saved = themable_values();
    ASSERT_FALSE(set_themable(COLOR_UI_DARK.id(), ThemableValue{"#123456"}).has_value());
    // Setting the palette entry alone does not reach the canvas, which goes on painting the old
    // colour until _rebuild_palette runs.
    EXPECT_EQ(pixel(viewport(), QPoint(10, 10)), QColor("#2e2e2e"));  // until the hook runs
    canvas._rebuild_palette();
    EXPECT_EQ(pixel(viewport(), QPoint(10, 10)), QColor("#123456"));
    restore_themable(saved);
    canvas._rebuild_palette();
}

// A white square as the logo: drawn at 4 % over black it lifts the viewport's centre a
// little and leaves the corners alone, wherever the view has moved.
TEST(CanvasWatermark, StaysCentredInTheViewportUnderPanAndZoom) {
    TempDir dir;
    const std::string logo = (dir.path() / "logo.svg").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the canvas loads it.
    std::ofstream(logo) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
                        << R"(<rect width="100" height="100" fill="#ffffff"/></svg>)";
    WaveCanvas canvas{QString::fromStdString(logo)};
    ASSERT_TRUE(canvas.has_watermark());
    // Without a frame the viewport is the full 1000 × 800, which puts its centre at (500, 400) as
    // the probes below assume.
    canvas.setFrameShape(QFrame::NoFrame);
    canvas.resize(1000, 800);
    canvas.show();
    QApplication::processEvents();
    // On black, any red in a pixel comes from the logo: 4 % of 255 is about 10, inside the 0 to 30
    // window checked below.
    canvas.set_dark_mode(true);

    auto check = [&](const char* when) {
        const QImage image = canvas.viewport()->grab().toImage();
        const QColor centre = image.pixelColor(500, 400);
        EXPECT_GT(centre.red(), 0) << when;
        EXPECT_LT(centre.red(), 30) << when;
        EXPECT_EQ(image.pixelColor(190, 400), QColor("#000000")) << when;  // 600 px square: x 200 to 800
        EXPECT_EQ(image.pixelColor(210, 400), centre) << when;
        // The square spans y 100 to 700, so this probe sits 5 px above its top edge.
        EXPECT_EQ(image.pixelColor(500, 95), QColor("#000000")) << when;
    };
    check("at launch");
    canvas.centerOn(4000, 7000);
    check("after a pan");
    // Level 4 scales the scene by about 2.07. A logo drawn in scene coordinates would grow past
    // the probes at x 190 and y 95, which must stay black.
    canvas.set_zoom(4);
    check("after a zoom");
}

TEST(CanvasWatermark, AMissingOrUnreadableLogoLeavesNone) {
    TempDir dir;
    const std::string junk = (dir.path() / "junk.svg").string();
    std::ofstream(junk) << "not an svg";
    // An empty path, a path with no file behind it, and a file that is not SVG.
    for (const std::string& path : {std::string(), (dir.path() / "absent.svg").string(), junk}) {
        WaveCanvas canvas{QString::fromStdString(path)};
        EXPECT_FALSE(canvas.has_watermark()) << path;
    }
}

TEST_F(CanvasFixture, TheMinimapIsAHiddenChildShownInTheBottomRightCorner) {
    ASSERT_NE(canvas.minimap, nullptr);
    // The map is a child of the canvas, not of its viewport, so its position below is in canvas
    // coordinates.
    EXPECT_EQ(canvas.minimap->parentWidget(), &canvas);
    EXPECT_FALSE(canvas.minimap_visible());

    // Added without a content notice, so the entry found below can only come from showing the map.
    add_window(1, QPointF(9800, 9800));
    canvas.set_minimap_visible(true);
    EXPECT_TRUE(canvas.minimap_visible());
    EXPECT_EQ(canvas.minimap->snapshot().size(), 1u);  // refreshed when shown
    EXPECT_EQ(canvas.minimap->pos(), QPoint(1200 - MINIMAP_W - MINIMAP_MARGIN, 800 - MINIMAP_H - MINIMAP_MARGIN));

    QSignalSpy resized(&canvas, &WaveCanvas::viewport_resized);
    canvas.resize(700, 500);
    EXPECT_EQ(resized.size(), 1);
    EXPECT_EQ(canvas.minimap->pos(), QPoint(700 - MINIMAP_W - MINIMAP_MARGIN, 500 - MINIMAP_H - MINIMAP_MARGIN));

    canvas.set_minimap_visible(false);
    EXPECT_FALSE(canvas.minimap_visible());
}

TEST_F(CanvasFixture, ContentAndSelectionChangesRefreshTheMinimap) {
    canvas.set_minimap_visible(true);
    WaveNodeItem* node = add_window(1, QPointF(9800, 9800));
    EXPECT_TRUE(canvas.minimap->snapshot().empty());  // no refresh per added item
    QSignalSpy content(&canvas, &WaveCanvas::content_changed);
    // The signal goes out during the call, while the map's own refresh waits for the event loop.
    canvas.notify_content_changed();
    EXPECT_EQ(content.size(), 1);
    EXPECT_TRUE(canvas.minimap->snapshot().empty());  // taken once the turn ends
    QApplication::processEvents();
    ASSERT_EQ(canvas.minimap->snapshot().size(), 1u);
    EXPECT_FALSE(canvas.minimap->snapshot()[0].selected);
    // No content notice here: the selection change has to schedule the refresh by itself.
    node->setSelected(true);
    QApplication::processEvents();
    ASSERT_EQ(canvas.minimap->snapshot().size(), 1u);
    EXPECT_TRUE(canvas.minimap->snapshot()[0].selected);
}

// Windows opened one by one, each announced: the map takes one snapshot when the burst's
// turn ends, and it holds every window.
TEST_F(CanvasFixture, ABurstOfContentChangesEndsInOneSnapshotOfEveryWindow) {
    canvas.set_minimap_visible(true);
    for (int i = 0; i < 50; ++i) {
        add_window(i + 1, QPointF(9000 + 30 * i, 9000 + 30 * i));
        canvas.notify_content_changed();
    }
    // Still empty after 50 notices: each one at most marks a refresh as pending.
    EXPECT_TRUE(canvas.minimap->snapshot().empty());
    EXPECT_TRUE(canvas.minimap->refresh_scheduled());
    QApplication::processEvents();
    EXPECT_FALSE(canvas.minimap->refresh_scheduled());
    ASSERT_EQ(canvas.minimap->snapshot().size(), 50u);
    // The last window stands at 9000 + 30 × 49 = 10470, so with its 720 × 260 size the union is
    // 2190 wide and 1730 high.
    EXPECT_EQ(*canvas.minimap->bounds(), QRectF(9000, 9000, 30 * 49 + 720, 30 * 49 + 260));
}

// A hidden map takes no snapshot for the changes it cannot show; showing it catches up.
TEST_F(CanvasFixture, AHiddenMinimapCatchesUpWhenShown) {
    ASSERT_FALSE(canvas.minimap_visible());
    add_window(1, QPointF(9800, 9800));
    canvas.notify_content_changed();
    QApplication::processEvents();
    EXPECT_TRUE(canvas.minimap->snapshot().empty());
    // The request stays pending across the event loop turn, which is how the hidden map knows that
    // it is out of date.
    EXPECT_TRUE(canvas.minimap->refresh_scheduled());
    canvas.minimap->show();  // not through the canvas, which would refresh it anyway
    // No events are processed in between, so the refresh must happen within show itself.
    EXPECT_FALSE(canvas.minimap->refresh_scheduled());
    EXPECT_EQ(canvas.minimap->snapshot().size(), 1u);
}

}  // namespace
}  // namespace canvas_test
