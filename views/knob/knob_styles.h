#pragma once
// The knob style registry and its one painter. A painter draws a knob's disc into a
// square rectangle (the host's title and readout lie outside it) and never draws text;
// the host has already turned its logarithmic curve into the normalised value. The knob
// colours are fixed: they do not follow the theme.

#include <QColor>
#include <QRectF>

#include <map>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace pellisar {

// What a painter is told about the knob beside the rectangle.
struct KnobFace {
    double normalised = 0.0;  // 0..1 along the travel
    bool bipolar = false;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    bool hovered = false;   // always false in this program
    bool disabled = false;  // always false in this program
};

// A painter receives a painter with antialiasing already on.
using KnobPainter = void (*)(QPainter& painter, const QRectF& disc, const KnobFace& face);

inline constexpr char DEFAULT_KNOB_STYLE[] = "KZ Standard 2 Blue";

extern const std::map<std::string, KnobPainter, std::less<>> KNOB_STYLES;

// Shape of the standard style in a design space 64 units across the disc rectangle.
struct KzStandardShape {
    static constexpr double _ALPHA_DISC_D = 36;
    static constexpr double _TRACK_D = 52;
    static constexpr double _TRACK_W = 6;
    static constexpr double _VALUE_ARC_W = 6;
    static constexpr double _POINTER_INNER_R = 5;
    static constexpr double _POINTER_OUTER_R = 14.5;
    static constexpr double _POINTER_W = 6;
    static constexpr double _RIM_DOT_R = 3;
    static constexpr double _RIM_DOT_OFFSET = 26;
    static constexpr double _BI_GAP_DEG = 20;     // left open each side of twelve o'clock
    static constexpr int _ARC_START_16 = 3600;    // 225 degrees, lower left
    static constexpr double _ARC_SWEEP_DEG = 270;
    static constexpr double DESIGN_UNITS = 64;

    static constexpr QColor _ALPHA_FILL{255, 255, 255, 30};
    static constexpr QColor _TRACK_STROKE{255, 255, 255, 55};
    static constexpr QColor _KZ_STANDARD_BLUE{0, 243, 255};  // pointer, value arc and rim dot
};

// Paints with the named style; a name missing from KNOB_STYLES paints with the default.
void paint_for_style(std::string_view style_name, QPainter& painter, const QRectF& disc, const KnobFace& face);

// "KZ Standard 2 Blue": the shape painter with the blue accent as pointer, value-arc and
// rim-dot colour and the standard bipolar gap.
void paint_kz_standard_2_blue(QPainter& painter, const QRectF& disc, const KnobFace& face);

// The shape painter: inner disc, track (split around twelve o'clock on a bipolar knob,
// `gap_deg` each side), value arc when `arc_color` is given, pointer, and on a bipolar
// knob the rim dot when `rim_dot_color` is given.
void _paint_kz_standard_impl(QPainter& painter, const QRectF& disc, const KnobFace& face, const QColor& pointer_color,
                             std::optional<QColor> arc_color = std::nullopt,
                             double gap_deg = KzStandardShape::_BI_GAP_DEG,
                             std::optional<QColor> rim_dot_color = std::nullopt);

}  // namespace pellisar
