// The node window's footer wears its style sheets from the window's first paint on: a
// window never shown has not applied them, a shown one shows them in its very first
// picture, and a chrome change reaches the controls at the next paint. The controls keep
// a picture of themselves in each view: a change of theirs still shows at once.

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>

#include "app_constants/palette.h"
#include "navigation/house_styles.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/wav_fixture.h"

namespace pellisar {
namespace {

class NodeFooterStyle : public ::testing::Test {
protected:
    NodeFooterStyle() {
        reset_themable_to_defaults();
        node = new WaveNodeItem(1, QStringLiteral("style.wav"), hub, nullptr);
        scene.addItem(node);
        scene.setSceneRect(node->boundingRect());
    }
    // The whole scene, the window and its footer controls, as a view would draw it.
    QImage render_scene() {
        QImage image(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        scene.render(&p, QRectF(image.rect()), scene.sceneRect());
        return image;
    }
    QImage footer_of(const QImage& picture) const {
        const QRectF footer = node->zoom_slider_proxy()->geometry().united(node->scroll_bar_proxy()->geometry());
        return picture.copy(footer.translated(-scene.sceneRect().topLeft()).toAlignedRect());
    }

    NodeSignals hub;
    QGraphicsScene scene;
    WaveNodeItem* node = nullptr;  // owned by the scene
};

TEST_F(NodeFooterStyle, TheSheetsAreWornFromTheFirstPaintAndTheFirstPictureShowsThem) {
    EXPECT_TRUE(node->zoom_slider()->styleSheet().isEmpty());
    EXPECT_TRUE(node->scroll_bar()->styleSheet().isEmpty());

    const QImage first = render_scene();
    EXPECT_EQ(node->zoom_slider()->styleSheet(), zoom_slider_qss(node->chrome_scale()));
    EXPECT_EQ(node->scroll_bar()->styleSheet(), hscroll_qss(node->chrome_scale()));
    // Painted again with the sheets long applied: had the first picture drawn the controls
    // before their sheets, the two footers would differ.
    EXPECT_EQ(footer_of(render_scene()), footer_of(first));
}

TEST_F(NodeFooterStyle, AChromeChangeReachesTheControlsAtTheNextPaint) {
    struct Case {
        double height;
        double scale;
    };
    for (const Case& c : {Case{390, 1.5}, Case{520, 2.0}, Case{260, 1.0}}) {
        render_scene();
        node->set_size(720, c.height);
        scene.setSceneRect(node->boundingRect());
        ASSERT_DOUBLE_EQ(node->chrome_scale(), c.scale);
        render_scene();
        EXPECT_EQ(node->zoom_slider()->styleSheet(), zoom_slider_qss(c.scale)) << c.height;
        EXPECT_EQ(node->scroll_bar()->styleSheet(), hscroll_qss(c.scale)) << c.height;
    }
}

// The view keeps the window's and its controls' pictures; a second view of the same scene
// has none yet and draws everything afresh, so the two agree only if the first view's
// pictures followed the change.
TEST(NodeFooterPictures, AControlsChangeShowsInAViewThatKeptItsPicture) {
    reset_themable_to_defaults();
    test::WavFixtures wavs;
    const WaveDocumentPtr doc = wavs.open("pictures.wav", 1, 48000);
    NodeSignals hub;
    QGraphicsScene scene;
    auto* node = new WaveNodeItem(1, QStringLiteral("pictures.wav"), hub, nullptr);
    scene.addItem(node);
    node->set_document(*doc);
    scene.setSceneRect(node->boundingRect());
    const QRect footer = node->zoom_slider_proxy()
                             ->geometry()
                             .united(node->scroll_bar_proxy()->geometry())
                             .translated(-scene.sceneRect().topLeft())
                             .toAlignedRect();
    const auto picture_in = [&](QGraphicsView& view) {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(scene.sceneRect().size().toSize());
        view.show();
        QApplication::processEvents();
        return view.grab().toImage().copy(footer);
    };

    QGraphicsView kept(&scene);
    const QImage before = picture_in(kept);
    ASSERT_TRUE(doc->set_view(12000, 24000));  // the slider and the scroll bar both move
    const QImage after = picture_in(kept);
    EXPECT_NE(after, before);

    QGraphicsView fresh(&scene);
    EXPECT_EQ(picture_in(fresh), after);
}

}  // namespace
}  // namespace pellisar
