// Real node windows over real WAV documents on the canvas: a selection dragged with the
// mouse reaches the document, the footer readout and the hubs; dragged out again it
// lands on another node window and on the file bar.

#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "file_bar/file_bar.h"
#include "helpers_app/duration_text.h"
#include "nodes/wave_document.h"
#include "support/wav_fixture.h"
#include "test_canvas_support.h"
#include "waveform/selection_mime.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace canvas_test {
namespace {

// Two node windows side by side at canvas zoom 1, each over a stereo file at 48 kHz.
class NodeWindowsOnCanvas : public CanvasFixture {
protected:
    NodeWindowsOnCanvas() {
        canvas.set_zoom(0);
        source_doc = wavs.open("source.wav", 2, 96000);
        target_doc = wavs.open("target.wav", 2, 48000);
        source = add_real(1, QPointF(9300, 9700), *source_doc);
        target = add_real(2, QPointF(10100, 9700), *target_doc);
        canvas.centerOn(10000, 9850);
        QApplication::processEvents();
    }
    ~NodeWindowsOnCanvas() override { canvas.scene()->clear(); }  // windows before documents

    WaveNodeItem* add_real(int id, QPointF pos, WaveDocument& doc) {
        auto* node = new WaveNodeItem(id, QString::fromStdString(doc.name()), node_hub, &wave_hub);
        node->setPos(pos);
        canvas.scene()->addItem(node);
        node->set_document(doc);
        return node;
    }
    // The viewport point over the plot of `node` at the centre of frame `frame`, at the
    // plot's vertical middle (every channel).
    QPoint over_frame(const WaveNodeItem* node, int64_t frame) const {
        const QRectF plot = node->waveform()->draw_rect();
        return at(node->waveform()->mapToScene(QPointF(node->waveform()->x_at_sample(frame), plot.center().y())));
    }
    // The frame the waveform reads under a viewport point.
    int64_t frame_under(const WaveNodeItem* node, QPoint p) const {
        return node->waveform()->frame_at_scene_pos(canvas.mapToScene(p));
    }
    void press(QPoint p) { QTest::mousePress(viewport(), Qt::LeftButton, {}, p); }
    void move_to(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    void release(QPoint p) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, p); }

    // Selects from frame a to frame b of the source by mouse; gives the frames read there.
    std::pair<int64_t, int64_t> select_by_mouse(int64_t a, int64_t b) {
        const QPoint from = over_frame(source, a);
        const QPoint to = over_frame(source, b);
        press(from);
        move_to(over_frame(source, (a + b) / 2));
        move_to(to);
        release(to);
        return {frame_under(source, from), frame_under(source, to)};
    }

    test::WavFixtures wavs;
    WaveformSignals wave_hub;
    WaveDocumentPtr source_doc;
    WaveDocumentPtr target_doc;
    WaveNodeItem* source = nullptr;
    WaveNodeItem* target = nullptr;
};

TEST_F(NodeWindowsOnCanvas, SelectionDraggedWithTheMouseReachesDocumentReadoutAndHubs) {
    QSignalSpy pressed(&wave_hub, &WaveformSignals::pressed);
    QSignalSpy cursor(&wave_hub, &WaveformSignals::cursor_moved);
    QSignalSpy selection(&wave_hub, &WaveformSignals::selection_changed);
    QSignalSpy activated(&node_hub, &NodeSignals::activated);

    const auto [start, end] = select_by_mouse(24000, 72000);
    ASSERT_LT(start, end);
    EXPECT_NEAR(double(start), 24000, 200);
    EXPECT_NEAR(double(end), 72000, 200);
    EXPECT_EQ(source_doc->selection().start, start);
    EXPECT_EQ(source_doc->selection().end, end);
    EXPECT_TRUE(source_doc->all_channels_selected());
    EXPECT_EQ(source_doc->cursor(), start);

    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 1);
    ASSERT_EQ(cursor.count(), 1);
    EXPECT_EQ(cursor.at(0).at(1).toLongLong(), start);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0), QVariantList({1, qint64(start), qint64(end)}));
    EXPECT_EQ(activated.count(), 0);  // the plot took the press, not the window

    const QString length = QString::fromStdString(fmt_duration(end - start, 48000));
    const QString cur = QString::fromStdString(fmt_duration(start, 48000));
    EXPECT_EQ(source->readout_text(), QStringLiteral("Sel ") + length + QString::fromUtf8(" \u00b7 Cur ") + cur);
    EXPECT_EQ(source->readout_shown(), source->readout_text());
    // The other window saw nothing.
    EXPECT_FALSE(target_doc->has_selection());
    EXPECT_EQ(target->readout_text(), "Cur 0:00:00.000");
}

