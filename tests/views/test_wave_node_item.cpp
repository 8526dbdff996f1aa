// The node window on its own: size, chrome scale, layout of plot and footer, header
// texts and cells, the loading, attached and scanning states, full-bleed, and the
// footer's sync with the document's view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSlider>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nodes/open_document.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_chrome.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "sample_store/memory_store.h"
#include "support/wav_fixture.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace pellisar {
namespace {

// Holds what a node window needs around it: the two signal hubs, a scene, and the documents. A
// test makes a window with make_node, which starts without a document, and then attaches one from
// open or untitled. The member order matters, because members are destroyed from the last to the
// first.
class NodeWindow : public ::testing::Test {
protected:
    // The scene takes ownership of the node, so tests hold a plain pointer and never delete it.
    // Sizes below the minimum are raised by the node itself.
    WaveNodeItem* make_node(double w = 720, double h = 260) {
        auto* node = new WaveNodeItem(3, QStringLiteral("kick.wav"), node_hub, &wave_hub, w, h);
        scene.addItem(node);
        return node;
    }
    // An untitled document made in memory, as a dragged-out selection or a new file is.
    std::shared_ptr<WaveDocument> untitled(int channels, int64_t frames) {
        // Silence in a memory store has no file behind it, which leaves the document without a
        // path.
        return keep(std::make_shared<WaveDocument>(
            segment_list_from_store(std::make_shared<MemoryStore>(Block::zeros(channels, frames))), 48000));
    }
    // Documents live as long as the fixture, so its node windows never outlive them.
    WaveDocumentPtr keep(WaveDocumentPtr doc) { return _docs.emplace_back(std::move(doc)); }
    WaveDocumentPtr open(const std::string& name, int channels, int64_t frames) {
        return keep(wavs.open(name, channels, frames));
    }

