/*
 * Draws the response of an equaliser or of a single high- or low-pass filter from a card's values.
 * The frequencies are laid out at construction; set_values turns the values map into filter
 * arguments, _compute stores the response and asks for a repaint, and paintEvent draws the grid
 * and then the stored response. FilterCurve shares that path and replaces the reading of the
 * values.
 */
#include "process_ui/eq_curve.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app_constants/font_roles.h"
#include "app_constants/palette.h"
#include "app_constants/type_scale_constants.h"
#include "common/core_constants.h"
#include "helpers_dsp/eq_response.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "process_ui/declarations/process_values.h"
#include "process_ui/process_card_constants.h"

namespace pellisar {
namespace {

std::vector<double> plot_frequencies(double rate) {
    // The top stays 1 Hz below half the rate: 44100 gives 22049, unless EQ_CURVE_F_MAX is lower.
    // The floor of twice EQ_CURVE_F_MIN keeps the logarithm below positive for very low rates.
    const double top = std::max(2.0 * EQ_CURVE_F_MIN, std::min(EQ_CURVE_F_MAX, rate / 2.0 - 1.0));
    std::vector<double> freqs(static_cast<size_t>(EQ_CURVE_POINTS));
    // Equal steps in the logarithm, so neighbouring points have a constant frequency ratio and lie
    // evenly on the logarithmic axis. EQ_CURVE_POINTS must exceed 1.
    const double ratio = std::log(top / EQ_CURVE_F_MIN) / static_cast<double>(EQ_CURVE_POINTS - 1);
    for (size_t i = 0; i < freqs.size(); ++i) freqs[i] = EQ_CURVE_F_MIN * std::exp(ratio * static_cast<double>(i));
    // Rounding in exp may miss the top slightly; it is set exactly because _x_of and the grid take
    // the last entry as the end of the axis.
    freqs.back() = top;
    return freqs;
}

double number_at(const ProcessValues& values, const std::string& key, double fallback) {
    const double number = number_value(values, key, fallback);
    return std::isfinite(number) ? number : fallback;
}

// A pole count given as a number or as the text of one.
int whole_at(const ProcessValues& values, const std::string& key, int fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    if (found->is_number()) {
        const double number = found->get<double>();
        // Clamped before the cast, since converting a double outside the int range is undefined. A
        // fraction is cut toward zero: 2.7 gives 2.
        return std::isfinite(number) ? static_cast<int>(std::clamp(number, -1e6, 1e6)) : fallback;
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        int parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text must be consumed: "12" gives 12, while "12 dB" or " 12" gives the
        // fallback.
        if (error == std::errc() && end == text.data() + text.size()) return parsed;
    }
    return fallback;
}

// The code is the label's position in EQ_TYPE_LABELS, so reordering that list changes the codes.
// An unknown label counts as the first.
int eq_type_code(const ProcessValues& values) {
    const std::string label = string_value(values, EQ_KEY_TYPE, {});
    const auto hit = std::find(EQ_TYPE_LABELS.begin(), EQ_TYPE_LABELS.end(), label);
    return hit == EQ_TYPE_LABELS.end() ? 0 : static_cast<int>(hit - EQ_TYPE_LABELS.begin());
}

QString hz_label(int hz) { return hz >= 1000 ? QString::number(hz / 1000) + QLatin1Char('k') : QString::number(hz); }

}  // namespace

EqCurve::EqCurve(double sample_rate, QWidget* parent)
    : QWidget(parent), _rate(sample_rate), _freqs(plot_frequencies(sample_rate)) {
    setFixedHeight(EQ_CURVE_H);
}

void EqCurve::set_values(const ProcessValues& values) {
    _values = values.is_object() ? values : ProcessValues::object();
    std::vector<double> gains(static_cast<size_t>(EQ_GAIN_SLOTS));
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot) gains[static_cast<size_t>(slot)] = number_at(_values, eq_gain_key(slot), 0.0);
    _compute(eq_type_code(_values), gains, number_at(_values, EQ_KEY_HP_FREQ, BRACKET_HP_DEFAULT),
             whole_at(_values, EQ_KEY_HP_POLES, BRACKET_POLES_DEFAULT), number_at(_values, EQ_KEY_LP_FREQ, BRACKET_LP_DEFAULT),
             whole_at(_values, EQ_KEY_LP_POLES, BRACKET_POLES_DEFAULT));
}

// A failed computation drops the previous response too, so the widget shows a bare grid rather
// than a curve that no longer matches the values.
void EqCurve::_compute(int type_code, const std::vector<double>& gains, double hp_hz, int hp_poles, double lp_hz,
                       int lp_poles) {
    try {
        _response = eq_response_db(_freqs, _rate, type_code, gains, hp_hz, hp_poles, lp_hz, lp_poles);
    } catch (...) {
        _response.reset();
    }
    update();
}

