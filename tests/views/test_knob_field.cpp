// The titled knob as the process cards use it: spin-box interface, readout entry and
// the user's gestures, the only source of valueChanged.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "knob/knob_constants.h"
#include "knob/knob_field.h"
#include "knob/knob_title.h"
#include "knob_gestures.h"

namespace pellisar {
namespace {

using knob_test::double_click;
using knob_test::drag;

// Types into the readout and presses Enter, as a user would.
void type_entry(KnobField& knob, const QString& text) {
    knob.line_edit->selectAll();
    QTest::keyClicks(knob.line_edit, text);
    QTest::keyClick(knob.line_edit, Qt::Key_Return);
}

double last_emitted(const QSignalSpy& spy) { return spy.last().at(0).toDouble(); }

class RatioKnob : public ::testing::Test {
protected:
    RatioKnob() : knob(QStringLiteral("Ratio"), 1, 20, 4, false, false, QStringLiteral(":1"), 1) {}
    KnobField knob;
    QSignalSpy spy{&knob, &KnobField::valueChanged};
};

TEST_F(RatioKnob, BuildsTitleDiscAndReadoutInItsFixedSquare) {
    EXPECT_EQ(knob.size(), QSize(KNOB_FIELD_W, KNOB_FIELD_H));
    EXPECT_EQ(knob.title->text(), QStringLiteral("Ratio"));
    EXPECT_EQ(knob.title->geometry(), QRect(0, 0, 72, 15));
    EXPECT_EQ(knob.line_edit->geometry(), QRect(2, 50, 68, 18));
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("4.0:1"));
    EXPECT_EQ(knob.suffix(), QStringLiteral(":1"));
    EXPECT_EQ(knob.decimalPlaces(), 1);
    EXPECT_EQ(knob.minimum(), 1);
    EXPECT_EQ(knob.maximum(), 20);
}

TEST_F(RatioKnob, TypedEntries) {
    const struct {
        const char* typed;
        double value;       // afterwards
        int emitted;        // valueChanged so far
        const char* shown;  // readout afterwards
    } steps[] = {
        {"4.0:1", 4.0, 0, "4.0:1"},   // the unchanged readout
        {"8", 8.0, 1, "8.0:1"},
        {"abc", 8.0, 1, "8.0:1"},     // unreadable: restored, nothing emitted
        {"1,5", 1.5, 2, "1.5:1"},     // never 15
        {"1e3", 1.5, 2, "1.5:1"},     // never 13
        {"12.5:1", 12.5, 3, "12.5:1"},
        {"25", 20.0, 4, "20.0:1"},    // above the maximum: the maximum, once
        {"30", 20.0, 4, "20.0:1"},    // still the maximum: nothing new
        {"-7", 1.0, 5, "1.0:1"},
    };
    for (const auto& step : steps) {
        type_entry(knob, QString::fromUtf8(step.typed));
        EXPECT_DOUBLE_EQ(knob.value(), step.value) << step.typed;
        EXPECT_EQ(spy.count(), step.emitted) << step.typed;
        EXPECT_EQ(knob.line_edit->text(), QString::fromUtf8(step.shown)) << step.typed;
    }
    EXPECT_DOUBLE_EQ(last_emitted(spy), 1.0);
}

TEST_F(RatioKnob, SettersNeverEmitAndKeepTheValueInRange) {
    knob.setValue(30);
    EXPECT_DOUBLE_EQ(knob.value(), 20);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("20.0:1"));
    knob.setRange(1, 10);  // narrowing clamps silently
    EXPECT_DOUBLE_EQ(knob.value(), 10);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("10.0:1"));
    knob.setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(knob.value(), 10);
    knob.setSuffix(QStringLiteral(" x"));
    knob.setDecimals(2);
    knob.setSingleStep(0.5);
    knob.setLogarithmic(true);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("10.00 x"));
    EXPECT_TRUE(knob.isLogarithmic());
    knob.setRange(-12, 12);
    EXPECT_TRUE(knob.isBipolar());
    knob.setRange(-12, 6);
    EXPECT_FALSE(knob.isBipolar());
    knob.setRange(5, 2);  // a high end below the low one is raised to it
    EXPECT_DOUBLE_EQ(knob.value(), 5);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(RatioKnob, DragIsAbsoluteAndStopsEmittingAtTheEnd) {
    knob.setValue(1);
    drag(&knob, 30, {-70, -170, -270});  // 100 px: half; 200 px: the maximum; beyond: nothing
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 10.5);
    EXPECT_DOUBLE_EQ(last_emitted(spy), 20);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("20.0:1"));  // exact after the release

    drag(&knob, 30, {130, 30});  // down, then back to the press height: the start value again
    EXPECT_DOUBLE_EQ(knob.value(), 20);
    EXPECT_DOUBLE_EQ(last_emitted(spy), 20);
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(RatioKnob, DoubleClickReturnsToTheConstructionValueClamped) {
    double_click(&knob);
    EXPECT_EQ(spy.count(), 0);  // already there
    knob.setValue(12);
    double_click(&knob);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(last_emitted(spy), 4);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("4.0:1"));
    knob.setRange(6, 20);
    double_click(&knob);
    EXPECT_DOUBLE_EQ(knob.value(), 6);  // it was clamped to 6 by the range, so nothing new
    EXPECT_EQ(spy.count(), 1);
    knob.setValue(9);
    double_click(&knob);
    EXPECT_DOUBLE_EQ(last_emitted(spy), 6);
    double_click(&knob, Qt::RightButton);
    EXPECT_EQ(spy.count(), 2);
}