    // Declared first and so destroyed last, after the documents opened from its files.
    test::WavFixtures wavs;
    std::vector<WaveDocumentPtr> _docs;
    NodeSignals node_hub;
    WaveformSignals wave_hub;
    QGraphicsScene scene;  // declared last: its node windows go before the documents
};

// The scale is the height over the default 260, held between 1 and 2: 325 gives 1.25, 900 would
// give about 3.5 but stops at 2, and 160 is raised to 1.
TEST(NodeChrome, MetricsFollowTheHeight) {
    struct Case {
        double height, scale, header, pad, cell, icon, title_pad, slider;
    };
    // The 1.25 row shows how halves round, namely to the even number: a pad of 7.5 becomes 8 and a
    // cell of 37.5 becomes 38, but a title pad of 12.5 becomes 12.
    for (const Case& c : {Case{260, 1.0, 16, 6, 30, 12, 10, 110}, Case{325, 1.25, 20, 8, 38, 15, 12, 138},
                          Case{520, 2.0, 32, 12, 60, 24, 20, 220}, Case{900, 2.0, 32, 12, 60, 24, 20, 220},
                          Case{160, 1.0, 16, 6, 30, 12, 10, 110}}) {
        SCOPED_TRACE(c.height);
        const NodeChrome m = node_chrome(node_chrome_scale(c.height));
        EXPECT_DOUBLE_EQ(m.scale, c.scale);
        EXPECT_EQ(m.header_h, c.header);
        EXPECT_EQ(m.footer_h, c.header);
        EXPECT_EQ(m.pad, c.pad);
        EXPECT_EQ(m.cell_w, c.cell);
        EXPECT_EQ(m.icon, c.icon);
        EXPECT_EQ(m.title_pad, c.title_pad);
        EXPECT_EQ(m.slider_w, c.slider);
    }
}

// A window without a document is in the loading state. It is laid out in full already, so
// attaching a document later has only to fill in texts and enable controls.
TEST_F(NodeWindow, StartsLoadingAtTheDefaultSizeWithThePlotAndFooterLaidOut) {
    WaveNodeItem* node = make_node();
    EXPECT_EQ(node->width(), 720);
    EXPECT_EQ(node->height(), 260);
    EXPECT_TRUE(node->is_loading());
    EXPECT_FALSE(node->is_scanning());
    EXPECT_EQ(node->doc(), nullptr);
    EXPECT_EQ(node->time_mode(), "hms");
    EXPECT_EQ(node->title_text(), QString::fromUtf8("kick.wav (loading\u2026)"));
    EXPECT_EQ(node->save_cell_state(), SaveCellState::hidden);
    EXPECT_EQ(node->save_cell_tooltip(), QString());
    EXPECT_EQ(node->zValue(), Z_NODE);
    EXPECT_EQ(node->cacheMode(), QGraphicsItem::DeviceCoordinateCache);
    EXPECT_TRUE(node->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(node->flags() & QGraphicsItem::ItemIsSelectable);

    ASSERT_NE(node->waveform(), nullptr);
    EXPECT_EQ(node->waveform()->parentItem(), node);
    // The plot starts one pad in and one pad below the header: 16 + 6 = 22. Its width is 720 - 2 *
    // 6 = 708, and its height is what remains above the footer: 260 - 2 * 16 - 3 * 6 = 210.
    EXPECT_EQ(node->waveform()->pos(), QPointF(6, 22));
    EXPECT_EQ(node->waveform()->width(), 708);
    EXPECT_EQ(node->waveform()->height(), 210);

    // The footer row sits one pad above the bottom edge: 260 - 6 - 16 = 238. The scroll bar begins
    // one pad after the slider, at 6 + 110 + 6 = 122, and runs to the right pad, which leaves 592.
    EXPECT_EQ(node->zoom_slider_proxy()->geometry(), QRectF(6, 238, 110, 16));
    EXPECT_EQ(node->scroll_bar_proxy()->geometry(), QRectF(122, 238, 592, 16));
    EXPECT_FALSE(node->zoom_slider()->isEnabled());
    EXPECT_FALSE(node->scroll_bar()->isEnabled());
    EXPECT_EQ(node->zoom_slider()->toolTip(), QString::fromUtf8("Time zoom \u2014 whole file \u2194 individual samples"));
    EXPECT_EQ(node->scroll_bar()->toolTip(), "Scroll the visible range");
    for (QGraphicsProxyWidget* proxy : {node->zoom_slider_proxy(), node->scroll_bar_proxy()}) {
        EXPECT_EQ(proxy->parentItem(), node);
        EXPECT_EQ(proxy->zValue(), 1);
        // Both the widget and its proxy must decline focus, so that using the footer does not take
        // the keyboard from the rest of the scene.
        EXPECT_EQ(proxy->widget()->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(proxy->flags() & QGraphicsItem::ItemIsFocusable);
    }
}

TEST_F(NodeWindow, SizeIsRaisedToTheMinimumAndTheChromeScalesWithTheHeight) {
    WaveNodeItem* small = make_node(200, 100);
    EXPECT_EQ(small->width(), 320);
    EXPECT_EQ(small->height(), 160);
    EXPECT_DOUBLE_EQ(small->chrome_scale(), 1.0);
    // 320 wide at scale 1: the inner width is 308 and the slider keeps its 110.
    EXPECT_EQ(small->zoom_slider_proxy()->geometry().width(), 110);

    // 600 / 260 is about 2.3, so the scale stops at 2, and the plot must be given the same scale
    // as the chrome.
    WaveNodeItem* tall = make_node(720, 600);
    EXPECT_DOUBLE_EQ(tall->chrome_scale(), 2.0);
    EXPECT_EQ(tall->chrome().header_h, 32);
    EXPECT_DOUBLE_EQ(tall->waveform()->chrome_scale(), 2.0);
    EXPECT_EQ(tall->title_font().pixelSize(), 20);
    EXPECT_EQ(tall->meta_font().pixelSize(), 20);

    // Half the inner width is below the scaled slider: the slider takes exactly half.
    tall->set_size(320, 520);
    // At scale 2 the pad is 12, so the inner width is 296 and half of it, 148, is less than the
    // scaled 220.
    EXPECT_EQ(tall->zoom_slider_proxy()->geometry().width(), (320 - 2 * 12) / 2.0);
    // A resize obeys the same minimum as the constructor, and the scale has to come back down in
    // the plot as well.
    tall->set_size(10, 10);
    EXPECT_EQ(tall->width(), 320);
    EXPECT_EQ(tall->height(), 160);
    EXPECT_DOUBLE_EQ(tall->chrome_scale(), 1.0);
    EXPECT_DOUBLE_EQ(tall->waveform()->chrome_scale(), 1.0);
}

TEST_F(NodeWindow, BodyAndBoundsCoverTheShadowButTheHitShapeIsTheBodyAlone) {
    WaveNodeItem* node = make_node(400, 200);
    node->setPos(100, 50);
    EXPECT_EQ(node->body_rect(), QRectF(0, 0, 400, 200));
    EXPECT_EQ(node->visible_face_scene_rect(), QRectF(100, 50, 400, 200));
    // The bounds reach 15 beyond the body at the left, top and right but 21 at the bottom, since
    // the shadow falls lower. Painting outside these bounds would leave traces in the scene.
    EXPECT_EQ(node->boundingRect(), QRectF(-15, -15, 430, 236));
    EXPECT_TRUE(node->shape().contains(QPointF(200, 100)));
    EXPECT_FALSE(node->shape().contains(QPointF(-5, 100)));
    // Four units below the body is inside the bounds but only shadow, so a click there must not
    // hit the window.
    EXPECT_FALSE(node->shape().contains(QPointF(200, 204)));
}

// Attaching a document replaces the placeholder title, ends the loading state and brings header,
// footer and readout up to date in one call.
TEST_F(NodeWindow, AttachingAFileFillsTheHeaderEnablesTheFooterAndStartsTheReadout) {
    auto doc = open("snare.wav", 2, 96000);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    EXPECT_FALSE(node->is_loading());
    EXPECT_EQ(node->doc(), doc.get());
    EXPECT_EQ(node->waveform()->document(), doc.get());
    EXPECT_EQ(node->title(), "snare.wav");
    EXPECT_EQ(node->tooltip_path(), QString::fromStdString((wavs.dir() / "snare.wav").string()));
    // The length comes from the frames: 96000 at 48000 Hz are two seconds.
    EXPECT_EQ(node->meta_text(), QString::fromUtf8("48000 Hz \u00b7 16-bit \u00b7 Stereo \u00b7 0:00:02.000"));
    EXPECT_EQ(node->title_text(), "snare.wav");
    EXPECT_EQ(node->save_cell_state(), SaveCellState::clean);
    EXPECT_EQ(node->save_cell_tooltip(), "Saved");
    EXPECT_TRUE(node->zoom_slider()->isEnabled());
    EXPECT_TRUE(node->scroll_bar()->isEnabled());
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.000");
    // readout_text is the text the window keeps, readout_shown the text it draws; they agree while
    // a document is attached.
    EXPECT_EQ(node->readout_shown(), "Cur 0:00:00.000");
    EXPECT_FALSE(node->readout_rect().isEmpty());
    EXPECT_EQ(node->readout_rect().right(), 720 - 6);

    // Whole-file view: nothing to scroll, one page is the file.
    EXPECT_EQ(node->scroll_bar()->maximum(), 0);
    EXPECT_EQ(node->scroll_bar()->pageStep(), 96000);
    // One arrow step is a tenth of the visible page.
    EXPECT_EQ(node->scroll_bar()->singleStep(), 9600);
    // Only the fixed ends of the tooltip are compared, because the ratio between them depends on
    // the zoom.
    EXPECT_TRUE(node->zoom_slider()->toolTip().startsWith("Time zoom 1:"));
    EXPECT_TRUE(node->zoom_slider()->toolTip().endsWith(" (frames per pixel : pixels per frame)"));
}

TEST_F(NodeWindow, FooterFollowsTheDocumentsViewWithoutFeedingBack) {
    auto doc = open("a.wav", 1, 48000);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    ASSERT_TRUE(doc->set_view(12000, 24000));
    // The bar's value is the first visible frame, so its maximum is the file length less the
    // visible 12000 frames: 36000.
    EXPECT_EQ(node->scroll_bar()->maximum(), 48000 - 12000);
    EXPECT_EQ(node->scroll_bar()->pageStep(), 12000);
    EXPECT_EQ(node->scroll_bar()->singleStep(), 1200);
    EXPECT_EQ(node->scroll_bar()->value(), 12000);
    // The sync wrote the controls; the view it came from is untouched.
    EXPECT_EQ(doc->view().start, 12000);
    EXPECT_EQ(doc->view().end, 24000);
}

// Without a path there is nothing to show as a tooltip, and the save cell leads to Save As instead
// of reporting a saved file.
TEST_F(NodeWindow, UntitledDocumentsOfferSaveAs) {
    auto doc = untitled(1, 4800);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    EXPECT_EQ(node->tooltip_path(), QString());
    EXPECT_EQ(node->save_cell_state(), SaveCellState::untitled);
    EXPECT_EQ(node->save_cell_tooltip(), QString::fromUtf8("Save As\u2026 \u2014 not yet saved to disk"));
    EXPECT_EQ(save_cell_state_name(node->save_cell_state()), "untitled");
}

TEST_F(NodeWindow, ScanningHidesTheSaveCellAndShowsProgressInTitleAndPlot) {
    auto doc = open("pad.wav", 2, 4800);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    node->set_scanning(true, 0.42);
    EXPECT_TRUE(node->is_scanning());
    EXPECT_EQ(node->title_text(), QString::fromUtf8("pad.wav (Scanning\u2026 42%)"));
    EXPECT_EQ(node->waveform()->scan_text(), QString::fromUtf8("Scanning\u2026 42%"));
    EXPECT_EQ(node->save_cell_state(), SaveCellState::hidden);

    // The change is 0.001, under the 0.005 threshold, so the old fraction is kept and not merely
    // the old text.
    node->set_scanning(true, 0.421);  // below half a percent: nothing
    EXPECT_DOUBLE_EQ(node->scan_fraction(), 0.42);
    node->set_scanning(true, 2.0);    // clamped
    EXPECT_DOUBLE_EQ(node->scan_fraction(), 1.0);
    EXPECT_EQ(node->waveform()->scan_text(), QString::fromUtf8("Scanning\u2026 100%"));

    // Ending the scan clears the plot's text altogether and brings back the save cell that the
    // document's state calls for.
    node->set_scanning(false);
    EXPECT_FALSE(node->is_scanning());
    EXPECT_EQ(node->waveform()->scan_text(), std::nullopt);
    EXPECT_EQ(node->title_text(), "pad.wav");
    EXPECT_EQ(node->save_cell_state(), SaveCellState::clean);

    // Loading wins over scanning in the title.
    node->set_scanning(true, 0.5);
    node->detach_document();
    EXPECT_EQ(node->title_text(), QString::fromUtf8("pad.wav (loading\u2026)"));
}

// Title, meta text and cursor text survive the detach, so the header does not go blank while a
// document is away. Only the drawn readout, the footer controls and the save cell are switched
// off.
TEST_F(NodeWindow, DetachingReturnsToLoadingAndKeepsTheLastTexts) {
    auto doc = open("loop.wav", 2, 48000);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    ASSERT_TRUE(doc->set_cursor(24000));
    const QString meta = node->meta_text();
    node->detach_document();
    EXPECT_TRUE(node->is_loading());
    EXPECT_EQ(node->doc(), nullptr);
    EXPECT_EQ(node->waveform()->document(), nullptr);
    EXPECT_FALSE(node->zoom_slider()->isEnabled());
    EXPECT_EQ(node->title(), "loop.wav");
    EXPECT_EQ(node->meta_text(), meta);
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.500");
    EXPECT_EQ(node->readout_shown(), QString());  // nothing drawn without a document
    EXPECT_EQ(node->save_cell_state(), SaveCellState::hidden);

    // No longer listening: the document's changes leave the window alone.
    ASSERT_TRUE(doc->set_cursor(0));
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.500");
    // The footer ignores its controls while detached.
    node->zoom_slider()->setValue(900);
    node->scroll_bar()->setValue(10);
    EXPECT_EQ(doc->view_frames(), 48000);

    // Attaching again reads the cursor afresh, including the move to 0 that was missed in between.
    node->set_document(*doc);
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.000");
}

TEST_F(NodeWindow, TimeModeIsForwardedAndUnknownModesMeanHms) {
    auto doc = open("t.wav", 1, 48000);
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    ASSERT_TRUE(doc->set_cursor(24000));
    node->set_time_mode("samples");
    EXPECT_EQ(node->time_mode(), "samples");
    EXPECT_EQ(node->waveform()->time_mode(), "samples");
    EXPECT_EQ(node->readout_text(), "Cur 24000");
    // An unknown mode falls back to hms in the node and the plot together, and the readout is
    // rewritten at once: 24000 frames are half a second.
    node->set_time_mode("bars");
    EXPECT_EQ(node->time_mode(), "hms");
    EXPECT_EQ(node->waveform()->time_mode(), "hms");
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.500");
    // The meta text stays in clock time whatever the mode.
    node->set_time_mode("samples");
    // The header is rebuilt on purpose, since a meta text merely left over from before would prove
    // nothing.
    node->refresh_header();
    EXPECT_TRUE(node->meta_text().endsWith("0:00:01.000"));
}

TEST_F(NodeWindow, FullBleedIsNeitherMovableNorSelectableAndCannotResize) {
    WaveNodeItem* node = make_node();
    // Selected beforehand, because removing the selectable flag must also end a selection that
    // already exists.
    node->setSelected(true);
    node->set_full_bleed(true);
    EXPECT_TRUE(node->full_bleed());
    EXPECT_FALSE(node->can_resize());
    EXPECT_FALSE(node->isSelected());
    EXPECT_FALSE(node->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_FALSE(node->flags() & QGraphicsItem::ItemIsSelectable);
    node->set_full_bleed(false);
    EXPECT_TRUE(node->can_resize());
    EXPECT_TRUE(node->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(node->flags() & QGraphicsItem::ItemIsSelectable);
}

TEST_F(NodeWindow, HeaderCellsSitAtTheRightEdge) {
    WaveNodeItem* node = make_node(720, 325);  // scale 1.25: header 20, cells 38
    EXPECT_EQ(node->close_cell_rect(), QRectF(720 - 38, 0, 38, 20));
    // The save cell lies directly left of the close cell, so it starts two cell widths from the
    // edge.
    EXPECT_EQ(node->save_cell_rect(), QRectF(720 - 76, 0, 38, 20));
    // The grip keeps its 12 by 12 size at scale 1.25, measured from the bottom right corner: 720 -
    // 12 and 325 - 12.
    EXPECT_EQ(node->grip_rect(), QRectF(708, 313, 12, 12));
}

}  // namespace
}  // namespace pellisar

namespace pellisar {
namespace {

// An 8-bit mono WAV whose data chunk is a hole in a sparse file: longer than a scroll
// bar can count in int, yet it costs no disk.
std::filesystem::path write_sparse_wav(const std::filesystem::path& path, uint32_t frames) {
    // WAV numbers are little-endian. Shifting the bytes out one by one gives that order on any
    // machine: 8000, or 0x1f40, is written as 40 1f 00 00.
    const auto u32 = [](QByteArray& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [](QByteArray& b, uint16_t v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    QByteArray h("RIFF");
    // The RIFF size counts what follows its own field: 36 more header bytes and one byte per
    // frame. The sum must fit 32 bits, which 2,200,000,036 does.
    u32(h, 36 + frames);
    h.append("WAVEfmt ");
    u32(h, 16);
    u16(h, 1);      // PCM
    u16(h, 1);      // mono
    u32(h, 8000);   // rate
    u32(h, 8000);   // bytes per second
    u16(h, 1);      // block align
    u16(h, 8);      // bits
    h.append("data");
    u32(h, frames);
    QFile file(QString::fromStdString(path.string()));
    // An ASSERT cannot be used here, as it returns without a value and this function has to return
    // the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(h);
    // Growing the file past the 44 header bytes writes no samples. The sum is made in 64 bits
    // because it exceeds the int range. The file is closed when the function returns, before the
    // caller opens it by its path.
    EXPECT_TRUE(file.resize(qint64(h.size()) + frames));
    return path;
}

TEST_F(NodeWindow, ScrollBarReachesEveryPartOfAFileLongerThanItsIntRange) {
    constexpr uint32_t frames = 2'200'000'000u;  // beyond INT_MAX
    auto doc = keep(open_document(write_sparse_wav(wavs.dir() / "huge.wav", frames)));
    ASSERT_EQ(doc->frames(), int64_t(frames));
    WaveNodeItem* node = make_node();
    node->set_document(*doc);
    // With 1000 frames visible there are 2,199,999,000 frames to scroll over, still more than
    // INT_MAX, so one step of the bar has to stand for more than one frame.
    ASSERT_TRUE(doc->set_view(0, 1000));
    QScrollBar* bar = node->scroll_bar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_LE(bar->maximum(), INT_MAX);
    // Moving the bar drives the view. The maximum must land on the last 1000 frames exactly,
    // although the positions in between are rounded.
    bar->setValue(bar->maximum());
    EXPECT_EQ(doc->view().end, int64_t(frames));  // the very end, not a wrapped start
    EXPECT_EQ(doc->view_frames(), 1000);
    bar->setValue(bar->maximum() / 2);
    // The middle lies near frame 1,099,999,500; the tolerance of 4 allows for frames that fall
    // between two positions of the bar.
    EXPECT_NEAR(double(doc->view().start), double(frames - 1000) / 2, 4.0);
    // The view change writes back to the bar, and converting there and back must give the same
    // position, or the handle would shift under the user.
    EXPECT_EQ(bar->value(), bar->maximum() / 2);  // the view's own sync agrees
    bar->setValue(0);
    EXPECT_EQ(doc->view().start, 0);
}

}  // namespace
}  // namespace pellisar
