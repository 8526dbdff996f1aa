// The knob style registry and the "KZ Standard 2 Blue" disc, read back from pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "knob/knob_styles.h"

namespace pellisar {
namespace {

constexpr int SIDE = 128;  // two pixels per design unit
constexpr double UNIT = SIDE / 64.0;
const QColor ACCENT(0, 243, 255);

QImage paint_disc(const KnobFace& face, std::string_view style = DEFAULT_KNOB_STYLE) {
    QImage image(SIDE, SIDE, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_for_style(style, painter, QRectF(0, 0, SIDE, SIDE), face);
    return image;
}

// The pixel at radius r (design units) along an angle clockwise from twelve o'clock.
QColor at(const QImage& image, double r, double clockwise_deg) {
    const double theta = clockwise_deg * std::numbers::pi / 180.0;
    const double x = SIDE / 2.0 + r * UNIT * std::sin(theta);
    const double y = SIDE / 2.0 - r * UNIT * std::cos(theta);
    return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool is_accent(const QColor& c) { return c.rgb() == ACCENT.rgb() && c.alpha() == 255; }

KnobFace unipolar(double n) { return {n, false, n, 0, 1}; }

constexpr double TRACK_R = 26;  // the track circle's radius

TEST(KnobStyles, RegistryHoldsTheOneStyleAndFallsBackToIt) {
    ASSERT_EQ(KNOB_STYLES.size(), 1u);
    EXPECT_EQ(KNOB_STYLES.begin()->first, DEFAULT_KNOB_STYLE);
    EXPECT_EQ(paint_disc(unipolar(0.3), "No Such Style"), paint_disc(unipolar(0.3)));
}

TEST(KnobStyles, UnipolarValueArcFollowsTheValueFromTheLowerLeft) {
    const QImage low = paint_disc(unipolar(0.0));
    const QImage full = paint_disc(unipolar(1.0));
    const QImage half = paint_disc(unipolar(0.5));
    // -90 degrees from the top is nine o'clock, 90 is three o'clock.
    EXPECT_FALSE(is_accent(at(low, TRACK_R, -90)));  // only the track at the minimum
    EXPECT_GT(at(low, TRACK_R, -90).alpha(), 0);
    EXPECT_TRUE(is_accent(at(full, TRACK_R, -90)));
    EXPECT_TRUE(is_accent(at(full, TRACK_R, 90)));
    EXPECT_TRUE(is_accent(at(half, TRACK_R, -90)));
    EXPECT_FALSE(is_accent(at(half, TRACK_R, 90)));
    EXPECT_EQ(at(low, TRACK_R, 180).alpha(), 0);  // the bottom stays open
    // The pointer: lower left at the minimum, straight up at half travel, lower right at the top.
    EXPECT_TRUE(is_accent(at(low, 10, -135)));
    EXPECT_TRUE(is_accent(at(half, 10, 0)));
    EXPECT_TRUE(is_accent(at(full, 10, 135)));
    EXPECT_FALSE(is_accent(at(low, 26, -135)));  // no rim dot on a unipolar knob
}

TEST(KnobStyles, BipolarTrackOpensAtTheTopAndTheArcGrowsFromThere) {
    const KnobFace centre{0.5, true, 0, -24, 24};
    const QImage zero = paint_disc(centre);
    EXPECT_TRUE(is_accent(at(zero, 10, 0)));          // pointer straight up
    EXPECT_TRUE(is_accent(at(zero, TRACK_R, 0)));     // the rim dot sits in the gap
    EXPECT_EQ(at(zero, TRACK_R, 10).alpha(), 0);      // the gap beside it is open
    EXPECT_GT(at(zero, TRACK_R, 45).alpha(), 0);      // track beyond the gap
    EXPECT_FALSE(is_accent(at(zero, TRACK_R, 45)));   // but no value arc at 0
    EXPECT_FALSE(is_accent(at(zero, TRACK_R, -45)));

    const QImage right = paint_disc({0.75, true, 12, -24, 24});  // pointer at 67.5 degrees
    EXPECT_TRUE(is_accent(at(right, TRACK_R, 45)));
    EXPECT_FALSE(is_accent(at(right, TRACK_R, -45)));
    EXPECT_TRUE(is_accent(at(right, TRACK_R, 67.5)));  // rim dot along the pointer
    const QImage left = paint_disc({0.25, true, -12, -24, 24});
    EXPECT_TRUE(is_accent(at(left, TRACK_R, -45)));
    EXPECT_FALSE(is_accent(at(left, TRACK_R, 45)));
}

TEST(KnobStyles, ShapePainterDrawsOnlyWhatItIsGiven) {
    QImage image(SIDE, SIDE, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint_kz_standard_impl(painter, QRectF(0, 0, SIDE, SIDE), {1.0, true, 24, -24, 24}, ACCENT);
    }
    EXPECT_TRUE(is_accent(at(image, 10, 135)));        // the pointer
    EXPECT_FALSE(is_accent(at(image, TRACK_R, 90)));   // no value arc without its colour
    EXPECT_FALSE(is_accent(at(image, TRACK_R, 135)));  // no rim dot without its colour
}

}  // namespace
}  // namespace pellisar
