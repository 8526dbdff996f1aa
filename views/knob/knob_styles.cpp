/*
 * Draws a knob's disc from a normalised value. paint_for_style looks the style name up in
 * KNOB_STYLES and calls its painter, which supplies colours to _paint_kz_standard_impl. That
 * function scales a fixed design space to the disc and layers the parts from back to front. Arcs
 * use Qt's angles, counterclockwise from three o'clock in sixteenths of a degree, while the
 * pointer and the rim dot use degrees clockwise from twelve.
 */
#include "knob/knob_styles.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace pellisar {

namespace {

using Shape = KzStandardShape;

constexpr int SIXTEENTHS = 16;
constexpr int TWELVE_O_CLOCK_16 = 90 * SIXTEENTHS;
constexpr int LOWER_RIGHT_16 = -45 * SIXTEENTHS;
// The travel is symmetric about twelve o'clock, from -135 to +135 degrees.
constexpr double HALF_SWEEP_DEG = Shape::_ARC_SWEEP_DEG / 2;

// Qt takes whole sixteenths of a degree; fractions are cut toward zero.
int sixteenths(double degrees) { return static_cast<int>(degrees * SIXTEENTHS); }

QRectF circle(QPointF centre, double diameter) {
    return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

QPen round_pen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The point at radius r along an angle measured clockwise from twelve o'clock.
QPointF along(QPointF centre, double r, double clockwise_deg) {
    const double theta = clockwise_deg * std::numbers::pi / 180.0;
    // The cosine is subtracted because y grows downward: 0 degrees lies straight above the centre
    // and 90 to its right.
    return QPointF(centre.x() + r * std::sin(theta), centre.y() - r * std::cos(theta));
}

void paint_track(QPainter& painter, const QRectF& track, double unit, bool bipolar, double gap_deg) {
    painter.setPen(round_pen(Shape::_TRACK_STROKE, Shape::_TRACK_W * unit));
    painter.setBrush(Qt::NoBrush);
    if (!bipolar) {
        painter.drawArc(track, Shape::_ARC_START_16, -sixteenths(Shape::_ARC_SWEEP_DEG));
        return;
    }
    // With a gap of 20 each half spans 135 - 20 = 115 degrees. The left one runs clockwise from
    // 225 to 110 and the right one counterclockwise from -45 to 70, leaving 40 degrees open around
    // the top at 90.
    const int half = sixteenths(HALF_SWEEP_DEG - gap_deg);
    painter.drawArc(track, Shape::_ARC_START_16, -half);
    painter.drawArc(track, LOWER_RIGHT_16, half);
}

void paint_value_arc(QPainter& painter, const QRectF& track, double unit, const KnobFace& face, const QColor& color) {
    painter.setPen(round_pen(color, Shape::_VALUE_ARC_W * unit));
    painter.setBrush(Qt::NoBrush);
    if (face.bipolar) {
        // A bipolar arc grows from twelve o'clock to either side: 0.75 gives -135 + 202.5 = 67.5
        // degrees to the right, and 0.25 the same to the left. The negation is needed because Qt
        // draws positive spans counterclockwise. Exactly in the middle there is no arc.
        const double from_top = -HALF_SWEEP_DEG + Shape::_ARC_SWEEP_DEG * face.normalised;
        if (from_top != 0.0) painter.drawArc(track, TWELVE_O_CLOCK_16, -sixteenths(from_top));
        return;
    }
    if (face.normalised > 0.0)
        painter.drawArc(track, Shape::_ARC_START_16, -sixteenths(Shape::_ARC_SWEEP_DEG * face.normalised));
}

}  // namespace

// std::less<> lets find() take a string_view without building a string.
const std::map<std::string, KnobPainter, std::less<>> KNOB_STYLES = {
    {DEFAULT_KNOB_STYLE, &paint_kz_standard_2_blue},
};

void paint_for_style(std::string_view style_name, QPainter& painter, const QRectF& disc, const KnobFace& face) {
    auto found = KNOB_STYLES.find(style_name);
    // The result of this second lookup is used unchecked, so the default style has to stay
    // registered in KNOB_STYLES.
    if (found == KNOB_STYLES.end()) found = KNOB_STYLES.find(std::string_view(DEFAULT_KNOB_STYLE));
    found->second(painter, disc, face);
}

void paint_kz_standard_2_blue(QPainter& painter, const QRectF& disc, const KnobFace& face) {
    const QColor accent = Shape::_KZ_STANDARD_BLUE;
    _paint_kz_standard_impl(painter, disc, face, accent, accent, Shape::_BI_GAP_DEG, accent);
}

void _paint_kz_standard_impl(QPainter& painter, const QRectF& disc, const KnobFace& face, const QColor& pointer_color,
                             std::optional<QColor> arc_color, double gap_deg, std::optional<QColor> rim_dot_color) {
    // Pixels per design unit: a disc 32 pixels wide gives 0.5, so the track is 26 pixels across
    // with a 3 pixel stroke. Other sizes keep the same proportions.
    const double unit = disc.width() / Shape::DESIGN_UNITS;
    const QPointF centre = disc.center();
    const QRectF track = circle(centre, Shape::_TRACK_D * unit);
    const double pointer_deg = -HALF_SWEEP_DEG + Shape::_ARC_SWEEP_DEG * face.normalised;
    // Paired with the restore() at the end, so the caller gets its pen and brush back.
    painter.save();

    painter.setPen(Qt::NoPen);
    painter.setBrush(Shape::_ALPHA_FILL);
    painter.drawEllipse(circle(centre, Shape::_ALPHA_DISC_D * unit));

    // The order sets what covers what: the value arc lies over the track, and the rim dot comes
    // last.
    paint_track(painter, track, unit, face.bipolar, gap_deg);
    if (arc_color) paint_value_arc(painter, track, unit, face, *arc_color);

    painter.setPen(round_pen(pointer_color, Shape::_POINTER_W * unit));
    painter.drawLine(along(centre, Shape::_POINTER_INNER_R * unit, pointer_deg),
                     along(centre, Shape::_POINTER_OUTER_R * unit, pointer_deg));

    if (face.bipolar && rim_dot_color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*rim_dot_color);
        // The offset of 26 is half the track's diameter and the radius of 3 half its stroke, so
        // the dot sits on the track's centre line and is exactly as wide as the track.
        painter.drawEllipse(along(centre, Shape::_RIM_DOT_OFFSET * unit, pointer_deg), Shape::_RIM_DOT_R * unit,
                            Shape::_RIM_DOT_R * unit);
    }
    painter.restore();
}

}  // namespace pellisar
