// The footer readout: its text on real documents, the space it reserves, the form that
// fits, and the zoom slider's ratio text.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

#include "app_constants/font_roles.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_readout.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/wav_fixture.h"

namespace pellisar {
namespace {

// Checks the footer readout at two levels. The fixture tests put real documents into node windows,
// change selection and cursor on the document, and read the text back from the window, which
// follows the document with no further call. The plain tests call the fitting and zoom ratio
// functions directly with computed widths and values. Expected texts hold a middle dot outside
// ASCII, so they go through this UTF-8 helper before they are compared.
QString sel(const char* text) { return QString::fromUtf8(text); }

class Readout : public ::testing::Test {
protected:
    // The scene owns the window once it is added. The scene is the last member and so is destroyed
    // first, while the hub the window was built with still exists.
    WaveNodeItem* node_for(WaveDocument& doc, double width = 720) {
        auto* node = new WaveNodeItem(1, QStringLiteral("n"), hub, nullptr, width, 260);
        scene.addItem(node);
        node->set_document(doc);
        return node;
    }
    test::WavFixtures wavs;
    NodeSignals hub;
    QGraphicsScene scene;
};

TEST_F(Readout, TextNamesTheSelectedChannelsAndTheCursorInTheNodesUnit) {
    auto stereo = wavs.open("s.wav", 2, 96000);
    WaveNodeItem* node = node_for(*stereo);
    EXPECT_EQ(node->readout_text(), "Cur 0:00:00.000");
    ASSERT_TRUE(stereo->set_selection(0, 48000, std::vector<int>{0}));
    ASSERT_TRUE(stereo->set_cursor(24000));
    // The selection part shows a length and the cursor part a position: 48000 frames read as one
    // second, 24000 as half a second.
    EXPECT_EQ(node->readout_text(), sel("Sel L 0:00:01.000 \u00b7 Cur 0:00:00.500"));
    node->set_time_mode("samples");
    EXPECT_EQ(node->readout_text(), sel("Sel L 48000 \u00b7 Cur 24000"));
    ASSERT_TRUE(stereo->set_selection(0, 48000, std::vector<int>{1}));
    EXPECT_EQ(node->readout_text(), sel("Sel R 48000 \u00b7 Cur 24000"));
    // With no channel list the selection covers both channels, and the text then names none.
    ASSERT_TRUE(stereo->set_selection(0, 48000));
    EXPECT_EQ(node->readout_text(), sel("Sel 48000 \u00b7 Cur 24000"));
    // Start equal to end is an empty selection, so the Sel part goes. The cursor stays at 24000,
    // because setting a selection does not move it.
    ASSERT_TRUE(stereo->set_selection(100, 100));
    EXPECT_EQ(node->readout_text(), "Cur 24000");
}

TEST_F(Readout, ScopesOfOtherChannelCounts) {
    auto three = wavs.open("3.wav", 3, 4800);
    WaveNodeItem* node = node_for(*three);
    // Channel indexes count from 0 but the names from 1, so {0, 2} of three channels reads
    // Ch1+Ch3.
    ASSERT_TRUE(three->set_selection(0, 4800, std::vector<int>{0, 2}));
    EXPECT_TRUE(node->readout_text().startsWith("Sel Ch1+Ch3 "));

    auto mono = wavs.open("1.wav", 1, 4800);
    WaveNodeItem* mono_node = node_for(*mono);
    // The only channel of a mono file is every channel, so no name follows Sel.
    ASSERT_TRUE(mono->set_selection(0, 4800, std::vector<int>{0}));
    EXPECT_TRUE(mono_node->readout_text().startsWith("Sel 0:00:00.100"));

    // The scope brings its own leading space, so it can follow Sel directly and leaves no gap when
    // it is empty.
    EXPECT_EQ(readout_scope({1, 3}, 4), " R+Rs");
    EXPECT_EQ(readout_scope({0, 1, 2, 3}, 4), "");
    EXPECT_EQ(readout_scope({4}, 6), " Ch5");
    EXPECT_EQ(readout_text(nullptr, "hms"), "");
}

TEST(ReadoutFit, TakesTheWidestFormThatFitsThenTheSelectionAloneThenElides) {
    const QFontMetricsF metrics(font_app_px(10));
    const QString widest = "0:00:02.000";
    const QString text = sel("Sel L 0:00:01.000 \u00b7 Cur 0:00:00.500");
    // Reserved widths are measured from the widest time, not from the text shown, and leave out
    // the channel name. The 10 is added once per form.
    const double full = metrics.horizontalAdvance(sel("Sel 0:00:02.000 \u00b7 Cur 0:00:02.000")) + 10;
    const double first = metrics.horizontalAdvance("Sel 0:00:02.000") + 10;

    // A form needs its own width plus 44 and 12. This is the exact limit, and the next call gives
    // one unit less.
    ReadoutFit fit = fit_readout(text, widest, full + 44 + 12, 1.0, metrics);
    EXPECT_EQ(fit.shown, text);
    EXPECT_DOUBLE_EQ(fit.width, full);

    fit = fit_readout(text, widest, full + 44 + 11, 1.0, metrics);
    EXPECT_EQ(fit.shown, "Sel L 0:00:01.000");
    EXPECT_DOUBLE_EQ(fit.width, first);

    // Too small for either: the hard width, the last form elided into it.
    const double available = first + 44 + 11;
    fit = fit_readout(text, widest, available, 1.0, metrics);
    // Here only 24 and 12 are held back, so the width is first + 55 - 36 = first + 19.
    EXPECT_DOUBLE_EQ(fit.width, available - 24 - 12);
    EXPECT_EQ(fit.shown, metrics.elidedText("Sel L 0:00:01.000", Qt::ElideRight, fit.width));
    // 92 - 24 - 12 gives exactly 56, the smallest width before the space itself starts to limit
    // it.
    fit = fit_readout(text, widest, 56 + 24 + 12, 1.0, metrics);
    EXPECT_DOUBLE_EQ(fit.width, 56);
    EXPECT_LE(metrics.horizontalAdvance(fit.shown), 56);
    EXPECT_TRUE(fit.shown.endsWith(QChar(0x2026)));

    // Below the hard minimum: at most 56 while the space allows, nothing at 12 or less.
    EXPECT_DOUBLE_EQ(fit_readout(text, widest, 80, 1.0, metrics).width, 56);
    // 12 units are kept free first, so 40 leaves 28, while 80 would leave 68 and is capped at 56.
    EXPECT_DOUBLE_EQ(fit_readout(text, widest, 40, 1.0, metrics).width, 28);
    EXPECT_DOUBLE_EQ(fit_readout(text, widest, 12, 1.0, metrics).width, 0);
    EXPECT_EQ(fit_readout(text, widest, 12, 1.0, metrics).shown, "");
    EXPECT_DOUBLE_EQ(fit_readout("", widest, 500, 1.0, metrics).width, 0);

    // Without a selection there is one form only.
    const double cur = metrics.horizontalAdvance("Cur 0:00:02.000") + 10;
    fit = fit_readout("Cur 0:00:00.500", widest, cur + 44 + 12, 1.0, metrics);
    EXPECT_EQ(fit.shown, "Cur 0:00:00.500");
    EXPECT_DOUBLE_EQ(fit.width, cur);
}

TEST_F(Readout, ReservedWidthIgnoresTheNumbersShownSoCursorMovesKeepTheScrollBar) {
    auto doc = wavs.open("long.wav", 2, 480000);
    WaveNodeItem* node = node_for(*doc);
    const QRectF scroll = node->scroll_bar_proxy()->geometry();
    const QRectF readout = node->readout_rect();
    ASSERT_TRUE(doc->set_cursor(479000));
    // 479000 / 48000 is 9.97916 seconds, shown to the millisecond.
    EXPECT_EQ(node->readout_text(), "Cur 0:00:09.979");
    EXPECT_EQ(node->scroll_bar_proxy()->geometry(), scroll);
    EXPECT_EQ(node->readout_rect(), readout);
    // The scroll bar ends 12 units before the readout.
    EXPECT_DOUBLE_EQ(scroll.right() + 12, readout.left());
}

TEST_F(Readout, NarrowNodesShowShorterForms) {
    auto doc = wavs.open("n.wav", 2, 96000);
    WaveNodeItem* wide = node_for(*doc, 720);
    WaveNodeItem* narrow = node_for(*doc, 320);
    // Both windows show this one document, so a single change has to reach both readouts.
    ASSERT_TRUE(doc->set_selection(0, 48000, std::vector<int>{0}));
    ASSERT_TRUE(doc->set_cursor(24000));
    EXPECT_EQ(wide->readout_shown(), wide->readout_text());
    EXPECT_NE(narrow->readout_shown(), narrow->readout_text());
    EXPECT_FALSE(narrow->readout_shown().isEmpty());
    EXPECT_GE(narrow->scroll_bar_proxy()->geometry().width(), 1);
}

TEST(ZoomRatio, ThreeSignificantDigitsEitherWay) {
    // Three significant digits turn 1234.5 into exponent form.
    EXPECT_EQ(zoom_ratio_text(1234.5), "1:1.23e+03");
    EXPECT_EQ(zoom_ratio_text(1.0), "1:1");
    EXPECT_EQ(zoom_ratio_text(62.5), "1:62.5");
    // Below 1 the ratio is inverted and the sides swap: 1 / 0.25 gives 4:1.
    EXPECT_EQ(zoom_ratio_text(0.25), "4:1");
    EXPECT_EQ(zoom_ratio_text(0.3), "3.33:1");
}

}  // namespace
}  // namespace pellisar