double EqCurve::_x_of(double freq, double left, double width) const {
    const double low = std::log10(_freqs.front());
    const double high = std::log10(_freqs.back());
    // On an axis from 20 to 20000, 200 Hz lies one decade of three in, so t is 1/3. Frequencies
    // beyond the ends land on the edge.
    const double t = high > low ? (std::log10(freq) - low) / (high - low) : 0.0;
    return left + std::clamp(t, 0.0, 1.0) * width;
}

void EqCurve::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(COLOR_BORDER_IDLE.color(), 1));
    painter.setBrush(COLOR_BG_DARK.color());
    painter.drawRoundedRect(frame, 4, 4);
    painter.setBrush(Qt::NoBrush);

    const QRectF area = frame.adjusted(6, 6, -6, -6);
    const auto y_of = [&area](double db) {
        // 0 dB gives t = 0.5, the middle. Levels beyond the range run along the top or bottom edge
        // instead of leaving the frame.
        const double t = (std::clamp(db, -EQ_CURVE_DB_RANGE, EQ_CURVE_DB_RANGE) + EQ_CURVE_DB_RANGE) / (2.0 * EQ_CURVE_DB_RANGE);
        return area.bottom() - t * area.height();
    };
    painter.setFont(font_app_px(FONT_SIZE_SMALL));
    for (const int db : EQ_CURVE_GRID_DB) {
        const double y = y_of(db);
        painter.setPen(QPen(COLOR_BORDER_IDLE.color(), 1, db == 0 ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(COLOR_TEXT_DIM.color());
        // A negative number brings its own sign, so just the plus is added; zero reads "+0".
        const QString text = (db >= 0 ? QStringLiteral("+") : QString()) + QString::number(db);
        painter.drawText(QRectF(area.left() + 2, y - 12, 46, 12), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    for (const int hz : EQ_CURVE_GRID_HZ) {
        // Without this, _x_of would clamp the line onto the right edge, under a wrong label.
        if (hz > _freqs.back()) continue;
        const double x = _x_of(hz, area.left(), area.width());
        painter.setPen(QPen(COLOR_BORDER_IDLE.color(), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(COLOR_TEXT_DIM.color());
        painter.drawText(QRectF(x + 2, area.bottom() - 12, 50, 12), Qt::AlignLeft | Qt::AlignVCenter, hz_label(hz));
    }
    // The loop indexes the response by the frequencies' positions, so the sizes must agree.
    if (!_response || _response->size() != _freqs.size()) return;
    QPainterPath path;
    for (size_t i = 0; i < _freqs.size(); ++i) {
        const QPointF point(_x_of(_freqs[i], area.left(), area.width()), y_of((*_response)[i]));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    painter.setPen(QPen(COLOR_AUDIO.color(), 2));
    painter.drawPath(path);
}

FilterCurve::FilterCurve(std::string kind, double sample_rate, QWidget* parent)
    : EqCurve(sample_rate, parent), _kind(std::move(kind)) {}

// Any kind other than the high-pass one is treated as low-pass. The opposite side is passed with
// its default frequency and 0 poles.
void FilterCurve::set_values(const ProcessValues& values) {
    const bool highpass = _kind == FILTER_PASS_HIGHPASS;
    const ProcessValues given = values.is_object() ? values : ProcessValues::object();
    const double freq = number_at(given, FILTER_PASS_KEY_FREQ, highpass ? BRACKET_HP_DEFAULT : BRACKET_LP_DEFAULT);
    const int poles = whole_at(given, FILTER_PASS_KEY_POLES, BRACKET_POLES_DEFAULT);
    // Relies on the wanted type being the last entry of EQ_TYPE_LABELS; a label appended there
    // would change what both filter cards draw.
    const int bracket = static_cast<int>(EQ_TYPE_LABELS.size()) - 1;
    if (highpass) {
        _compute(bracket, {}, freq, poles, BRACKET_LP_DEFAULT, 0);
    } else {
        _compute(bracket, {}, BRACKET_HP_DEFAULT, 0, freq, poles);
    }
}

// These widgets are created without a parent, so the caller has to take ownership.
EqCurve* make_eq_curve() { return new EqCurve(); }
FilterCurve* make_highpass_curve() { return new FilterCurve(FILTER_PASS_HIGHPASS); }
FilterCurve* make_lowpass_curve() { return new FilterCurve(FILTER_PASS_LOWPASS); }

// An unknown name gives null, which the caller must check.
EqCurve* make_process_visual(const std::string& name) {
    if (name == VISUAL_EQ_CURVE) return make_eq_curve();
    if (name == VISUAL_HIGHPASS_CURVE) return make_highpass_curve();
    if (name == VISUAL_LOWPASS_CURVE) return make_lowpass_curve();
    return nullptr;
}

}  // namespace pellisar
