// The node window's own drawing, on grabbed images: border by selection, body fill,
// header gradient (darker while busy), the shadow and the full-bleed presentation.

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstdlib>

#include "app_constants/palette.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/wav_fixture.h"

namespace pellisar {
namespace {

bool near(QColor a, QColor b, int tolerance = 6) {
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
    EXPECT_TRUE(near(at(image, 0, 130), COLOR_BORDER_IDLE.color())) << at(image, 0, 130).name().toStdString();
    EXPECT_TRUE(near(at(image, 360, 130), COLOR_BG_MID.color()));
    node->setSelected(true);
    image = grab();
    EXPECT_TRUE(near(at(image, 0, 130), COLOR_SELECTION.color())) << at(image, 0, 130).name().toStdString();
}

TEST_F(NodePaint, HeaderGradientDarkensWhileBusy) {
    const QColor audio = COLOR_AUDIO.color();
    // Loading: the darkened gradient; its top is the darkened colour lightened.
    QImage image = grab();
    EXPECT_TRUE(near(at(image, 200, 1), audio.darker(150).lighter(130), 10)) << at(image, 200, 1).name().toStdString();
    doc = wavs.open("paint.wav", 1, 4800);
    node->set_document(*doc);
    image = grab();
    EXPECT_TRUE(near(at(image, 200, 1), audio.lighter(130), 10)) << at(image, 200, 1).name().toStdString();
    // Part of the way down the 32-unit gradient, above the seam.
    const QColor top = audio.lighter(130);
    const double t = 12.5 / 32.0;
    const QColor mid(int(top.red() + (audio.red() - top.red()) * t), int(top.green() + (audio.green() - top.green()) * t),
                     int(top.blue() + (audio.blue() - top.blue()) * t));
    EXPECT_TRUE(near(at(image, 200, 12), mid, 10)) << at(image, 200, 12).name().toStdString();
    node->set_scanning(true, 0.5);
    image = grab();
    EXPECT_TRUE(near(at(image, 200, 1), audio.darker(150).lighter(130), 10));
}

TEST_F(NodePaint, ShadowLiesUnderTheBodyExceptInFullBleed) {
    QImage image = grab();
    EXPECT_GT(at(image, 360, 260 + 8).alpha(), 0);   // below the body, shifted down by 6
    node->set_full_bleed(true);
    image = grab();
    EXPECT_EQ(at(image, 360, 260 + 8).alpha(), 0);
    // Edge to edge without border.
    EXPECT_TRUE(near(at(image, 0, 130), COLOR_BG_MID.color())) << at(image, 0, 130).name().toStdString();
}

TEST_F(NodePaint, GripStrokesOnlyOutsideFullBleed) {
    // The first stroke runs from (right - 3, bottom - 2) to (right - 2, bottom - 3).
    const auto grip_ink = [&](const QImage& image) {
        int lit = 0;
        for (int x = 720 - 12; x < 720 - 1; ++x)
            for (int y = 260 - 12; y < 260 - 1; ++y)
                if (!near(at(image, x, y), COLOR_BG_MID.color(), 30)) ++lit;
        return lit;
    };
    EXPECT_GT(grip_ink(grab()), 0);
    node->set_full_bleed(true);
    EXPECT_EQ(grip_ink(grab()), 0);
}

}  // namespace
}  // namespace pellisar