TEST_F(NodeWindowsOnCanvas, TopQuarterPressSelectsTheFirstChannelOnly) {
    const QRectF plot = source->waveform()->draw_rect();
    const auto point = [&](int64_t frame) {
        const WaveformItem* plot_item = source->waveform();
        return at(plot_item->mapToScene(QPointF(plot_item->x_at_sample(frame), plot.top() + plot.height() * 0.1)));
    };
    press(point(4800));
    move_to(point(48000));
    release(point(48000));
    ASSERT_TRUE(source_doc->has_selection());
    EXPECT_EQ(source_doc->selected_channels(), std::vector<int>{0});
    EXPECT_TRUE(source->readout_text().startsWith("Sel L "));
}

// A drag-out runs Qt's drag loop; here the loop is replaced by a drop sent straight to
// the widget under test, the way the loop would deliver it.
TEST_F(NodeWindowsOnCanvas, SelectionDraggedOutLandsOnAnotherNodeAndOnTheFileBar) {
    const auto [start, end] = select_by_mouse(24000, 72000);
    ASSERT_LT(start, end);

    FileBar bar;
    bar.resize(600, 30);
    QSignalSpy combined(&canvas, &WaveCanvas::selection_combined);
    QSignalSpy to_bar(&bar, &FileBar::selection_dropped);
    const QPoint landing = over_frame(target, 12000);
    int drags = 0;
    bool onto_bar = false;
    source->waveform()->set_drag_runner([&](QDrag& drag) {
        ++drags;
        const QMimeData* mime = drag.mimeData();
        EXPECT_NE(mime, nullptr);
        if (!mime) return Qt::IgnoreAction;
        if (onto_bar) {
            QDragEnterEvent enter(QPoint(30, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&bar, &enter);
            QDropEvent dropped(QPointF(30, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&bar, &dropped);
            return dropped.isAccepted() ? Qt::CopyAction : Qt::IgnoreAction;
        }
        EXPECT_TRUE(canvas_test::drag_to(viewport(), mime, landing));
        // While hovering, the target previews the landing band.
        EXPECT_TRUE(target->waveform()->drop_preview().has_value());
        return drop(viewport(), mime, landing) ? Qt::CopyAction : Qt::IgnoreAction;
    });

    const auto drag_out = [&] {
        const QPoint inside = over_frame(source, (start + end) / 2);
        press(inside);
        move_to(inside + QPoint(QApplication::startDragDistance() + 4, 0));
        release(inside + QPoint(QApplication::startDragDistance() + 4, 0));
    };

    drag_out();
    ASSERT_EQ(drags, 1);
    ASSERT_EQ(combined.count(), 1);
    const QVariantList args = combined.at(0);
    EXPECT_EQ(args.at(0).toInt(), 1);
    EXPECT_EQ(args.at(1).toLongLong(), start);
    EXPECT_EQ(args.at(2).toLongLong(), end);
    EXPECT_EQ(args.at(3).toInt(), 2);
    EXPECT_EQ(args.at(4).toLongLong(), frame_under(target, landing));
    EXPECT_FALSE(target->waveform()->drop_preview().has_value());  // cleared by the drop
    // The drag-out left the source's selection as it was.
    EXPECT_EQ(source_doc->selection().start, start);
    EXPECT_EQ(source_doc->selection().end, end);

    onto_bar = true;
    drag_out();
    ASSERT_EQ(drags, 2);
    ASSERT_EQ(to_bar.count(), 1);
    EXPECT_EQ(to_bar.at(0), QVariantList({1, qint64(start), qint64(end)}));
}

TEST_F(NodeWindowsOnCanvas, ALoadingNodeOffersNoDrag) {
    source->detach_document();
    EXPECT_EQ(source->waveform()->selection_drag_payload(), nullptr);
}

TEST_F(NodeWindowsOnCanvas, FooterSliderAndScrollBarDriveTheView) {
    source->zoom_slider()->setValue(1000);
    EXPECT_EQ(source_doc->view_frames(), 16);
    EXPECT_EQ(source->zoom_slider()->value(), 1000);
    source->scroll_bar()->setValue(500);
    EXPECT_EQ(source_doc->view().start, 500);
    EXPECT_EQ(source->scroll_bar()->value(), 500);
    source->zoom_slider()->setValue(0);
    EXPECT_EQ(source_doc->view_frames(), 96000);
}

}  // namespace
}  // namespace canvas_test