// A notch is a hundredth of the travel; the turn emits and rewrites the readout, and
// the ends hold.
TEST_F(RatioKnob, WheelTurnsInHundredthsOfTheTravel) {
    EXPECT_TRUE(knob_test::wheel(&knob, 120));
    EXPECT_NEAR(knob.value(), 4.19, 1e-9);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("4.2:1"));
    EXPECT_TRUE(knob_test::wheel(&knob, -240));
    EXPECT_NEAR(knob.value(), 3.81, 1e-9);
    EXPECT_EQ(spy.count(), 2);
    knob.setValue(20);
    EXPECT_TRUE(knob_test::wheel(&knob, 120));  // already at the top: nothing to emit
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(knob_test::wheel(&knob, 0));
}

TEST(KnobField, WheelMovesWholeNumberAndLogarithmicKnobsAlongTheirTravel) {
    KnobField voices(QStringLiteral("Voices"), 1, 16, 3, false, true);
    EXPECT_TRUE(knob_test::wheel(&voices, 120));  // a hundredth of 15 rounds back: one unit instead
    EXPECT_DOUBLE_EQ(voices.value(), 4);
    EXPECT_TRUE(knob_test::wheel(&voices, -120));
    EXPECT_DOUBLE_EQ(voices.value(), 3);
    KnobField freq(QStringLiteral("Freq"), 20, 20000, 20, true, false, QStringLiteral(" Hz"), 0);
    for (int i = 0; i < 50; ++i) knob_test::wheel(&freq, 120);  // half the travel
    EXPECT_NEAR(freq.value(), 20 + 19980 / 8.0, 1e-6);
}

TEST(KnobField, WholeNumberKnobEmitsAndShowsWholeNumbers) {
    KnobField knob(QStringLiteral("Voices"), 1, 16, 3, false, true);
    QSignalSpy spy(&knob, &KnobField::valueChanged);
    knob.setValue(2.5);
    EXPECT_DOUBLE_EQ(knob.value(), 2);
    knob.setValue(3.5);
    EXPECT_DOUBLE_EQ(knob.value(), 4);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("4"));
    drag(&knob, 30, {20, 10});  // 10 px: 4.75 -> 5; 20 px: 5.5 -> 6
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 5);
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), 6);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("6"));
    knob.line_edit->setText(QStringLiteral("7.6"));
    QTest::keyClick(knob.line_edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(knob.value(), 8);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("8"));
}

TEST(KnobField, LogarithmicDragGivesTheLowEndMostOfTheTravel) {
    KnobField knob(QStringLiteral("Length"), 1, 10000, 1, true, false, QStringLiteral(" ms"), 3);
    QSignalSpy spy(&knob, &KnobField::valueChanged);
    drag(&knob, 30, {-70});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_NEAR(knob.value(), 1250.875, 1e-9);
    EXPECT_EQ(knob.line_edit->text(), QStringLiteral("1250.875 ms"));
    knob.setLogarithmic(false);
    drag(&knob, 30, {-70});  // linear now: another half of the span from there
    EXPECT_NEAR(knob.value(), 1250.875 + 4999.5, 1e-9);
}

