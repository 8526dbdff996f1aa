// The node window's own drawing, on grabbed images: border by selection, body fill,
// header gradient (darker while busy), the shadow and the full-bleed presentation.

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <cstdlib>

#include "app_constants/palette.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_shadow.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/wav_fixture.h"

namespace pellisar {
namespace {

bool node_paint_near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class NodePaint : public ::testing::Test {
protected:
    NodePaint() {
        reset_themable_to_defaults();
        node = new WaveNodeItem(1, QStringLiteral("paint.wav"), hub, nullptr);
        scene.addItem(node);
    }
    // The node's own painting (children excluded), its item point (0, 0) at pixel (15, 15).
    QImage grab() const {
        QImage image(720 + 30, 260 + 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(15, 15);
        QStyleOptionGraphicsItem option;
        node->paint(&p, &option, nullptr);
        return image;
    }
    static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x + 15, y + 15); }

    test::WavFixtures wavs;
    WaveDocumentPtr doc;  // outlives the scene's node window
    NodeSignals hub;
    QGraphicsScene scene;
    WaveNodeItem* node = nullptr;
};

TEST_F(NodePaint, BorderShowsSelectionAndTheBodyIsFilled) {
    QImage image = grab();
    EXPECT_TRUE(node_paint_near(at(image, 0, 130), COLOR_BORDER_IDLE.color()))
        << at(image, 0, 130).name().toStdString();
    EXPECT_TRUE(node_paint_near(at(image, 360, 130), COLOR_BG_MID.color()));
    node->setSelected(true);
    image = grab();
    EXPECT_TRUE(node_paint_near(at(image, 0, 130), COLOR_SELECTION.color())) << at(image, 0, 130).name().toStdString();
}

TEST_F(NodePaint, HeaderGradientDarkensWhileBusy) {
    const QColor audio = COLOR_AUDIO.color();
    // Loading: the darkened gradient; its top is the darkened colour lightened.
    QImage image = grab();
    EXPECT_TRUE(node_paint_near(at(image, 200, 1), audio.darker(150).lighter(130), 10))
        << at(image, 200, 1).name().toStdString();
    doc = wavs.open("paint.wav", 1, 4800);
    node->set_document(*doc);
    image = grab();
    EXPECT_TRUE(node_paint_near(at(image, 200, 1), audio.lighter(130), 10)) << at(image, 200, 1).name().toStdString();
    // Part of the way down the 32-unit gradient, above the seam.
    const QColor top = audio.lighter(130);
    const double t = 12.5 / 32.0;
    const QColor mid(int(top.red() + (audio.red() - top.red()) * t), int(top.green() + (audio.green() - top.green()) * t),
                     int(top.blue() + (audio.blue() - top.blue()) * t));
    EXPECT_TRUE(node_paint_near(at(image, 200, 12), mid, 10)) << at(image, 200, 12).name().toStdString();
    node->set_scanning(true, 0.5);
    image = grab();
    EXPECT_TRUE(node_paint_near(at(image, 200, 1), audio.darker(150).lighter(130), 10));
}

TEST_F(NodePaint, ShadowLiesUnderTheBodyExceptInFullBleed) {
    QImage image = grab();
    EXPECT_GT(at(image, 360, 260 + 8).alpha(), 0);   // below the body, shifted down by 6
    node->set_full_bleed(true);
    image = grab();
    EXPECT_EQ(at(image, 360, 260 + 8).alpha(), 0);
    // Edge to edge without border.
    EXPECT_TRUE(node_paint_near(at(image, 0, 130), COLOR_BG_MID.color())) << at(image, 0, 130).name().toStdString();
}

// The shadow's middle is left out of its pixmap, under the opaque body: at any zoom the
// halo outside the body is pixel for pixel the whole shadow drawn alone, and the body
// shows no hole.
TEST_F(NodePaint, TheHaloIsTheWholeShadowAtAnyZoom) {
    NodeShadow whole;
    const QPixmap& shadow = whole.pixmap(QSizeF(node->width(), node->height()), double(NODE_CORNER_RADIUS.get()));
    for (const double zoom : {1.0, 0.73, 1.37}) {
        const QSize size(int(std::ceil((720 + 30) * zoom)), int(std::ceil((260 + 36) * zoom)));
        const auto render = [&](bool shadow_alone) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(zoom, zoom);
            p.translate(15, 15);
            if (shadow_alone) {
                p.drawPixmap(QPointF(-NODE_SHADOW_BLUR, -NODE_SHADOW_BLUR + NODE_SHADOW_Y_OFFSET), shadow);
            } else {
                QStyleOptionGraphicsItem option;
                node->paint(&p, &option, nullptr);
            }
            return image;
        };
        const QImage painted = render(false);
        const QImage alone = render(true);
        // Device pixels two clear of the body's outline, outside it or inside its rounded shape.
        const QRectF body(QPointF(15, 15) * zoom, QSizeF(node->width(), node->height()) * zoom);
        const QRectF outside = body.adjusted(-2, -2, 2, 2);
        QPainterPath inside;
        const double radius = NODE_CORNER_RADIUS.get() * zoom;
        inside.addRoundedRect(body.adjusted(2, 2, -2, -2), radius, radius);
        int halo = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                if (inside.contains(centre)) {
                    ASSERT_EQ(painted.pixelColor(x, y).alpha(), 255) << zoom << " at " << x << "," << y;
                } else if (!outside.contains(centre)) {
                    ASSERT_EQ(painted.pixel(x, y), alone.pixel(x, y)) << zoom << " at " << x << "," << y;
                    ++halo;
                }
            }
        }
        EXPECT_GT(halo, 0);
    }
}

