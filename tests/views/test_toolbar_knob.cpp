// The toolbar's small knob: fixed range, silent setValue, drag and double-click reset.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "knob/knob_constants.h"
#include "knob_gestures.h"
#include "knob/toolbar_knob.h"

namespace pellisar {
namespace {

using knob_test::double_click;
using knob_test::drag;

class VolumeKnob : public ::testing::Test {
protected:
    ToolbarKnob knob{0, 100, 80, false, false, QStringLiteral("%")};
    QSignalSpy spy{&knob, &ToolbarKnob::valueChanged};
};

TEST_F(VolumeKnob, IsAFixedSquareStartingAtItsDefault) {
    EXPECT_EQ(knob.size(), QSize(KNOB_SIZE_TOOLBAR, KNOB_SIZE_TOOLBAR));
    EXPECT_DOUBLE_EQ(knob.value(), 80);
    EXPECT_EQ(knob.unit(), QStringLiteral("%"));
}

TEST_F(VolumeKnob, SetValueClampsAndNeverEmits) {
    knob.setValue(50);
    EXPECT_DOUBLE_EQ(knob.value(), 50);
    knob.setValue(150);
    EXPECT_DOUBLE_EQ(knob.value(), 100);
    knob.setValue(-1);
    EXPECT_DOUBLE_EQ(knob.value(), 0);
    knob.setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(knob.value(), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(VolumeKnob, DragAndDoubleClickEmit) {
    drag(&knob, 15, {5, -25, -45});  // 10 px: +5; 40 px: +20 reaches 100; 60 px: still 100
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 85);
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), 100);
    double_click(&knob);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), 80);
    double_click(&knob);  // already at the default
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(knob_test::wheel(&knob, -120));  // a notch is one unit of 0..100
    ASSERT_EQ(spy.count(), 4);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), 79);
}

TEST_F(VolumeKnob, TooltipFollowsEveryValueSetOrDragged) {
    knob.set_tooltip_text([](double v) { return QString::number(v); });
    EXPECT_EQ(knob.toolTip(), QStringLiteral("80"));
    knob.setValue(50);
    EXPECT_EQ(knob.toolTip(), QStringLiteral("50"));
    drag(&knob, 15, {5});
    EXPECT_EQ(knob.toolTip(), QStringLiteral("55"));
}

// The unit is kept for the host and never drawn: the knob looks the same without it.
TEST(ToolbarKnob, DrawsTheDiscOnlyNeverTheUnit) {
    ToolbarKnob with_unit(0, 100, 80, false, false, QStringLiteral("%"));
    ToolbarKnob without_unit(0, 100, 80);
    const QImage image = with_unit.grab().toImage();
    EXPECT_EQ(image, without_unit.grab().toImage());
    // A 26-pixel disc centred in 30: its pointer at 80 % lies right of and above the centre.
    const QColor accent(0, 243, 255);
    bool accent_upper_right = false;
    for (int y = 0; y < 15; ++y)
        for (int x = 15; x < 30; ++x)
            if (image.pixelColor(x, y).rgb() == accent.rgb()) accent_upper_right = true;
    EXPECT_TRUE(accent_upper_right);
}

TEST(ToolbarKnob, WholeNumberKnobRoundsHalvesToEven) {
    ToolbarKnob knob(0, 10, 4, false, true);
    knob.setValue(2.5);
    EXPECT_DOUBLE_EQ(knob.value(), 2);
    knob.setValue(3.5);
    EXPECT_DOUBLE_EQ(knob.value(), 4);
}

}  // namespace
}  // namespace pellisar