// The readout shows 1250.88; confirming or leaving it untouched must not round the value.
TEST(KnobField, UntouchedReadoutKeepsTheValueItRounds) {
    KnobField knob(QStringLiteral("Length"), 1, 10000, 1, true, false, QStringLiteral(" ms"), 2);
    QSignalSpy spy(&knob, &KnobField::valueChanged);
    knob.setValue(1250.875);
    ASSERT_EQ(knob.line_edit->text(), QStringLiteral("1250.88 ms"));
    QTest::keyClick(knob.line_edit, Qt::Key_Return);
    emit knob.line_edit->editingFinished();  // as when the focus leaves it
    EXPECT_DOUBLE_EQ(knob.value(), 1250.875);
    EXPECT_EQ(spy.count(), 0);
    type_entry(knob, QStringLiteral("1250.88"));  // typed, even without the unit: taken
    EXPECT_DOUBLE_EQ(knob.value(), 1250.88);
    EXPECT_EQ(spy.count(), 1);
}

TEST(KnobField, ConstructionValueIsKeptUnclampedUntilSet) {
    KnobField knob(QStringLiteral("Gain"), 0, 10, 50);
    EXPECT_DOUBLE_EQ(knob.value(), 50);
    knob.setValue(knob.value());
    EXPECT_DOUBLE_EQ(knob.value(), 10);
}

TEST(KnobField, TooltipReachesTitleAndReadout) {
    KnobField knob(QStringLiteral("Gain"), -24, 24, 0, false, false, QStringLiteral(" dB"), 1,
                   QStringLiteral("Gain in decibels"));
    EXPECT_EQ(knob.toolTip(), QStringLiteral("Gain in decibels"));
    EXPECT_EQ(knob.title->toolTip(), knob.toolTip());
    EXPECT_EQ(knob.line_edit->toolTip(), knob.toolTip());
    EXPECT_TRUE(knob.isBipolar());
}

// The disc (20, 16, 32, 32) of a bipolar knob at 0: pointer straight up, rim dot at the
// top of the track circle; nothing of the accent on the track itself.
TEST(KnobField, PaintsTheDiscInItsRectangle) {
    KnobField knob(QStringLiteral("Pan"), -24, 24, 0);
    const QImage image = knob.grab().toImage();
    const QColor accent(0, 243, 255);
    const double unit = 32.0 / 64.0;
    const int cx = 36;
    const int cy = 32;
    EXPECT_EQ(image.pixelColor(cx, cy - static_cast<int>(10 * unit)).rgb(), accent.rgb());
    EXPECT_EQ(image.pixelColor(cx, cy - static_cast<int>(26 * unit)).rgb(), accent.rgb());
    EXPECT_NE(image.pixelColor(cx + 9, cy - 9).rgb(), accent.rgb());  // on the track, 45 degrees right
}

}  // namespace
}  // namespace pellisar

namespace pellisar {
namespace {

// Whether any pixel of column x of the image is drawn (not fully transparent).
bool column_drawn(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// A title wider than the field ("Start threshold", "Minimum loop") is drawn smaller
// instead of being cut at both ends; a short one keeps the title font.
TEST(KnobFieldTitle, ALongTitleShrinksToFitTheFieldAndAShortOneKeepsItsSize) {
    for (const char* name : {"Start threshold", "End threshold", "Minimum loop", "Ratio"}) {
        SCOPED_TRACE(name);
        KnobField knob(QString::fromUtf8(name), 0, 10, 5);
        knob.ensurePolished();
        knob.title->ensurePolished();
        const QImage image = knob.title->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), KNOB_FIELD_W);
        EXPECT_FALSE(column_drawn(image, 0));
        EXPECT_FALSE(column_drawn(image, image.width() - 1));
        bool drawn = false;
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = column_drawn(image, x);
        EXPECT_TRUE(drawn);
    }
    KnobField shortest(QStringLiteral("Ratio"), 0, 10, 5);
    shortest.title->ensurePolished();
    const auto* title = qobject_cast<const KnobTitle*>(shortest.title);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fitted_font(), shortest.title->font());
}

}  // namespace
}  // namespace pellisar