// A shadow too large for one image is drawn in pieces of a small one: at any zoom it
// looks like the whole shadow, and a 20,000-unit window (1.6 GB as one image) makes no
// large image at all.
TEST(NodeShadowSlices, ASlicedShadowLooksLikeTheWholeOne) {
    const QSizeF body(900, 500);
    const double radius = double(NODE_CORNER_RADIUS.get());
    NodeShadow whole;
    NodeShadow sliced(0);
    ASSERT_FALSE(whole.is_sliced(body));
    ASSERT_TRUE(sliced.is_sliced(body));
    EXPECT_TRUE(sliced.pixmap(body, radius).isNull());
    for (const double zoom : {1.0, 0.73, 1.37}) {
        const auto render = [&](NodeShadow& shadow) {
            QImage image(int(std::ceil(960 * zoom)), int(std::ceil(560 * zoom)), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(zoom, zoom);
            shadow.paint(p, QPointF(0, 0), body, radius);
            return image;
        };
        const QImage want = render(whole);
        const QImage got = render(sliced);
        int worst = 0;
        QPoint where;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const int d = std::abs(qAlpha(want.pixel(x, y)) - qAlpha(got.pixel(x, y)));
                if (d > worst) worst = d, where = QPoint(x, y);
            }
        // Scaled, the pieces sample the steep halo a pixel off from the whole image now and
        // then; a seam or an overlap would be off by the shadow's own opacity (over 90).
        EXPECT_LE(worst, zoom == 1.0 ? 3 : 16) << zoom << " at " << where.x() << "," << where.y();
        EXPECT_GT(qAlpha(got.pixel(int(450 * zoom), int(280 * zoom))), 100);  // the middle is drawn too
    }
}

TEST(NodeShadowSlices, AHugeWindowsShadowNeedsNoHugeImage) {
    NodeSignals hub;
    QGraphicsScene scene;
    auto* node = new WaveNodeItem(1, QStringLiteral("huge.wav"), hub, nullptr, 20000, 20000);
    scene.addItem(node);
    NodeShadow probe;
    EXPECT_TRUE(probe.is_sliced(QSizeF(20000, 20000)));
    EXPECT_TRUE(probe.pixmap(QSizeF(20000, 20000), double(NODE_CORNER_RADIUS.get())).isNull());
    // The window's bottom-left corner: the halo below and left of the body shows.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(100, 100 - 20000);
    QStyleOptionGraphicsItem option;
    node->paint(&p, &option, nullptr);
    p.end();
    EXPECT_GT(qAlpha(image.pixel(150, 100 + 8)), 0);   // below the body, shifted down by 6
    EXPECT_GT(qAlpha(image.pixel(100 - 5, 50)), 0);    // left of the body
    EXPECT_EQ(qAlpha(image.pixel(100 - 40, 50)), 0);   // beyond the halo
}

TEST_F(NodePaint, GripStrokesOnlyOutsideFullBleed) {
    // The first stroke runs from (right - 3, bottom - 2) to (right - 2, bottom - 3).
    const auto grip_ink = [&](const QImage& image) {
        int lit = 0;
        for (int x = 720 - 12; x < 720 - 1; ++x)
            for (int y = 260 - 12; y < 260 - 1; ++y)
                if (!node_paint_near(at(image, x, y), COLOR_BG_MID.color(), 30)) ++lit;
        return lit;
    };
    EXPECT_GT(grip_ink(grab()), 0);
    node->set_full_bleed(true);
    EXPECT_EQ(grip_ink(grab()), 0);
}

}  // namespace
}  // namespace pellisar
