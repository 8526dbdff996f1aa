// Dragging a selection out of the waveform: the payload checked against the source
// document, the ghost picture, and when a move of a pending press starts the drag.
#include "waveform_fixture.h"

#include <QDrag>
#include <QGraphicsView>
#include <QMimeData>
#include <QPixmap>

#include "app_constants/identity_constants.h"
#include "app_constants/palette.h"
#include "waveform/selection_mime.h"
#include "waveform/waveform_constants.h"

namespace waveform_test {
namespace {

class WaveformDragOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = make_wav_document(dir, "d.wav", 144000, 2, 48000, square(480));
        h.item->set_document(doc.get());
        h.item->set_drag_runner([this](QDrag& drag) {
            ++drags;
            mime_bytes = drag.mimeData()->data(MIME_SELECTION);
            copy = std::make_unique<QMimeData>();
            copy->setData(MIME_SELECTION, mime_bytes);
            ghost = drag.pixmap();
            hot_spot = drag.hotSpot();
            return Qt::CopyAction;
        });
    }

    // A move of the pending press, `distance` screen pixels to the right, delivered by
    // `widget` (none: an event that names no widget).
    void move_by(int distance, QWidget* widget) {
        QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMouseMove);
        const QPointF pos = at_frame(h.item, 60000) + QPointF(distance, 0);
        e.setPos(pos);
        e.setScenePos(h.item->mapToScene(pos));
        e.setScreenPos(QPoint(500 + distance, 300));
        e.setButtons(Qt::LeftButton);
        e.setWidget(widget);
        h.scene.sendEvent(h.item, &e);
    }
    void press_inside() {
        send_mouse(h.item, QEvent::GraphicsSceneMousePress, at_frame(h.item, 60000), Qt::NoModifier, Qt::LeftButton,
                   QPoint(500, 300));
    }

    QTemporaryDir dir;
    ItemHarness h{708, 210};
    WaveDocumentPtr doc;
    QGraphicsView view{&h.scene};
    int drags = 0;
    QByteArray mime_bytes;
    std::unique_ptr<QMimeData> copy;
    QPixmap ghost;
    QPoint hot_spot;
};

TEST_F(WaveformDragOutTest, ThePayloadCarriesTheSelectionChannelsRateAndFitsItsSource) {
    EXPECT_EQ(h.item->selection_drag_payload(), nullptr);  // no selection
    doc->set_selection(48000, 96000, std::vector<int>{1});
    const std::unique_ptr<QMimeData> mime = h.item->selection_drag_payload();
    ASSERT_TRUE(mime);
    const std::optional<SelectionPayload> payload = decode_selection_mime(mime.get());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->node_id, 7);
    EXPECT_EQ(payload->start, 48000);
    EXPECT_EQ(payload->end, 96000);
    EXPECT_EQ(selection_mime_channels(mime.get()), std::vector<int>{1});
    EXPECT_EQ(selection_mime_rate(mime.get()), 48000);
    EXPECT_TRUE(selection_payload_fits(mime.get(), doc->frames(), doc->channels()));
    EXPECT_TRUE(QString::fromUtf8(mime->data(MIME_SELECTION))
                    .startsWith(QStringLiteral(R"({"node_id":7,"start":48000,"end":96000,"channels":[1],"rate":48000)")));

    doc->set_selection(0, 10);  // every channel: no "channels"
    EXPECT_FALSE(h.item->selection_drag_payload()->data(MIME_SELECTION).contains("channels"));
    h.item->set_document(nullptr);  // a node still loading offers nothing
    EXPECT_EQ(h.item->selection_drag_payload(), nullptr);
    EXPECT_EQ(encode_document_selection(7, nullptr), nullptr);
}

TEST_F(WaveformDragOutTest, AMoveFromAPressInsideTheSelectionStartsTheDragAtTheStartDragDistance) {
    doc->set_selection(48000, 96000, std::vector<int>{0});
    press_inside();
    ASSERT_TRUE(h.item->pending_press());
    move_by(QApplication::startDragDistance() - 1, view.viewport());
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(h.item->pending_press());
    move_by(QApplication::startDragDistance(), view.viewport());
    ASSERT_EQ(drags, 1);
    EXPECT_FALSE(h.item->pending_press());
    EXPECT_FALSE(h.item->is_dragging());
    EXPECT_EQ(doc->selection(), (FrameRange{48000, 96000}));  // unchanged by the drag
    const std::optional<SelectionPayload> payload = decode_selection_mime(copy.get());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->start, 48000);
    EXPECT_EQ(selection_mime_channels(copy.get()), std::vector<int>{0});
    EXPECT_EQ(ghost.size(), QSize(DRAG_PIXMAP_W, DRAG_PIXMAP_H));
    EXPECT_EQ(hot_spot, QPoint(80, 24));
    // The gesture is over: a release now changes nothing.
    release(h.item, at_frame(h.item, 60000));
    EXPECT_EQ(doc->selection(), (FrameRange{48000, 96000}));
}

TEST_F(WaveformDragOutTest, NoDragStartsWithoutASourceWidgetOrOnceTheDocumentIsGone) {
    doc->set_selection(48000, 96000);
    press_inside();
    move_by(50, nullptr);
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(h.item->pending_press());

    press_inside();
    h.item->set_document(nullptr);  // detached while the press is undecided
    move_by(50, view.viewport());
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(h.item->start_selection_drag(view.viewport()));
}

TEST_F(WaveformDragOutTest, TheGhostIsARoundedCardWithTheMergedEnvelope) {
    const QImage ghost_image = h.item->selection_drag_pixmap(0, 48000).toImage();
    ASSERT_EQ(ghost_image.size(), QSize(160, 48));
    EXPECT_EQ(ghost_image.pixelColor(0, 0).alpha(), 0);  // outside the rounded corner
    const QColor env = COLOR_AUDIO.color();
    // The ±0.9 square wave reaches 24 ∓ 0.9 × 22.8 in every column.
    const QColor mid = ghost_image.pixelColor(80, 24 - 10);
    EXPECT_GT(mid.blue(), 150);
    EXPECT_NEAR(mid.red(), env.red(), 12);
    EXPECT_EQ(ghost_image.pixelColor(80, 1).blue(), QColor("#121212").blue());  // above the envelope
    // An empty range is the card alone.
    const QImage card = h.item->selection_drag_pixmap(10, 10).toImage();
    EXPECT_EQ(card.pixelColor(80, 14), QColor("#121212"));
}

}  // namespace
}  // namespace waveform_test
